// The program's one text conversion: wide text to UTF-8 and back, and the
// strict decoder the definition files use.
#include <gtest/gtest.h>

#include <string>

#include "platform/unicode.h"

namespace {

// Each case goes through both the std::wstring and the null-terminated overload; a lone surrogate
// 0xD800 and 0x110000, above the Unicode range, each become U+FFFD, encoded as EF BF BD.
TEST(UnicodeTest, WideTextBecomesUtf8AndNonCodePointsBecomeReplacements) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  };
  const Case cases[] = {
      {L"", ""},
      {L"Saltrun", "Saltrun"},
      {L"caf\u00e9", "caf\xC3\xA9"},
      {L"Club\u2122", "Club\xE2\x84\xA2"},
      {std::wstring(1, static_cast<wchar_t>(0x1F3B0)), "\xF0\x9F\x8E\xB0"},
      {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::wideToUtf8(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(plat::wideToUtf8(c.wide.c_str()), c.utf8) << c.utf8;
  }
  // A null pointer gives an empty string rather than a fault.
  EXPECT_EQ(plat::wideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(UnicodeTest, Utf8BecomesWideTextWithOneReplacementPerMalformedSequence) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
    bool wellFormed;
  };
  // Each maximal bad sequence becomes one U+FFFD: a lead cut short keeps the continuation bytes it
  // already has, e.g. E2 84 then C3 A9 gives U+FFFD then U+00E9, and an overlong form, an encoded
  // surrogate or a value past U+10FFFF gives a single replacement for the whole sequence.
  const Case cases[] = {
      {"ASCII", "BET 5", L"BET 5", true},
      {"two to four bytes", "\xC3\xA9\xE2\x84\xA2\xF0\x9F\x8E\xB0", L"\u00e9\u2122\U0001F3B0", true},
      {"the replacement character itself", "\xEF\xBF\xBD", L"\uFFFD", true},
      {"stray continuation byte", "a\x80z", L"a\uFFFDz", false},
      // The lead that cannot finish and the continuation it has: one sequence.
      {"cut short at the end", "a\xE2\x84", L"a\uFFFD", false},
      {"four-byte lead cut after two continuations", "\xF0\x9F\x8E", L"\uFFFD", false},
      {"lone lead at the end", "z\xC3", L"z\uFFFD", false},
      {"cut, then a whole sequence", "\xE2\x84\xC3\xA9", L"\uFFFD\u00e9", false},
      {"lead followed by ASCII", "\xE2" "A", L"\uFFFDA", false},
      {"overlong slash", "\xC0\xAF", L"\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD", false},
      {"byte that leads nothing", "\xFF", L"\uFFFD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::utf8ToWide(c.utf8), c.wide) << c.name;
    std::u32string strict;
    // The strict decoder has to agree on well-formedness for every case, but its output is
    // compared only when the input is well formed.
    EXPECT_EQ(plat::decodeUtf8(c.utf8, &strict), c.wellFormed) << c.name;
    if (c.wellFormed) {
      EXPECT_EQ(std::wstring(strict.begin(), strict.end()), c.wide) << c.name;
    }
  }
}

}  // namespace
