// Text drawing costs: a bitmap-font label and a wrapped message paragraph
// (layout, placement and the one drawImage), a GDI text line on both paths,
// and building a font's glyph map.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "graphics/PimFontBuffer.h"
#include "graphics/PimPainter.h"

namespace {

constexpr COLORREF kKey = 0x00F800F8;
constexpr COLORREF kMarker = 0x0000FC00;
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$.?% ";

// A strip like the message box font: 9-pixel glyphs, 14 rows.
std::unique_ptr<PimBitmap> makeStrip() {
  // One 10-column cell per character: kAlphabet has 67 characters, so the strip is 670 pixels
  // wide. Columns 0 to 8 hold the glyph; row 0 carries the marker at column 9 and the key
  // everywhere else.
  const int count = int(kAlphabet.size());
  auto strip = PimBitmap::createHeap(count * 10, 14, 3);
  for (int glyph = 0; glyph < count; ++glyph) {
    for (int x = 0; x < 10; ++x) {
      const int column = glyph * 10 + x;
      strip->setPixel(column, 0, x == 9 ? kMarker : kKey);
      for (int y = 1; y < 14; ++y) {
        // Rows 1 to 13 ink two of every three pixels along diagonals shifted per glyph. For
        // example, glyph 0 at x 2, y 1 gives 3 % 3 = 0, so that pixel stays key.
        const bool ink = x < 9 && ((x + y + glyph) % 3 != 0);
        strip->setPixel(column, y, ink ? RGB(250, 240, 200) : kKey);
      }
    }
  }
  return strip;
}

void BM_FontBuild(benchmark::State& state) {
  auto strip = makeStrip();
  for (auto _ : state) {
    // The font is rebuilt from the strip on every iteration, so building the glyph map is what is
    // timed.
    PimFontBuffer font(strip.get(), kAlphabet, kMarker, kKey);
    benchmark::DoNotOptimize(font.glyphs().size());
  }
}
BENCHMARK(BM_FontBuild);

void BM_DrawTextLabel(benchmark::State& state) {
  auto strip = makeStrip();
  PimFontBuffer font(strip.get(), kAlphabet, kMarker, kKey);
  PimPainter painter(240, 320);
  for (auto _ : state) {
    painter.drawText(L"$1234.50", RECT{20, 100, 139, 115}, 5, &font, 100, 0xFFFFFF);
  }
  benchmark::DoNotOptimize(painter.canvas().pixels());
}
BENCHMARK(BM_DrawTextLabel);

void BM_DrawTextParagraph(benchmark::State& state) {
  auto strip = makeStrip();
  PimFontBuffer font(strip.get(), kAlphabet, kMarker, kKey);
  PimPainter painter(240, 320);
  const std::wstring text =
      L"Starting a new game will end the current game.\nAre you sure you want to continue? The Casino grants you "
      L"another credit equal to $500.";
  for (auto _ : state) {
    // The text has one hard line break, and the rest must wrap inside the rectangle spanning x 10
    // to 229.
    painter.drawText(text, RECT{10, 80, 229, 239}, 5, &font, 100, 0xFFFFFF);
  }
  benchmark::DoNotOptimize(painter.canvas().pixels());
}
BENCHMARK(BM_DrawTextParagraph);

void BM_DrawTextGdi(benchmark::State& state) {
  LOGFONTW record;
  record.lfHeight = 14;
  const wchar_t face[] = L"Arial";
  // std::end includes the terminating null, so Arial's five characters and its terminator, six in
  // all, are copied into lfFaceName.
  std::copy(std::begin(face), std::end(face), record.lfFaceName);
  HFONT font = plat::createFontIndirect(record);
  PimPainter painter(240, 320);
  // The benchmark argument, 0 or 60, is passed as the background opacity, giving one run per
  // drawing path.
  const int32_t backgroundOpacity = int32_t(state.range(0));
  for (auto _ : state) {
    painter.drawTextGdi(L"Bet one to three coins and spin the reels.", RECT{0, 40, 239, 79}, 1, font,
                        RGB(255, 255, 255), 100, RGB(0, 0, 64), backgroundOpacity);
  }
  plat::deleteObject(font);
  benchmark::DoNotOptimize(painter.canvas().pixels());
}
BENCHMARK(BM_DrawTextGdi)->Arg(0)->Arg(60);

}  // namespace
