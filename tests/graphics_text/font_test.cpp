// Glyph strips split into glyphs, glyph look-up with the space fallback, text
// widths and the font table.
#include <gtest/gtest.h>

#include "graphics/PimFontBuffer.h"
#include "graphics/PimFontTable.h"
#include "tests/graphics_text/StripFixture.h"

using textfixture::kKey;
using textfixture::kRedMarker;
using textfixture::makeStrip;

namespace {

// Glyph i starts after the widths and markers before it, so the space starts at (8 + 1) + 11 * (6
// + 1) = 86.
TEST(PimFontBuffer, NumbersStripYieldsThirteenGlyphsFromColumnZero) {
  // 98 x 12, "0123456789$. ", red markers: widths sum to 85 plus 13 markers.
  std::vector<int> widths{8};
  for (int i = 0; i < 11; ++i) widths.push_back(6);
  widths.push_back(11);
  auto strip = makeStrip(widths, 12, kRedMarker);
  ASSERT_EQ(strip->width(), 98);
  // The alphabet is passed here as a narrow string.
  PimFontBuffer font(strip.get(), "0123456789$. ", kRedMarker, kKey);
  EXPECT_EQ(font.glyphs().size(), 13u);
  RECT zero;
  ASSERT_TRUE(font.glyphRect(L'0', &zero));
  EXPECT_EQ(zero.left, 0);
  EXPECT_EQ(zero.right, 8);  // exclusive: columns 0 to 7
  EXPECT_EQ(zero.top, 0);
  EXPECT_EQ(zero.bottom, 12);
  RECT space;
  ASSERT_TRUE(font.glyphRect(L' ', &space));
  EXPECT_EQ(space.left, 98 - 12);
  // 86 + 11 = 97; column 97 holds the final marker.
  EXPECT_EQ(space.right, 97);
  EXPECT_EQ(font.alphabet(), L"0123456789$. ");
  EXPECT_EQ(font.colorKey(), kKey);
  EXPECT_EQ(font.separatorColor(), kRedMarker);
  EXPECT_EQ(font.image(), strip.get());
}

// A character missing from the alphabet borrows the space's rectangle, but hasGlyph still reports
// it as absent.
TEST(PimFontBuffer, MissingCharactersFallBackToTheSpace) {
  auto strip = makeStrip({3, 4, 5}, 6, kRedMarker);
  PimFontBuffer withSpace(strip.get(), "AB ", kRedMarker, kKey);
  RECT rect, space;
  ASSERT_TRUE(withSpace.glyphRect(L' ', &space));
  EXPECT_TRUE(withSpace.glyphRect(L'Z', &rect));
  EXPECT_EQ(rect.left, space.left);
  EXPECT_EQ(rect.right, space.right);
  EXPECT_FALSE(withSpace.hasGlyph(L'Z'));
  EXPECT_TRUE(withSpace.hasGlyph(L'B'));

  PimFontBuffer withoutSpace(strip.get(), "ABC", kRedMarker, kKey);
  // The rectangle is pre-filled to show that a failed look-up zeroes it.
  rect = RECT{1, 2, 3, 4};
  EXPECT_FALSE(withoutSpace.glyphRect(L'Z', &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 0);
  EXPECT_EQ(rect.bottom, 0);
}

// Glyph widths here are A = 3, B = 4 and the third glyph 5. "A?B" sums to 3 + 5 + 4 = 12 because
// '?' falls back to the space. Without a space, "AB?C" fails at '?' after 7.
TEST(PimFontBuffer, TextWidthSumsGlyphsAndStopsWhereNoneIsFound) {
  auto strip = makeStrip({3, 4, 5}, 6, kRedMarker);
  PimFontBuffer withSpace(strip.get(), "AB ", kRedMarker, kKey);
  PimFontBuffer withoutSpace(strip.get(), "ABC", kRedMarker, kKey);
  struct Case {
    const PimFont* font;
    const wchar_t* text;
    bool result;
    int32_t width;
  } cases[] = {
      {&withSpace, L"", true, 0},      {&withSpace, L"AB", true, 7},      {&withSpace, L"A?B", true, 12},
      {&withoutSpace, L"", true, 0},   {&withoutSpace, L"CA", true, 8},   {&withoutSpace, L"AB?C", false, 7},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that every case writes the width, including the empty text.
    int32_t width = -1;
    EXPECT_EQ(c.font->textWidth(c.text, &width), c.result) << "text \"" << testing::PrintToString(std::wstring(c.text)) << '"';
    EXPECT_EQ(width, c.width) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(PimFontBuffer, FirstOccurrenceWinsAndTheLastGlyphMayLackAMarker) {
  // With no final marker the strip is 3 + 4 + 5 - 1 = 11 columns wide.
  auto strip = makeStrip({2, 3, 4}, 5, kRedMarker, /*finalMarker=*/false);
  // The second 'A' takes the second glyph but is never found by look-up. 'B' is the third glyph,
  // at 2 + 1 + 3 + 1 = 7, and '?' has no columns left.
  PimFontBuffer font(strip.get(), "AAB?", kRedMarker, kKey);
  RECT a, b, beyond;
  ASSERT_TRUE(font.glyphRect(L'A', &a));
  EXPECT_EQ(a.left, 0);
  EXPECT_EQ(a.right, 2);
  ASSERT_TRUE(font.glyphRect(L'B', &b));
  EXPECT_EQ(b.left, 7);
  EXPECT_EQ(b.right, strip->width());  // runs to the right edge
  ASSERT_TRUE(font.glyphRect(L'?', &beyond));
  EXPECT_EQ(beyond.right - beyond.left, 0);  // past the strip: empty
}

TEST(PimFontBuffer, WideAlphabetAndSeparatorComparedInColourOnly) {
  auto strip = makeStrip({3, 3}, 4, 0x0000FC00);
  // The separator differs from the strip's markers only in the top byte and still matches. '%'
  // starts at 4, after the 3-column first glyph and its marker.
  PimFontBuffer font(strip.get(), std::wstring_view(L"\u2122%"), 0xAB00FC00, kKey);
  EXPECT_TRUE(font.hasGlyph(L'\u2122'));
  RECT percent;
  ASSERT_TRUE(font.glyphRect(L'%', &percent));
  EXPECT_EQ(percent.left, 4);
  // An 8-bit alphabet is widened byte by byte: 0xE9 is U+00E9.
  PimFontBuffer latin(strip.get(), std::string_view("\xE9x"), 0x0000FC00, kKey);
  EXPECT_TRUE(latin.hasGlyph(L'\u00E9'));
}

TEST(PimFontBuffer, UnusableImagesGiveNoGlyphs) {
  // Neither this bitmap, nor a null pointer, nor a default-constructed bitmap yields any glyph.
  auto rgb565 = PimBitmap::createHeap(10, 4, 2);
  PimBitmap empty;
  PimFontBuffer fromNull(nullptr, "AB", kRedMarker, kKey);
  PimFontBuffer from565(rgb565.get(), "AB", kRedMarker, kKey);
  PimFontBuffer fromEmpty(&empty, "AB", kRedMarker, kKey);
  EXPECT_TRUE(fromNull.glyphs().empty());
  EXPECT_TRUE(from565.glyphs().empty());
  EXPECT_TRUE(fromEmpty.glyphs().empty());
  RECT rect;
  EXPECT_FALSE(fromNull.glyphRect(L'A', &rect));
}

TEST(PimFontTable, KeepsTheFirstFontUnderAName) {
  auto strip = makeStrip({3, 3}, 4, kRedMarker);
  PimFontTable table;
  auto first = std::make_unique<PimFontBuffer>(strip.get(), "AB", kRedMarker, kKey);
  // The pointer is taken before the move because the table then owns the font.
  PimFont* kept = first.get();
  EXPECT_TRUE(table.addFont("GBFont", std::move(first)));
  EXPECT_FALSE(table.addFont("GBFont", std::make_unique<PimFontBuffer>(strip.get(), "CD", kRedMarker, kKey)));
  EXPECT_FALSE(table.addFont("Other", nullptr));
  EXPECT_EQ(table.findFont("GBFont"), kept);
  // Look-up is case-sensitive.
  EXPECT_EQ(table.findFont("gbfont"), nullptr);
  EXPECT_EQ(table.findFont("Missing"), nullptr);
  EXPECT_EQ(table.size(), 1u);
}

}  // namespace
