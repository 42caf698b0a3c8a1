// Text between the registry's UTF-16 and the game's 8-bit fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/RegistryText.h"
#include "platform/unicode.h"

namespace {

std::string hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", c);
    out += buffer;
  }
  return out;
}

TEST(RegistryTextTest, DecodesRegistryText) {
  struct Case {
    std::vector<uint8_t> data;
    std::string text;
  };
  const Case cases[] = {
      {{'O', 0, 'K', 0, 0, 0}, "OK"},
      {{'O', 0, 'K', 0}, "OK"},                            // no terminator
      {{'O', 0, 'K', 0, 'x'}, "OK"},                       // odd trailing byte
      {{'A', 0, 0, 0, 'B', 0}, "A"},                       // stops at the terminator
      {{0xF6, 0x00, 0}, "\xC3\xB6"},                       // U+00F6
      {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},      // U+1F600 as a surrogate pair
      {{0x3D, 0xD8, 'A', 0}, "\xEF\xBF\xBD" "A"},          // high surrogate alone
      {{0x00, 0xDE, 'A', 0}, "\xEF\xBF\xBD" "A"},          // low surrogate alone
      {{0x3D, 0xD8}, "\xEF\xBF\xBD"},                      // high surrogate at the end
      {{}, ""},
  };
  for (const Case& c : cases) {
    const std::string decoded = plat::utf16BytesToUtf8(c.data.data(), c.data.size());
    EXPECT_EQ(decoded, c.text) << "bytes " << hex(std::string(c.data.begin(), c.data.end())) << "gave "
                               << hex(decoded);
  }
}

TEST(RegistryTextTest, EncodesAnyBytesAsRegistryText) {
  struct Case {
    std::string text;
    std::u16string units;  // without the terminator
  };
  const Case cases[] = {
      {"", u""},
      {"localhost", u"localhost"},
      {"h\xC3\xB6st", u"h\u00f6st"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC0\xAF", u"\uFFFD"},                 // overlong
      {"\xED\xA0\x80", u"\uFFFD"},             // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},         // past U+10FFFF
      {"a\x80z", u"a\uFFFDz"},                 // stray continuation byte
      {"\xE2\x82", u"\uFFFD"},                 // cut at the end: one maximal bad sequence
      {"ok\xF0\x9F\x98", u"ok\uFFFD"},          // a four-byte sequence cut after three bytes
      {"\xE2" "AB", u"\uFFFD" "AB"},           // cut by another character
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> expected;
    for (char16_t unit : c.units) {
      expected.push_back(static_cast<uint8_t>(unit));
      expected.push_back(static_cast<uint8_t>(unit >> 8));
    }
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(plat::utf8ToUtf16Bytes(c.text), expected) << "text " << hex(c.text);
  }
}

}  // namespace
