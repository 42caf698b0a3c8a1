// The fonts as the game builds them at start-up: every font of the table from
// its entry in the built skin container 102 (the transparent colour of its own
// entry, "TitleFont" that of "Numbers"), with exactly its alphabet, drawing
// visible text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "graphics/PimFontBuffer.h"
#include "graphics/PimPainter.h"
#include "graphics/PimRaster.h"
#include "graphics/PimSkinStore.h"
#include "tests/graphics_text/GameFontTable.h"
#include "tools/fontstrip/FontDefinition.h"

namespace {

TEST(FontContainer, EveryGameFontBuildsFromSkin102) {
  std::ifstream file(SALTRUN_SKIN102, std::ios::binary);
  ASSERT_TRUE(file) << SALTRUN_SKIN102;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  PimSkinStore skin;
  skin.setDeferredConversion(true);
  ASSERT_TRUE(skin.load(std::span<const uint8_t>(bytes)));

  for (const textfixture::GameFont& entry : textfixture::kGameFonts) {
    SCOPED_TRACE(entry.name);
    std::u32string decoded;
    ASSERT_TRUE(fontstrip::decodeUtf8(entry.alphabet, &decoded));
    const std::wstring alphabet(decoded.begin(), decoded.end());
    COLORREF key = 0xFFFFFFFF;
    ASSERT_TRUE(skin.getColorKey(std::string(entry.name) == "TitleFont" ? "Numbers" : entry.name, key));
    PimBitmap* image = skin.getImage(entry.name);
    ASSERT_TRUE(image->drawable());
    PimFontBuffer font(image, alphabet, entry.separator, key);
    EXPECT_EQ(font.glyphs().size(), alphabet.size());

    // The alphabet without its space, drawn on a grey canvas: every glyph
    // leaves ink, and the strip's background stays transparent.
    std::wstring letters = alphabet;
    std::erase(letters, L' ');
    int32_t width = 0;
    ASSERT_TRUE(font.textWidth(letters, &width));
    PimPainter painter(width + 1, image->height());
    pimFill(painter.canvas(), 0, 0, painter.width() - 1, painter.height() - 1, 90, 91, 92);
    painter.drawText(letters, RECT{0, 0, painter.width() - 1, painter.height() - 1}, 0, &font, 100, 0xFFFFFF);
    int x = 0;
    for (wchar_t character : letters) {
      RECT rect;
      font.glyphRect(character, &rect);
      int ink = 0;
      for (int column = x; column < x + (rect.right - rect.left); ++column) {
        for (int row = 0; row < painter.height(); ++row) ink += painter.canvas().pixel(column, row) != RGB(90, 91, 92);
      }
      EXPECT_GT(ink, 0) << "glyph " << testing::PrintToString(std::wstring(1, character));
      x += rect.right - rect.left;
    }
    EXPECT_EQ(painter.canvas().pixel(0, 0), RGB(90, 91, 92));
  }
}

}  // namespace
