// The painter's text: bitmap-font layout and placement checked pixel by pixel
// on a tiny font, and the two GDI text paths.
#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "graphics/PimFontBuffer.h"
#include "graphics/PimPainter.h"
#include "graphics/PimRaster.h"
#include "tests/graphics_text/StripFixture.h"

using textfixture::glyphColor;
using textfixture::kKey;
using textfixture::kRedMarker;
using textfixture::makeStrip;

namespace {

constexpr COLORREF kCanvas = RGB(1, 2, 3);

// "BET" plus space, every glyph 3 x 4 in its own colour; 'T' only 2 wide so
// its right end is distinguishable.
class BitmapText : public testing::Test {
 protected:
  void SetUp() override {
    strip_ = makeStrip({3, 3, 2, 3}, 4, kRedMarker);
    font_ = std::make_unique<PimFontBuffer>(strip_.get(), "BET ", kRedMarker, kKey);
  }

  // A painter of w x h cleared to kCanvas with the text drawn at the origin.
  std::unique_ptr<PimPainter> draw(const wchar_t* text, int w, int h, UINT format, int opacity = 100,
                                   COLORREF background = 0xFFFFFF) {
    auto painter = std::make_unique<PimPainter>(w, h);
    pimFill(painter->canvas(), 0, 0, w - 1, h - 1, GetRValue(kCanvas), GetGValue(kCanvas), GetBValue(kCanvas));
    painter->drawText(text, RECT{0, 0, w - 1, h - 1}, format, font_.get(), opacity, background);
    return painter;
  }

  // Where glyph `index` (0 B, 1 E, 2 T) has its top-left pixel, scanning rows.
  static bool find(const PimPainter& painter, size_t index, int* x, int* y) {
    for (int row = 0; row < painter.height(); ++row) {
      for (int column = 0; column < painter.width(); ++column) {
        if (painter.canvas().pixel(column, row) == glyphColor(index)) {
          *x = column;
          *y = row - 1;  // row 0 of the strip is background
          return true;
        }
      }
    }
    return false;
  }

  // Row y as letters: B, E, T for the glyphs, _ for the space glyph, . for
  // the untouched canvas, ? for anything else.
  static std::string row(const PimPainter& painter, int y) {
    std::string letters;
    for (int x = 0; x < painter.width(); ++x) {
      const COLORREF color = painter.canvas().pixel(x, y);
      char letter = '?';
      for (size_t index = 0; index < 4; ++index) {
        if (color == glyphColor(index)) letter = "BET_"[index];
      }
      if (color == kCanvas) letter = '.';
      letters.push_back(letter);
    }
    return letters;
  }

  static int count(const PimPainter& painter, COLORREF color) {
    int found = 0;
    for (int row = 0; row < painter.height(); ++row) {
      for (int column = 0; column < painter.width(); ++column) found += painter.canvas().pixel(column, row) == color;
    }
    return found;
  }

  std::unique_ptr<PimBitmap> strip_;
  std::unique_ptr<PimFontBuffer> font_;
};

TEST_F(BitmapText, EveryFormatPlacesTheLine) {
  // "BET" is 8 wide in a 15 x 12 rectangle: one line of 4 rows, spare 8, gap 4.
  struct Case {
    UINT format;
    int x, y;  // of the B
  } cases[] = {
      {0, 0, 0},  {1, 3, 0},  {2, 7, 0},  {4, 0, 4},   {5, 3, 4},   {6, 7, 4},
      {8, 0, 8},  {9, 3, 8},  {16, 0, 0}, {32, 0, 0},  {34, 7, 0},  {40, 0, 8},
      {0x805, 0, 0},
  };
  for (const Case& c : cases) {
    auto painter = draw(L"BET", 15, 12, c.format);
    int x = -1, y = -1;
    ASSERT_TRUE(find(*painter, 0, &x, &y)) << "format " << c.format;
    EXPECT_EQ(x, c.x) << "format " << c.format;
    EXPECT_EQ(y, c.y) << "format " << c.format;
    EXPECT_EQ(count(*painter, glyphColor(0)), 9) << "format " << c.format;
  }
}

TEST_F(BitmapText, RightAlignedTextEndsAtTheRightEdge) {
  auto painter = draw(L"BET", 15, 4, 34);
  EXPECT_EQ(painter->canvas().pixel(14, 1), glyphColor(2));
  EXPECT_EQ(painter->canvas().pixel(6, 1), kCanvas);
}

TEST_F(BitmapText, TwoLinesShareTheSpareRows) {
  struct Case {
    UINT format;
    int firstRow, secondRow;
  } cases[] = {
      {5, 1, 6},   // spare 4, gap (4 + 1) / 3 = 1
      {9, 4, 8},   // the last line in the bottom band
      {1, 0, 4},
  };
  for (const Case& c : cases) {
    // Both lines together (16 px) are narrower than the rectangle, so the
    // word is laid out whole and its line feed starts the second line.
    auto painter = draw(L"BET\nTEB", 17, 12, c.format);
    EXPECT_EQ(painter->canvas().pixel(4 + 0, c.firstRow + 1), glyphColor(0)) << "format " << c.format;
    EXPECT_EQ(painter->canvas().pixel(4 + 0, c.secondRow + 1), glyphColor(2)) << "format " << c.format;
  }
}

TEST_F(BitmapText, WordsWrapWholeAndLongWordsBreakBetweenCharacters) {
  struct Case {
    const wchar_t* text;
    int width;
    const char* line0;  // row 1 of each line, one letter per column
    const char* line1;
  } cases[] = {
      // "BET" fits; the second word does not fit behind it and moves whole;
      // the space after "BET" would reach the edge and is left out.
      {L"BET TEB", 10, "BBBEEETT..", "TTEEEBBB.."},
      // Wider than the rectangle: a new line before each glyph that would
      // end at column 8; the rest below the rectangle is dropped.
      {L"BETBETBET", 8, "BBBEEE..", "TTBBB..."},
      // A line feed inside a word starts a new line and is not drawn.
      {L"BE\nTB", 12, "BBBEEE......", "TTBBB......."},
      // A word broken between characters has no line feeds: one draws as
      // the space, like any character without a glyph.
      {L"BET\nTEB", 12, "BBBEEETT___.", "TTEEEBBB___."},
      // Spaces after a word are drawn when they fit.
      {L"B  E", 15, "BBB______EEE...", "..............."},
      {L"BET  ", 12, "BBBEEETT....", "............"},
      // A character the font lacks draws as its space.
      {L"B?E", 12, "BBB___EEE...", "............"},
  };
  for (const Case& c : cases) {
    auto painter = draw(c.text, c.width, 8, 0);
    EXPECT_EQ(row(*painter, 1), c.line0) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(row(*painter, 5), c.line1) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST_F(BitmapText, TextBeyondTheLastLineIsCutNotDrawnOverIt) {
  // Two lines fit exactly; the third word must not land on line 1.
  auto painter = draw(L"BET TEB BBB", 10, 8, 0);
  EXPECT_EQ(row(*painter, 1), "BBBEEETT..");
  EXPECT_EQ(row(*painter, 5), "TTEEEBBB..");
}

TEST_F(BitmapText, CentredLinesCountTheirTrailingSpaces) {
  auto painter = draw(L"B  ", 15, 4, 1);
  EXPECT_EQ(row(*painter, 1), "...BBB______...");
}

TEST_F(BitmapText, BackgroundAndOpacity) {
  auto filled = draw(L"B", 6, 4, 0, 100, RGB(0, 0, 200));
  EXPECT_EQ(filled->canvas().pixel(5, 3), RGB(0, 0, 200));
  EXPECT_EQ(filled->canvas().pixel(0, 1), glyphColor(0));
  auto transparent = draw(L"B", 6, 4, 0, 100, 0xFFFFFF);
  EXPECT_EQ(transparent->canvas().pixel(5, 3), kCanvas);
  auto half = draw(L"B", 6, 4, 0, 50, 0xFFFFFF);
  const COLORREF b = glyphColor(0);
  const COLORREF blended = half->canvas().pixel(0, 1);
  EXPECT_NEAR(GetRValue(blended), (GetRValue(b) + GetRValue(kCanvas)) / 2, 1);
  EXPECT_NEAR(GetGValue(blended), (GetGValue(b) + GetGValue(kCanvas)) / 2, 1);
  EXPECT_EQ(half->canvas().pixel(5, 3), kCanvas);
}

TEST_F(BitmapText, DegenerateInputsDrawNothing) {
  auto painter = draw(L"", 6, 4, 0);
  EXPECT_EQ(count(*painter, kCanvas), 24);
  painter->drawText(L"B", RECT{3, 3, 2, 2}, 0, font_.get(), 100, 0xFFFFFF);
  painter->drawText(L"B", RECT{0, 0, 5, 3}, 0, nullptr, 100, 0xFFFFFF);
  PimBitmap empty;
  PimFontBuffer emptyFont(&empty, "B", kRedMarker, kKey);
  painter->drawText(L"B", RECT{0, 0, 5, 3}, 0, &emptyFont, 100, 0xFFFFFF);
  EXPECT_EQ(count(*painter, kCanvas), 24);
  // Rectangles whose width overflows 32 bits or that no memory holds.
  for (RECT r : {RECT{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, RECT{INT_MIN, 0, 5, 3}, RECT{-100000, 0, 100000, 3}}) {
    painter->drawText(L"B", r, 0, font_.get(), 100, 0xFFFFFF);
    EXPECT_EQ(count(*painter, kCanvas), 24);
  }
}

class PainterGdiText : public testing::Test {
 protected:
  std::unique_ptr<PimPainter> canvasOf(int w, int h, COLORREF color) {
    auto painter = std::make_unique<PimPainter>(w, h);
    pimFill(painter->canvas(), 0, 0, w - 1, h - 1, GetRValue(color), GetGValue(color), GetBValue(color));
    return painter;
  }
  static int brightest(const PimPainter& painter, int left, int top, int right, int bottom) {
    int best = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) best = std::max(best, int(GetRValue(painter.canvas().pixel(x, y))));
    }
    return best;
  }
};

TEST_F(PainterGdiText, BackgroundOpacityZeroDrawsOpaqueTextWhateverTheTextOpacity) {
  auto faint = canvasOf(60, 20, RGB(0, 0, 0));
  auto full = canvasOf(60, 20, RGB(0, 0, 0));
  const int32_t height =
      faint->drawTextGdiDefault(L"IIII", RECT{0, 0, 59, 19}, 0, RGB(255, 255, 255), 10, 0xFFFFFF, 0);
  full->drawTextGdiDefault(L"IIII", RECT{0, 0, 59, 19}, 0, RGB(255, 255, 255), 100, 0xFFFFFF, 0);
  EXPECT_GT(height, 0);
  EXPECT_GT(brightest(*faint, 0, 0, 59, 19), 200);
  EXPECT_EQ(std::memcmp(faint->canvas().pixels(), full->canvas().pixels(), faint->canvas().byteSize()), 0);
}

TEST_F(PainterGdiText, BlendedPathWeighsFillAndTextSeparately) {
  LOGFONTW record;
  record.lfHeight = 30;
  record.lfWeight = FW_BOLD;
  std::wcsncpy(record.lfFaceName, L"Arial", LF_FACESIZE - 1);
  HFONT bold = plat::createFontIndirect(record);
  ASSERT_NE(bold, nullptr);
  auto painter = canvasOf(60, 40, RGB(0, 0, 0));
  painter->drawTextGdi(L"H", RECT{0, 0, 59, 39}, 0, bold, RGB(255, 255, 255), 60, RGB(200, 0, 0), 50);
  EXPECT_EQ(painter->canvas().pixel(58, 38), RGB(100, 0, 0));  // fill at 50 %
  EXPECT_EQ(brightest(*painter, 0, 0, 59, 39), 153);            // full-coverage text at 60 %
  plat::deleteObject(bold);

  // No background: the fill is the text colour's inverse, here blended fully.
  auto inverse = canvasOf(30, 20, RGB(0, 0, 0));
  inverse->drawTextGdiDefault(L"I", RECT{0, 0, 29, 19}, 0, RGB(255, 255, 0), 100, 0xFF000000, 100);
  EXPECT_EQ(inverse->canvas().pixel(28, 18), RGB(0, 0, 255));
}

TEST_F(PainterGdiText, StaysInsideTheClipAndReportsTheHeight) {
  auto painter = canvasOf(60, 40, RGB(0, 0, 0));
  LOGFONTW record;
  record.lfHeight = 16;
  std::wcsncpy(record.lfFaceName, L"Arial", LF_FACESIZE - 1);
  HFONT font = plat::createFontIndirect(record);
  ASSERT_NE(font, nullptr);
  painter->setClip(RECT{0, 0, 59, 9});
  const int32_t height =
      painter->drawTextGdi(L"HHHHHHH", RECT{0, 0, 59, 39}, 0, font, RGB(255, 255, 255), 100, RGB(9, 9, 9), 100);
  EXPECT_EQ(height, 16);
  EXPECT_EQ(brightest(*painter, 0, 10, 59, 39), 0);
  EXPECT_GT(brightest(*painter, 0, 0, 59, 9), 0);
  int32_t width = 0, measured = 0;
  EXPECT_TRUE(measureTextGdi(font, L"HHHHHHH", 7, &width, &measured));
  EXPECT_GT(width, 30);
  EXPECT_EQ(measured, 16);
  plat::deleteObject(font);
}

TEST_F(PainterGdiText, RectanglesPartlyOutsideTheCanvasAreSafe) {
  auto painter = canvasOf(20, 20, RGB(0, 0, 0));
  painter->drawTextGdiDefault(L"Hello", RECT{-30, -5, 10, 30}, 1, RGB(255, 255, 255), 100, RGB(1, 1, 1), 100);
  painter->drawTextGdiDefault(L"Hello", RECT{25, 25, 40, 40}, 1, RGB(255, 255, 255), 100, 0xFFFFFF, 0);
  EXPECT_EQ(painter->drawTextGdiDefault(L"x", RECT{5, 5, 4, 4}, 0, 0, 100), 0);
  EXPECT_EQ(painter->canvas().pixel(15, 15), RGB(0, 0, 0));
  // Extreme rectangles: widths beyond 32 bits, and areas no memory holds
  // (only the visible part may be drawn); the background covers the canvas.
  const RECT extreme[] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, 0, 19, 19}, {0, 0, INT_MAX, 19},
                          {-100000, -100000, 100000, 100000}, {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX}};
  for (const RECT& r : extreme) {
    for (UINT format : {0u, 1u, 0x25u}) {
      auto big = canvasOf(20, 20, RGB(0, 0, 0));
      big->drawTextGdiDefault(L"Hello world", r, format, RGB(255, 255, 255), 100, RGB(1, 2, 3), 100);
      const bool covers = r.left <= 0 && r.top <= 0 && r.right >= 19 && r.bottom >= 19;
      EXPECT_EQ(big->canvas().pixel(19, 19) == RGB(1, 2, 3) || !covers, true)
          << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
  }
}

}  // namespace
