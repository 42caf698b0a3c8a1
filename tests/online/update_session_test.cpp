// The update session against a scripted server: the conversation's steps as
// the view sees them, and the bound on replies that move nothing on (a server
// that keeps answering with the wrong part no longer holds the box until
// CANCEL). The server answers inside the view's wait, on the virtual clock,
// as the transport would deliver on the window thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/NetMessage.h"
#include "online/G2NetClient.h"
#include "online/UpdateDownload.h"
#include "online/UpdateProtocol.h"
#include "online/UpdateSession.h"
#include "online/UpdateView.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/resources.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/UpdateFixture.h"
#include "transport/CNetClient3.h"

namespace {

constexpr uint32_t kPartSize = 1000;

std::string text(const std::string& value) { return value + std::string(1, '\0'); }

NetMessage reply(int32_t type, const std::vector<std::string>& params) {
  NetMessage message;
  message.SetType(type);
  for (const std::string& param : params) message.GetParams().Add(param.data(), static_cast<uint32_t>(param.size()));
  return message;
}

// The client the session makes, with the server's side scripted: it logs in
// at once and notes every part asked for.
class ScriptedClient : public G2NetClient {
public:
  ScriptedClient(INetListener* listener, std::vector<uint32_t>& requested)
      : G2NetClient(std::make_unique<CNetClient3>(), listener), requested(requested) {}
  bool open(NetClientParams&) override { return false; }
  enNETTYPE getNetworkType() override { return NetTypeOther; }
  bool login(const char*, const char*, const char*, uint32_t, const char*, const char*) override { return true; }
  uint32_t requestFilePart(const char*, uint32_t part) override {
    requested.push_back(part);
    return 1;
  }
  uint32_t sendMessage(const NetMessage*) override { return 1; }
  std::vector<uint32_t>& requested;
};

// How the scripted server answers the part request `asked` (the session has
// written `written` parts so far).
using PartAnswer = std::function<uint32_t(uint32_t asked, uint32_t written, uint32_t replyIndex)>;

// The screen's part: answers every box at once and lets the scripted server
// speak while the session waits.
class StandInView : public UpdateView {
public:
  StandInView(UpdateSession& session, const std::vector<uint32_t>& requested, const std::string& package,
              PartAnswer answer)
      : session_(session), requested_(requested), package_(package), answer_(std::move(answer)) {}

  bool askToConnect() override { return true; }
  bool offerRetry(const std::string&, bool) override { return false; }
  void tell(const std::string& text, Box) override { told.push_back(text); }
  bool offer(const std::string&) override { return true; }
  int32_t wait(const std::string&, bool, Box box) override {
    waiting_ = true;
    result_ = kUpdateCancel;
    ++waits;
    if (waits == 1) {
      deliver(reply(1, {text("0"), text("session"), text("7"), text("32"), text("saltrun-32.pkg"),
                        text(std::to_string(package_.size())), text("0"), text(std::to_string(parts()))}));
    } else if (box == Box::ServerText) {
      deliver(reply(20, {text("0")}));
    } else {
      // The download: the server answers each request, up to a limit that
      // only a hang would reach.
      for (uint32_t index = 0; waiting_ && index < 10000; ++index) {
        uint32_t asked = requested_.empty() ? 0 : requested_.back();
        const UpdateDownload* download = session_.download();
        uint32_t written = download ? download->record().partsWritten : 0;
        uint32_t k = answer_(asked, written, index);
        ++partReplies;
        deliver(reply(9, {text("2"), text("7"), text(std::to_string(k)), partBytes(k)}));
      }
    }
    waiting_ = false;
    results.push_back(result_);
    return result_;
  }
  void progress(const std::string&) override {}
  void endWait(int32_t result) override {
    if (waiting_) {
      waiting_ = false;
      result_ = result;
    }
  }
  bool waiting() const override { return waiting_; }
  bool closing() const override { return false; }
  void done() override { ++doneCalls; }
  void quitForInstaller() override {}

  uint32_t parts() const { return static_cast<uint32_t>((package_.size() + kPartSize - 1) / kPartSize); }

  std::vector<std::string> told;
  std::vector<int32_t> results;
  int waits = 0;
  int doneCalls = 0;
  uint32_t partReplies = 0;

private:
  std::string partBytes(uint32_t k) const {
    return k >= 1 && k <= parts() ? package_.substr((k - 1) * kPartSize, kPartSize) : std::string(kPartSize, 'x');
  }
  void deliver(NetMessage message) { session_.onNetMessage(nullptr, &message); }

  UpdateSession& session_;
  const std::vector<uint32_t>& requested_;
  std::string package_;
  PartAnswer answer_;
  bool waiting_ = false;
  int32_t result_ = kUpdateCancel;
};

class UpdateSessionTest : public ::testing::Test {
protected:
  void SetUp() override { plat::selectBackend(plat::Backend::Headless); }
};

TEST_F(UpdateSessionTest, RepliesThatMoveNothingOnEndTheDownloadAfterABound) {
  const uint32_t bound = UpdateSession::kMaxRepliesWithoutProgress;
  const std::string package = makePackage(PackageRecipe{}, treeTestKeys());
  const auto parts = static_cast<uint32_t>((package.size() + kPartSize - 1) / kPartSize);
  ASSERT_GT(parts, 2u);
  // A stale reply repeats the last part written (part 0 before the first).
  struct Case {
    const char* name;
    PartAnswer answer;
    bool endsStalled;      // ended by the bound, not by the finished download
    uint32_t partReplies;  // how many part replies the server sent
  } cases[] = {
      {"always a part that does not follow", [](uint32_t, uint32_t, uint32_t) { return 4u; }, true, bound},
      {"a part past the announced ones", [](uint32_t, uint32_t, uint32_t) { return 99u; }, true, bound},
      {"part one, then the last written part again and again",
       [](uint32_t asked, uint32_t written, uint32_t) { return written == 0 ? asked : written; }, true, 1 + bound},
      {"one stale reply short of the bound before every good part",
       [bound](uint32_t asked, uint32_t written, uint32_t index) { return index % bound == bound - 1 ? asked : written; },
       false, parts * bound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case downloads afresh: no record of an earlier case to resume.
    saltrun_testing::TemporaryHome home;
    std::vector<uint32_t> requested;
    UpdateSession session(
        [&requested](INetListener* listener) { return std::make_unique<ScriptedClient>(listener, requested); });
    StandInView view(session, requested, package, c.answer);
    const uint64_t started = plat::nowMs();
    EXPECT_FALSE(session.run(view, NetClientParams{}, &treeTestKeys().publicKey));
    ASSERT_EQ(view.results.size(), 3u);
    EXPECT_EQ(view.results[0], kUpdateAvailable);
    EXPECT_EQ(view.results[1], kUpdateNoServerText);
    EXPECT_EQ(view.results[2], c.endsStalled ? kUpdateNoProgress : kUpdateAvailable);
    EXPECT_EQ(view.partReplies, c.partReplies);
    if (c.endsStalled) {
      // Told as a lost connection, well before the silence timer could.
      ASSERT_FALSE(view.told.empty());
      EXPECT_EQ(view.told.back(), plat::loadString(9));
      EXPECT_LT(plat::nowMs() - started, UpdateSession::kSilenceMs);
    }
    EXPECT_FALSE(session.connected()) << "the conversation ended without dropping the client";
    EXPECT_EQ(session.download(), nullptr);
  }
}

}  // namespace
