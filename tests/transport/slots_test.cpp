// The game calls the client through its virtual table, so every operation
// must sit in its agreed slot. A pointer to a virtual member carries its
// table offset (plus one); the table starts with the destructor pair, which
// counts as the one destructor slot 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/support/TemporaryHome.h"
#include "transport/CNetClient2.h"
#include "transport/CNetClient3.h"

namespace {

template <typename Member>
size_t slotOf(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(uintptr_t));
  uintptr_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  EXPECT_EQ(raw[0] & 1, 1u) << "not a virtual operation";
  size_t entry = (raw[0] - 1) / sizeof(void*);
  return entry - 1;  // the deleting destructor's entry
}

// Reaches the protected operations.
class Slots : public CNetClient3 {
public:
  static void Check();
};

#define SLOT(number, name) EXPECT_EQ(slotOf(&Slots::name), size_t{number}) << #name

void Slots::Check() {
  SLOT(1, Open);
  SLOT(2, GetNetworkType);
  SLOT(3, Login);
  SLOT(4, Send);
  SLOT(5, Close);
  SLOT(6, SetNetHandler);
  SLOT(7, ReConnect);
  SLOT(8, Logout);
  SLOT(9, GetConnectionState);
  SLOT(10, MainThreadProc);
  SLOT(11, NetEventThreadProc);
  SLOT(12, SendDataThreadProc);
  SLOT(13, ShutDown);
  SLOT(14, ReadData);
  SLOT(15, SendData);
  SLOT(16, PackageAndSetToOutputQueue);
  SLOT(17, UnPackageAndSetToInputQueue);
  SLOT(18, GetSockError);
  SLOT(19, SetConnectionState);
  SLOT(20, Connect);
  SLOT(21, GetReconCount);
  SLOT(22, IncreaseReconCount);
  SLOT(23, ZeroReconCount);
  SLOT(24, SetError);
  SLOT(25, SetInformation);
  SLOT(26, NetClientTrace);
  SLOT(27, SetToCacheBuf);
  SLOT(28, AutoConnect);
  SLOT(29, CheckConnManagerStatus);
  SLOT(30, SendKeepAlive);
  SLOT(31, SendDisconnect);
  SLOT(32, BrowseInet);
  SLOT(33, SuspendNetThread);
  SLOT(34, ResumeNetThread);
  SLOT(35, GetNextHostName);
  SLOT(36, Encode);
  SLOT(37, Decode);
  SLOT(38, SendSocket);
  SLOT(39, ClearTempList);
  SLOT(40, RequestIPromoBlock);
  SLOT(41, GetSessionID);
  SLOT(42, SetSessionID);
  SLOT(43, IncreaseInputCounter);
  SLOT(44, DecreaseInputCounter);
  SLOT(45, GetInputCounter);
  SLOT(46, IncreaseOutputCounter);
  SLOT(47, DecreaseOutputCounter);
  SLOT(48, GetOutputCounter);
  SLOT(49, ZeroCounters);
  SLOT(50, ConstructHeader);
  SLOT(51, AnalizeHeader);
  SLOT(52, SendHeaderCommand);
  SLOT(53, ReSendMessage);
  SLOT(54, GetSentNetMessageByNumber);
  SLOT(55, RemoveSentNetMessageByNumber);
  SLOT(56, SendAcknowledge);
}

TEST(Slots, ClientOperationsSitInTheirAgreedSlots) { Slots::Check(); }

TEST(Slots, InterfaceOperationsSitInTheirAgreedSlots) {
  EXPECT_EQ(slotOf(&INetClient::Open), 1u);
  EXPECT_EQ(slotOf(&INetClient::GetNetworkType), 2u);
  EXPECT_EQ(slotOf(&INetClient::Login), 3u);
  EXPECT_EQ(slotOf(&INetClient::Send), 4u);
  EXPECT_EQ(slotOf(&INetClient::Close), 5u);
  EXPECT_EQ(slotOf(&INetClient::SetNetHandler), 6u);
}

// The earlier clients: CNetClient has exactly the interface's slots, so
// CNetClient2's own operations follow right after them.
TEST(Slots, EarlierClientOperationsSitInTheirAgreedSlots) {
  struct Case {
    const char* name;
    size_t slot;
    size_t expected;
  } cases[] = {
      {"CNetClient::Open", slotOf(&CNetClient::Open), 1},
      {"CNetClient::GetNetworkType", slotOf(&CNetClient::GetNetworkType), 2},
      {"CNetClient::Login", slotOf(&CNetClient::Login), 3},
      {"CNetClient::Send", slotOf(&CNetClient::Send), 4},
      {"CNetClient::Close", slotOf(&CNetClient::Close), 5},
      {"CNetClient::SetNetHandler", slotOf(&CNetClient::SetNetHandler), 6},
      {"CNetClient2::Close", slotOf(&CNetClient2::Close), 5},
      {"CNetClient2::Logout", slotOf(&CNetClient2::Logout), 7},
      {"CNetClient2::Init", slotOf(&CNetClient2::Init), 8},
      {"CNetClient2::Destroy", slotOf(&CNetClient2::Destroy), 9},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

// Through the shared library, as the game uses it: only the default
// constructor is called directly, everything else through the table.
TEST(SharedLibrary, ClientMadeByTheLibraryWorksThroughItsTable) {
  INetClient* client = new CNetClient3;
  NetClientParams params{};
  EXPECT_FALSE(client->Open(params)) << "no host";
  EXPECT_TRUE(client->Close(true));
  EXPECT_FALSE(client->Open(params)) << "closed";
  delete client;
}

TEST(SharedLibrary, EarlierClientsMadeByTheLibraryWorkThroughTheirTables) {
  saltrun_testing::TemporaryHome home;  // their trace file goes there
  CNetClient2* second = new CNetClient2;
  INetClient* clients[] = {new CNetClient, second};
  for (INetClient* client : clients) {
    NetClientParams params{};
    EXPECT_FALSE(client->Open(params)) << "no host";
    EXPECT_TRUE(client->Close(true));
    EXPECT_FALSE(client->Open(params)) << "closed";
  }
  // Destroyed, the second fails everything until Init makes it anew.
  second->Destroy();
  NetClientParams params{};
  std::strcpy(params.dns, "127.0.0.1");
  EXPECT_FALSE(second->Open(params));
  EXPECT_FALSE(second->Login("a", "b", "", 1, "", ""));
  EXPECT_TRUE(second->Init());
  EXPECT_TRUE(second->Open(params)) << "Init made a working client again";
  EXPECT_TRUE(second->Close(true));
  for (INetClient* client : clients) delete client;
}

}  // namespace
