// GDI text over FreeType: face resolution, extents and DrawText layout, checked
// on small bitmaps by where ink lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/gdi_text.h"

namespace {

// Only the height, weight, underline flag and face name are filled in, since those are all the
// tests vary; wcsncpy copies at most LF_FACESIZE - 1 characters of the face.
LOGFONTW logFont(const wchar_t* face, LONG height, LONG weight = FW_NORMAL, bool underline = false) {
  LOGFONTW record;
  record.lfHeight = height;
  record.lfWeight = weight;
  record.lfUnderline = underline ? 1 : 0;
  std::wcsncpy(record.lfFaceName, face, LF_FACESIZE - 1);
  return record;
}

// Creates the font from the record on construction and hands it back through deleteObject when the
// test scope ends, so no test leaks a handle even after a failed assertion; the handle may be
// null, which the tests check before use.
struct FontHolder {
  HFONT font;
  explicit FontHolder(const LOGFONTW& record) : font(plat::createFontIndirect(record)) {}
  ~FontHolder() { plat::deleteObject(font); }
};

// Columns and rows that hold any pixel different from the fill colour.
struct InkBox {
  // An inked pixel always lowers left and top below these starts and raises right to zero or more,
  // so right staying at -1 is what marks a box with no ink.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

// Visits every pixel of the 24-bit DIB and widens an inclusive bounding box around each one where
// any of the three channels differs from the background byte.
InkBox inkOf(const plat::DibSection& dib, uint8_t background) {
  InkBox box;
  for (int y = 0; y < dib.height(); ++y) {
    for (int x = 0; x < dib.width(); ++x) {
      const uint8_t* pixel = dib.row(y) + x * 3;
      if (pixel[0] != background || pixel[1] != background || pixel[2] != background) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

void fill(plat::DibSection& dib, uint8_t value) {
  // Writes only width * 3 bytes per row, so the padding at the end of each stride is left as it
  // was.
  for (int y = 0; y < dib.height(); ++y) std::memset(dib.row(y), value, size_t(dib.width()) * 3);
}

// Five pixels of three bytes are 15 bytes, padded up to a multiple of four, giving 16; the rows
// are stored bottom-up, so the last row sits at the start of the bits and row 0 lies two strides,
// 32 bytes, further on.
TEST(GdiText, DibSectionRowsArePaddedAndBottomUp) {
  plat::DibSection dib(5, 3);
  EXPECT_EQ(dib.stride(), 16);
  EXPECT_EQ(dib.row(2), dib.bits());
  EXPECT_EQ(dib.row(0), dib.bits() + 32);
}

// A positive height asks for a cell of that many pixels, and the lower-case face name must resolve
// the same way as "Arial".
TEST(GdiText, PositiveHeightIsTheCellAndBoldIsWider) {
  FontHolder regular(logFont(L"Arial", 14));
  FontHolder bold(logFont(L"arial", 14, FW_BOLD));
  ASSERT_NE(regular.font, nullptr);
  ASSERT_NE(bold.font, nullptr);
  EXPECT_EQ(plat::textMetrics(regular.font).height, 14);
  plat::TextExtent thin{}, wide{};
  // The 1000-pixel limit is wide enough for every character, and the null fit and partial pointers
  // are simply not filled.
  ASSERT_TRUE(plat::getTextExtentExPoint(regular.font, L"abcdefghijklm", 13, 1000, nullptr, nullptr, &thin));
  ASSERT_TRUE(plat::getTextExtentExPoint(bold.font, L"abcdefghijklm", 13, 1000, nullptr, nullptr, &wide));
  EXPECT_GT(thin.width, 20);
  EXPECT_GT(wide.width, thin.width);
  EXPECT_EQ(thin.height, 14);
}

TEST(GdiText, ArialIsMetricCompatible) {
  // The help document names "Arial"; its layout depends on Arial's widths.
  FontHolder arial(logFont(L"Arial", -14));
  // Equal width and height for the same sentence show that both names give the same advance widths
  // and cell height.
  FontHolder liberation(logFont(L"Liberation Sans", -14));
  const wchar_t* text = L"The Casino grants you another credit equal to $500.";
  plat::TextExtent first{}, second{};
  ASSERT_TRUE(plat::getTextExtentExPoint(arial.font, text, int32_t(std::wcslen(text)), 1000, nullptr, nullptr, &first));
  ASSERT_TRUE(
      plat::getTextExtentExPoint(liberation.font, text, int32_t(std::wcslen(text)), 1000, nullptr, nullptr, &second));
  EXPECT_EQ(first.width, second.width);
  EXPECT_EQ(first.height, second.height);
}

// A negative height sets the em size, so the cell, which also holds the space above and below the
// em, comes out taller than 20; an unknown face still yields a usable font.
TEST(GdiText, NegativeHeightIsTheEmAndUnknownFacesFallBack) {
  FontHolder font(logFont(L"NoSuchFaceAnywhere", -20));
  ASSERT_NE(font.font, nullptr);
  EXPECT_GT(plat::textMetrics(font.font).height, 20);
}

TEST(GdiText, ExtentReportsFitAndPartialExtents) {
  FontHolder font(logFont(L"Arial", -12));
  int32_t partial[5] = {};
  int32_t fit = -1;
  plat::TextExtent whole{};
  // partial[i] holds the width of the first i + 1 characters, so the last entry equals the whole
  // width and the entries rise with each character.
  ASSERT_TRUE(plat::getTextExtentExPoint(font.font, L"abcde", 5, 1000, &fit, partial, &whole));
  EXPECT_EQ(fit, 5);
  EXPECT_EQ(partial[4], whole.width);
  for (int i = 1; i < 5; ++i) EXPECT_GT(partial[i], partial[i - 1]);
  // With the limit set to exactly the width of "ab", two characters fit, so a character ending
  // right on the limit still counts as fitting.
  ASSERT_TRUE(plat::getTextExtentExPoint(font.font, L"abcde", 5, partial[1], &fit, nullptr, &whole));
  EXPECT_EQ(fit, 2);
  plat::TextExtent empty{};
  // An empty string succeeds with zero width, while a negative count or a null string is refused.
  ASSERT_TRUE(plat::getTextExtentExPoint(font.font, L"", 0, 10, nullptr, nullptr, &empty));
  EXPECT_EQ(empty.width, 0);
  EXPECT_FALSE(plat::getTextExtentExPoint(font.font, L"x", -1, 10, nullptr, nullptr, &empty));
  EXPECT_FALSE(plat::getTextExtentExPoint(font.font, nullptr, 1, 10, nullptr, nullptr, &empty));
}

// A created font is deleted once and then refused; the stock font can never be deleted and stays
// valid afterwards.
TEST(GdiText, OnlyCreatedFontsAreDeletedOnce) {
  HFONT font = plat::createFontIndirect(logFont(L"Arial", 12));
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(plat::deleteObject(font));
  EXPECT_FALSE(plat::deleteObject(font));
  EXPECT_FALSE(plat::deleteObject(plat::stockFont()));
  EXPECT_NE(plat::stockFont(), nullptr);
}

struct PlacementCase {
  const char* name;
  UINT format;
  // Expected ink position relative to the rectangle 0..99 x 0..39.
  bool touchesLeftThird, touchesRightThird, inTopHalf, inBottomHalf;
};

// The rectangle is split into thirds across and halves down, so each case only says which bands
// the ink reaches, not exact pixels.
TEST(GdiText, AlignmentFlagsPlaceTheLine) {
  const PlacementCase cases[] = {
      {"left top", DT_LEFT, true, false, true, false},
      {"centre", DT_CENTER, false, false, true, false},
      {"right", DT_RIGHT, false, true, true, false},
      {"vcentre needs single line", DT_VCENTER, true, false, true, false},
      {"single line bottom", DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, false, true, false, true},
      {"single line vcentre", DT_SINGLELINE | DT_VCENTER | DT_CENTER, false, false, true, true},
  };
  FontHolder font(logFont(L"Arial", 12));
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    plat::DibSection dib(100, 40);
    fill(dib, 255);
    RECT rect{0, 0, 100, 40};
    // A count of -1 means the string runs to its terminator; the last argument holds the text
    // colour, background mode and background colour, as the opaque-fill test shows.
    plat::drawText(dib, font.font, L"ab", -1, &rect, c.format, {0x000000, TRANSPARENT, 0});
    const InkBox ink = inkOf(dib, 255);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.left < 33, c.touchesLeftThird);
    EXPECT_EQ(ink.right > 66, c.touchesRightThird);
    EXPECT_EQ(ink.top < 20, c.inTopHalf);
    EXPECT_EQ(ink.bottom >= 20, c.inBottomHalf);
  }
}

TEST(GdiText, WordBreakWrapsAtSpacesAndKeepsLongWordsWhole) {
  FontHolder font(logFont(L"Arial", 12));
  const int32_t line = plat::textMetrics(font.font).height;
  plat::TextExtent word{};
  plat::getTextExtentExPoint(font.font, L"alpha", 5, 1000, nullptr, nullptr, &word);
  // Four pixels of slack let "alpha" fit on a line, but never "alpha beta", so word breaking puts
  // each word on a line of its own and the returned height is three line heights.
  RECT rect{0, 0, word.width + 4, 100};
  plat::DibSection dib(200, 100);
  EXPECT_EQ(plat::drawText(dib, font.font, L"alpha beta gamma", -1, &rect, DT_WORDBREAK, {0xFFFFFF, TRANSPARENT, 0}),
            3 * line);
  EXPECT_EQ(plat::drawText(dib, font.font, L"alpha beta gamma", -1, &rect, 0, {0xFFFFFF, TRANSPARENT, 0}), line);
  // A single-line format ignores both the CR LF and the lone LF, while without it each one starts
  // a new line, giving three.
  EXPECT_EQ(plat::drawText(dib, font.font, L"one\r\ntwo\nthree", -1, &rect, DT_SINGLELINE, {0, TRANSPARENT, 0}),
            line);
  EXPECT_EQ(plat::drawText(dib, font.font, L"one\r\ntwo\nthree", -1, &rect, 0, {0, TRANSPARENT, 0}), 3 * line);
  // A five-pixel rectangle is narrower than any word, yet a word with no space in it stays on one
  // line instead of being split between characters.
  RECT narrow{0, 0, 5, 100};
  EXPECT_EQ(plat::drawText(dib, font.font, L"unbreakable", -1, &narrow, DT_WORDBREAK, {0, TRANSPARENT, 0}), line);
}

TEST(GdiText, CalcRectMeasuresWithoutDrawing) {
  FontHolder font(logFont(L"Arial", 12));
  plat::DibSection dib(100, 40);
  fill(dib, 7);
  RECT rect{10, 5, 90, 35};
  // DT_CALCRECT sets the rectangle's right and bottom edges from the text's width and height and
  // paints nothing, not even the opaque background, so the fill value 7 must survive everywhere.
  const int32_t height = plat::drawText(dib, font.font, L"Hi there", -1, &rect, DT_CALCRECT, {0, OPAQUE, 0xFFFFFF});
  plat::TextExtent extent{};
  plat::getTextExtentExPoint(font.font, L"Hi there", 8, 1000, nullptr, nullptr, &extent);
  EXPECT_EQ(rect.right, 10 + extent.width);
  EXPECT_EQ(rect.bottom, 5 + height);
  EXPECT_TRUE(inkOf(dib, 7).empty());
}

TEST(GdiText, OpaqueModeFillsTheLineCellAndClipsToTheRectangle) {
  FontHolder font(logFont(L"Arial", 12));
  plat::DibSection dib(60, 30);
  fill(dib, 0);
  RECT rect{5, 5, 25, 30};
  // Eight W's are wider than the 20-pixel rectangle, so the opaque cell runs from column 5 to 24
  // and covers exactly one line height of rows from row 5 down.
  plat::drawText(dib, font.font, L"WWWWWWWW", -1, &rect, DT_NOPREFIX, {0x000000, OPAQUE, 0x0000FF});
  const InkBox ink = inkOf(dib, 0);
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.right, 24);  // clipped at the exclusive right edge
  EXPECT_EQ(ink.top, 5);
  EXPECT_EQ(ink.bottom, 5 + plat::textMetrics(font.font).height - 1);
  // COLORREF 0x0000FF is pure red, and the DIB stores blue, green, red, so red is the third byte
  // of pixel 5.
  EXPECT_EQ(dib.row(6)[5 * 3 + 2], 0xFF);  // red background, stored blue-green-red
}

TEST(GdiText, PrefixAmpersandsDrawAsTheSystemDoes) {
  FontHolder font(logFont(L"Arial", 12));
  plat::DibSection first(100, 20), second(100, 20);
  fill(first, 255);
  fill(second, 255);
  RECT rect{0, 0, 100, 20};
  // With prefix handling, "&&" draws a single ampersand and the lone "&" before C draws nothing of
  // its own, so the output must match "A&BC" drawn literally, byte for byte.
  plat::drawText(first, font.font, L"A&&B&C", -1, &rect, 0, {0, TRANSPARENT, 0});
  RECT same{0, 0, 100, 20};
  plat::drawText(second, font.font, L"A&BC", -1, &same, DT_NOPREFIX, {0, TRANSPARENT, 0});
  EXPECT_EQ(std::memcmp(first.bits(), second.bits(), size_t(first.stride()) * 20), 0);
}

// "ace" has no descenders, so the underline row can only show up as ink below the lowest row of
// the plain text.
TEST(GdiText, UnderlineAddsARowBelowTheBaseline) {
  FontHolder plain(logFont(L"Arial", 16));
  FontHolder underlined(logFont(L"Arial", 16, FW_NORMAL, true));
  plat::DibSection first(80, 20), second(80, 20);
  fill(first, 255);
  fill(second, 255);
  RECT rect{0, 0, 80, 20};
  plat::drawText(first, plain.font, L"ace", -1, &rect, 0, {0, TRANSPARENT, 0});
  plat::drawText(second, underlined.font, L"ace", -1, &rect, 0, {0, TRANSPARENT, 0});
  EXPECT_GT(inkOf(second, 255).bottom, inkOf(first, 255).bottom);
}

}  // namespace
