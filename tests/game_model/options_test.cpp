// The options record: defaults, the stored block, and the registry store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/G2Options.h"
#include "platform/registry.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Every store test writes and reads under HKEY_LOCAL_MACHINE at this path. ConnectionKey, next, is
// its subkey: the binary "Options" value lives here, and each connection field is a text value
// under the subkey.
const char* const GameKey = "Software\\Velmo\\Saltrun";
const char* const ConnectionKey = "Software\\Velmo\\Saltrun\\TM";

// Lays out each UTF-16 unit low byte first, then appends a two-byte zero terminator, which is the
// REG_SZ layout the loader and saver are checked against. For example, u"Hello" becomes 12 bytes,
// the size bytesAt(34, 12) expects.
std::vector<uint8_t> utf16(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Maps each byte to one UTF-16 unit, so only ASCII text comes out as the same characters.
std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Creates the key if it is absent, so a test can seed a value before the game has saved anything.
// The key is closed whether or not the write succeeded.
bool setValue(const char* path, const std::string& name, DWORD type, const std::vector<uint8_t>& data) {
  HKEY key = nullptr;
  if (plat::regCreateKey(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return false;
  const bool written = plat::regSetValue(key, name, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  plat::regCloseKey(key);
  return written;
}

bool setText(const std::string& name, const std::u16string& text) {
  return setValue(ConnectionKey, name, REG_SZ, utf16(text));
}

// The raw value, with its type; false when the key or value is missing.
bool queryValue(const char* path, const std::string& name, DWORD* type, std::vector<uint8_t>* data) {
  HKEY key = nullptr;
  if (plat::regOpenKey(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return false;
  // Uses two queries: the first, with no buffer, only learns the size; the second fills a buffer
  // of that size. The final resize trims the buffer to the size the second query reports.
  DWORD size = 0;
  bool found = plat::regQueryValue(key, name, type, nullptr, &size) == ERROR_SUCCESS;
  if (found) {
    data->resize(size);
    found = plat::regQueryValue(key, name, type, data->data(), &size) == ERROR_SUCCESS;
    data->resize(size);
  }
  plat::regCloseKey(key);
  return found;
}

// Each store test keeps a TemporaryHome for its whole run. The first-start test expects defaults
// from loading, which only holds when none of the game's values are stored yet.
class OptionsStoreTest : public ::testing::Test {
protected:
  saltrun_testing::TemporaryHome home;
};

TEST(OptionsTest, Defaults) {
  const G2Options options;
  EXPECT_EQ(options.soundOn(), 1);
  EXPECT_EQ(options.musicOn(), 1);
  EXPECT_EQ(options.credit(), 500.0f);
  EXPECT_EQ(options.highestWin(), 0.0f);
  EXPECT_EQ(options.averageWin(), 0.0f);
  EXPECT_EQ(options.spinsPlayed(), 0u);
  // There are 24 expected phrases, and the last four repeat entries 16 to 19. chatPhrase(24), one
  // past them, must come back empty.
  const char16_t* const phrases[] = {
      u"Hello", u"Nice try", u"We will do better next time", u"Play again?", u"Good job", u"Good game",
      u"Oops!", u"Ouch!", u"Not again!", u"It's your turn", u"Are you still there?", u"Sorry, I have to go now",
      u"Yes", u"No", u"Goodbye", u"Thank you", u"You're welcome", u"It was luck", u"Be right back...",
      u"OK, I'm back", u"You're welcome", u"It was luck", u"Be right back...", u"OK, I'm back"};
  for (int i = 0; i < G2Options::ChatPhraseCount; ++i) EXPECT_TRUE(options.chatPhrase(i) == phrases[i]) << i;
  EXPECT_TRUE(options.chatPhrase(24).empty());
  const NetClientParams& connection = options.connection();
  EXPECT_STREQ(connection.dns, "localhost");
  EXPECT_STREQ(connection.ip, "127.0.0.1");
  // The default DNS name is empty while the default IP is set, so the two defaults are checked
  // separately.
  EXPECT_STREQ(connection.defaultDns, "");
  EXPECT_STREQ(connection.defaultIp, "127.0.0.1");
  EXPECT_STREQ(connection.browseUrl, "http://localhost/");
  EXPECT_EQ(connection.port, 800u);
  EXPECT_EQ(connection.reconnectCount, 10u);
  EXPECT_EQ(connection.reconnectDelay, 5000u);
}

TEST(OptionsTest, DefaultBlockLayout) {
  const G2Options::Block block = G2Options().block();
  auto bytesAt = [&block](size_t offset, size_t count) {
    return std::vector<uint8_t>(block.begin() + static_cast<long>(offset),
                                block.begin() + static_cast<long>(offset + count));
  };
  EXPECT_EQ(bytesAt(0, 16), (std::vector<uint8_t>{1, 0, 0, 0, 1, 1, 0, 0, 0xFF, 0x7F, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(bytesAt(16, 4), (std::vector<uint8_t>{0x00, 0x00, 0xFA, 0x43}));  // 500.0f
  EXPECT_EQ(bytesAt(20, 14), std::vector<uint8_t>(14, 0));
  EXPECT_EQ(bytesAt(34, 12), utf16(u"Hello"));
  // Phrase slots are 120 bytes apart, starting at offset 34, so the 24th phrase begins at 34 +
  // 2760 = 2794. Its slot ends at 2914, where the two bytes after it must be zero.
  const size_t lastPhrase = 34 + 23 * 120;
  EXPECT_EQ(bytesAt(lastPhrase, 26), utf16(u"OK, I'm back"));
  EXPECT_EQ(bytesAt(2914, 2), std::vector<uint8_t>(2, 0));
}

TEST(OptionsTest, BlockRoundTripsEveryField) {
  G2Options written;
  written.setSoundOn(0);
  written.setMusicOn(1);
  // A negative credit is stored as given. The float comparisons below are exact, so the block must
  // carry the float bits unchanged; 0.1f, which has no exact binary value, shows this.
  written.setCredit(-12.75f);
  written.setHighestWin(20000.0f);
  written.setAverageWin(0.1f);
  written.setSpinsPlayed(0x01020304);
  G2Options::Block block = written.block();
  // Text after a phrase's terminator belongs to the block too.
  block[34 + 100] = 0x41;
  G2Options read;
  ASSERT_TRUE(read.setBlock(block));
  EXPECT_EQ(read.block(), block);
  EXPECT_EQ(read.soundOn(), 0);
  EXPECT_EQ(read.credit(), -12.75f);
  EXPECT_EQ(read.averageWin(), 0.1f);
  EXPECT_EQ(read.spinsPlayed(), 0x01020304u);
}

TEST(OptionsTest, BlockOfTheWrongSizeIsRefused) {
  // Covers empty, far too short, one byte short and one byte long. Every such size is refused, and
  // none of the 0xEE bytes may reach the record: it must still equal a fresh default.
  for (size_t size : {size_t{0}, size_t{32}, G2Options::BlockSize - 1, G2Options::BlockSize + 1}) {
    std::vector<uint8_t> bytes(size, 0xEE);
    G2Options options;
    EXPECT_FALSE(options.setBlock(bytes)) << size;
    EXPECT_EQ(options.block(), G2Options().block()) << size;
  }
}

TEST(OptionsTest, CopyToFieldCutsAndTerminates) {
  struct Case {
    std::string text;
    std::string stored;
  };
  // "1234567890123456" has 16 characters and loses its last one. "12345678901234" followed by a
  // two-byte character needs 16 bytes, so the whole character is dropped rather than half of it.
  // With 13 digits the character fits exactly in 15.
  const Case cases[] = {
      {"", ""},
      {"10.0.0.1", "10.0.0.1"},
      {"123456789012345", "123456789012345"},
      {"1234567890123456", "123456789012345"},
      {"255.255.255.255.255", "255.255.255.255"},
      {"12345678901234\xC3\xA9", "12345678901234"},  // a two-byte character cut in half
      {"1234567890123\xC3\xA9", "1234567890123\xC3\xA9"},
  };
  for (const Case& c : cases) {
    // The field holds 16 bytes including the terminator, so at most 15 characters fit. The 17th
    // byte is a sentinel that must stay 'x'.
    char field[17];
    std::memset(field, 'x', sizeof field);
    copyToField(field, 16, c.text);
    EXPECT_EQ(std::string(field), c.stored) << '"' << c.text << '"';
    EXPECT_EQ(field[16], 'x') << "wrote past the field for \"" << c.text << '"';
  }
}

TEST_F(OptionsStoreTest, FirstStartUsesDefaultsAndTheFirstSaveCreatesBothKeys) {
  G2Options options;
  // Loading succeeds even when nothing is stored; the record simply keeps its defaults. Passing
  // false, below, saves instead.
  ASSERT_TRUE(options.loadOrSave(true));
  EXPECT_EQ(options.block(), G2Options().block());
  // memcmp compares every byte of the connection record, including any bytes after a text's
  // terminator, so the defaults must be filled the same way each time.
  EXPECT_EQ(std::memcmp(&options.connection(), &G2Options().connection(), sizeof(NetClientParams)), 0);

  ASSERT_TRUE(options.loadOrSave(false));
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
  ASSERT_TRUE(queryValue(GameKey, "Options", &type, &data));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data.size(), G2Options::BlockSize);
  struct Expected {
    const char* name;
    std::u16string text;
  };
  // Numbers are stored as decimal text, not as DWORDs, and every value is REG_SZ.
  const Expected texts[] = {{"DNS", u"localhost"},         {"IP", u"127.0.0.1"},   {"DefaultDNS", u""},
                            {"DefaultIP", u"127.0.0.1"},   {"BrowseURL", u"http://localhost/"},
                            {"Port", u"800"},              {"Reconnect count", u"10"},
                            {"Reconnect delay", u"5000"}};
  for (const Expected& expected : texts) {
    ASSERT_TRUE(queryValue(ConnectionKey, expected.name, &type, &data)) << expected.name;
    EXPECT_EQ(type, REG_SZ) << expected.name;
    EXPECT_EQ(data, utf16(expected.text)) << expected.name;
  }
}

TEST_F(OptionsStoreTest, AStoredBlockReadsBackUnchanged) {
  G2Options written;
  written.setSoundOn(0);
  written.setMusicOn(0);
  written.setCredit(1234.5f);
  written.setHighestWin(750.0f);
  written.setAverageWin(0.3333f);
  written.setSpinsPlayed(98765);
  // This call has no size argument and is used directly on the record's array fields.
  copyToField(written.connection().dns, "games.example.org");
  copyToField(written.connection().browseUrl, "http://192.168.1.20/ping");
  written.connection().port = 4242;
  written.connection().reconnectDelay = 250;
  ASSERT_TRUE(written.loadOrSave(false));

  DWORD type = REG_NONE;
  std::vector<uint8_t> stored;
  ASSERT_TRUE(queryValue(GameKey, "Options", &type, &stored));
  const G2Options::Block block = written.block();
  EXPECT_EQ(stored, std::vector<uint8_t>(block.begin(), block.end()));

  G2Options read;
  ASSERT_TRUE(read.loadOrSave(true));
  EXPECT_EQ(read.block(), block);
  EXPECT_EQ(std::memcmp(&read.connection(), &written.connection(), sizeof(NetClientParams)), 0);
}

TEST_F(OptionsStoreTest, NumbersLoadAsTheDecimalTextReads) {
  struct Case {
    std::u16string text;
    uint32_t value;
  };
  // The cases pin down the number parser. A leading space is skipped. Trailing junk is ignored, so
  // "443x" gives 443. Text with no digits, including empty text, gives 0. "-1" becomes 0xFFFFFFFF.
  // A value too large to hold stops at 0x7FFFFFFF.
  const Case cases[] = {{u"800", 800},          {u"abc", 0},           {u"", 0},
                        {u" 81", 81},           {u"443x", 443},        {u"-1", 0xFFFFFFFF},
                        {u"99999999999", 0x7FFFFFFF}};
  for (const Case& c : cases) {
    ASSERT_TRUE(setText("Port", c.text));
    G2Options options;
    // The result of loadOrSave is not checked; only the parsed port matters here.
    options.loadOrSave(true);
    EXPECT_EQ(options.connection().port, c.value) << "Port \"" << std::string(c.text.begin(), c.text.end()) << '"';
  }
}

TEST_F(OptionsStoreTest, LongTextsAreCutAtTheirField) {
  const std::string longAddress = "100.100.100.100.100";
  const std::string longUrl = "http://example.org/" + std::string(600, 'a');
  ASSERT_TRUE(setText("IP", widen(longAddress)));
  ASSERT_TRUE(setText("BrowseURL", widen(longUrl)));
  ASSERT_TRUE(setText("DNS", u"h\u00f6st.example"));
  G2Options options;
  options.loadOrSave(true);
  // IP is a 16-byte field, so 15 characters are kept. BrowseURL keeps 511 characters.
  EXPECT_EQ(std::string(options.connection().ip), longAddress.substr(0, 15));
  EXPECT_EQ(std::string(options.connection().browseUrl), longUrl.substr(0, 511));
  // The registry's UTF-16 is decoded into UTF-8 in the 8-bit field, so ö takes two bytes.
  EXPECT_EQ(std::string(options.connection().dns), "h\xC3\xB6st.example");
  // Untouched neighbours: a cut never spills into the next field.
  EXPECT_STREQ(options.connection().defaultDns, "");
  EXPECT_EQ(options.connection().port, 800u);

  // Saving the cut values and loading them into a fresh record must give identical bytes, so a cut
  // is stable across a save.
  options.loadOrSave(false);
  G2Options reread;
  reread.loadOrSave(true);
  EXPECT_EQ(std::memcmp(&reread.connection(), &options.connection(), sizeof(NetClientParams)), 0);
}

TEST_F(OptionsStoreTest, ABadOptionsValueKeepsTheDefaults) {
  G2Options stored;
  stored.setCredit(7.0f);
  const G2Options::Block block = stored.block();
  struct Case {
    const char* what;
    DWORD type;
    std::vector<uint8_t> data;
  };
  // A size mismatch in either direction is refused, even when the first bytes are a valid block
  // ("long"). The correct bytes under the wrong type ("text") are refused as well.
  const Case cases[] = {
      {"short", REG_BINARY, std::vector<uint8_t>(block.begin(), block.begin() + 100)},
      {"long", REG_BINARY, [&block] {
         std::vector<uint8_t> data(3000, 0x55);
         std::copy(block.begin(), block.end(), data.begin());
         return data;
       }()},
      {"empty", REG_BINARY, {}},
      {"text", REG_SZ, std::vector<uint8_t>(block.begin(), block.end())},
      {"number", REG_DWORD, {7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Each case overwrites "Options"; the next load then moves it aside into "Options.damaged",
    // replacing the previous case's copy there.
    ASSERT_TRUE(setValue(GameKey, "Options", c.type, c.data)) << c.what;
    G2Options options;
    testing::internal::CaptureStderr();
    options.loadOrSave(true);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(options.block(), G2Options().block()) << c.what;
    // The unusable value is kept aside, not silently overwritten by the next save.
    EXPECT_NE(message.find("\"Options.damaged\""), std::string::npos) << c.what << ": " << message;
    HKEY key = nullptr;
    ASSERT_EQ(plat::regOpenKey(HKEY_LOCAL_MACHINE, GameKey, &key), static_cast<LONG>(ERROR_SUCCESS));
    // 4096 bytes is enough for the largest case, 3000. The query then reports the real size, and
    // the resize trims to it.
    std::vector<uint8_t> aside(4096);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(aside.size());
    EXPECT_EQ(plat::regQueryValue(key, "Options.damaged", &type, aside.data(), &size), static_cast<LONG>(ERROR_SUCCESS))
        << c.what;
    aside.resize(size);
    EXPECT_EQ(type, c.type) << c.what;
    EXPECT_EQ(aside, c.data) << c.what;
    plat::regCloseKey(key);
  }
  // A good value says nothing.
  ASSERT_TRUE(setValue(GameKey, "Options", REG_BINARY, std::vector<uint8_t>(block.begin(), block.end())));
  G2Options options;
  testing::internal::CaptureStderr();
  options.loadOrSave(true);
  // A well-formed block loads silently and replaces the defaults, as the credit of 7 shows.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(options.credit(), 7.0f);
}

TEST_F(OptionsStoreTest, MissingValuesKeepTheCurrentContent) {
  // Only "Reconnect count" is stored. Every other absent value must leave what the record held
  // before loading, not reset it to a default.
  ASSERT_TRUE(setText("Reconnect count", u"3"));
  G2Options options;
  copyToField(options.connection().dns, "kept.example");
  options.connection().reconnectDelay = 1;
  options.loadOrSave(true);
  EXPECT_STREQ(options.connection().dns, "kept.example");
  EXPECT_EQ(options.connection().reconnectDelay, 1u);
  EXPECT_EQ(options.connection().reconnectCount, 3u);
}

}  // namespace

// The tunnel's port is stored as "Tunnel port" and travels in the high half
// of the record's port field; records without it leave that half 0 (port 80).
TEST_F(OptionsStoreTest, TunnelPortRidesInTheHighHalfOfThePort) {
  // Without a tunnel port the loaded port is exactly 8800. With 8080 stored as well, the value is
  // 8800 | (8080 << 16) = 529539680. A save and reload must keep that combined value.
  ASSERT_TRUE(setText("Port", u"8800"));
  {
    G2Options options;
    options.loadOrSave(true);
    EXPECT_EQ(options.connection().port, 8800u) << "a record without a tunnel port";
  }
  ASSERT_TRUE(setText("Tunnel port", u"8080"));
  G2Options options;
  options.loadOrSave(true);
  EXPECT_EQ(options.connection().port, 8800u | (8080u << 16));
  options.loadOrSave(false);
  G2Options again;
  again.loadOrSave(true);
  EXPECT_EQ(again.connection().port, 8800u | (8080u << 16));
}
