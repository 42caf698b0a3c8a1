// The font strips as the game reads them: every font of the definitions file
// is painted, its pixels pass through RGB565 as in the skin container, and
// the glyph scan must find exactly its alphabet with the markers where they
// belong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "game/GameFonts.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimFontBuffer.h"
#include "platform/unicode.h"
#include "tools/fontstrip/FontDefinition.h"
#include "tools/fontstrip/StripBitmap.h"
#include "tools/fontstrip/StripRenderer.h"

namespace {

// Reads from the source tree named by SALTRUN_SOURCE_DIR when it is set, otherwise from the
// built-in path; a missing file leaves the text empty, which the parser rejects with "no fonts
// defined", and that failure is only reported, so any fonts parsed are still returned.
std::vector<fontstrip::FontDefinition> loadDefinitions() {
  const char* root = std::getenv("SALTRUN_SOURCE_DIR");
  const std::string path = root ? std::string(root) + "/assets/fonts/fonts.txt" : SALTRUN_FONT_DEFINITIONS;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::vector<fontstrip::FontDefinition> fonts;
  std::string error;
  EXPECT_TRUE(fontstrip::parseDefinitions(text.str(), path, &fonts, &error)) << error;
  return fonts;
}

// The file must list the same fonts in the same order as kGameFonts; the table's alphabets are
// UTF-8 and are decoded to UTF-32 before they are compared.
TEST(FontStrips, DefinitionsMatchTheFontTable) {
  const auto fonts = loadDefinitions();
  ASSERT_EQ(fonts.size(), std::size(kGameFonts));
  for (size_t i = 0; i < fonts.size(); ++i) {
    std::u32string alphabet;
    ASSERT_TRUE(plat::decodeUtf8(kGameFonts[i].alphabet, &alphabet));
    EXPECT_EQ(fonts[i].name, kGameFonts[i].name);
    EXPECT_TRUE(fonts[i].alphabet == alphabet) << fonts[i].name;
    EXPECT_EQ(fonts[i].separator, kGameFonts[i].separator) << fonts[i].name;
  }
  // "TitleFont" is drawn with the transparent colour of the "Numbers" entry.
  EXPECT_EQ(fonts[5].colorKey, fonts[4].colorKey);
}

// Each strip is checked after its pixels go through RGB565, so marker and key colours must still
// be exact after that loss of precision.
TEST(FontStrips, EveryStripBuildsItsAlphabetWithMarkersInPlace) {
  fontstrip::StripRenderer renderer;
  for (const fontstrip::FontDefinition& definition : loadDefinitions()) {
    SCOPED_TRACE(definition.name);
    fontstrip::StripImage strip;
    std::string error;
    ASSERT_TRUE(renderer.render(definition, &strip, &error)) << error;
    ASSERT_EQ(strip.glyphWidths.size(), definition.alphabet.size());
    auto bitmap = fontstrip::throughRgb565(strip);

    // Row 0: the separator exactly at the marker columns.
    std::set<int> markers;
    // Every glyph is followed by one marker column; widths {3, 2} put markers at columns 3 and 6
    // and give a strip 7 wide.
    int x = 0;
    for (int width : strip.glyphWidths) {
      x += width;
      markers.insert(x++);
    }
    ASSERT_EQ(x, bitmap->width());
    for (int column = 0; column < bitmap->width(); ++column) {
      // The top byte of the pixel is masked off so that only the colour is compared with the
      // separator.
      const bool isSeparator = (bitmap->pixel(column, 0) & 0xFFFFFF) == definition.separator;
      EXPECT_EQ(isSeparator, markers.count(column) == 1) << "column " << column;
    }

    std::wstring alphabet(definition.alphabet.begin(), definition.alphabet.end());
    // The font buffer finds its glyphs by scanning the converted strip for separator columns, so
    // it should find exactly one glyph for each alphabet character.
    PimFontBuffer font(bitmap.get(), alphabet, definition.separator, definition.colorKey);
    EXPECT_EQ(font.glyphs().size(), alphabet.size());
    for (size_t i = 0; i < alphabet.size(); ++i) {
      RECT rect;
      ASSERT_TRUE(font.glyphRect(alphabet[i], &rect));
      EXPECT_EQ(rect.right - rect.left, strip.glyphWidths[i]);
      EXPECT_EQ(rect.bottom, definition.height);
      // Letters have ink that survives the key; the space is all key.
      int ink = 0;
      // Counting starts at row 1 because row 0 holds the markers.
      for (int row = 1; row < definition.height; ++row) {
        for (int column = rect.left; column < rect.right; ++column) {
          ink += (bitmap->pixel(column, row) & 0xFFFFFF) != definition.colorKey;
        }
      }
      EXPECT_EQ(ink > 0, alphabet[i] != L' ') << "glyph " << i;
    }
  }
}

TEST(FontStrips, DefinitionErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"font A\n  face \"Liberation Sans\"\n  height 9\n  frobnicate 1\n", ":4: unknown setting"},
      {"font A\n  alphabet \"AB\n", ":2: unterminated"},
      {"font A\n  fill #12345\n", ":2: fill colours"},
      {"font A\n  like B\n", ":2: like names an unknown font"},
      {"height 9\n", ":1: setting outside a font block"},
      {"font A\n  height 9\n", ":1: font A has no face"},
      {"font A\n face \"x\"\n height 9\n alphabet \"A\"\n fill #000000\n separator 0xF8\n key 0xF8\n",
       "same separator and key"},
      {"font A\n  separator 0x1000000\n", ":2: separator must be"},
      {"font A\n  alphabet \"\xFF\"\n", ":2: alphabet is empty or not UTF-8"},
      {"font A\n  embolden 2.5\n", ":2: embolden must be 0 to 2"},
      {"font A\n  embolden thick\n", ":2: embolden must be 0 to 2"},
      {"", "no fonts defined"},
  };
  for (const Case& c : cases) {
    std::vector<fontstrip::FontDefinition> fonts;
    std::string error;
    // Every error must carry the given file name followed by ":line:", which the expected
    // fragments match.
    EXPECT_FALSE(fontstrip::parseDefinitions(c.text, "fonts.txt", &fonts, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(FontStrips, FacesThatAreNotInstalledAreRefused) {
  fontstrip::FontDefinition definition;
  definition.name = "Missing";
  definition.face = "No Such Family Anywhere";
  definition.height = 10;
  definition.alphabet = U"A ";
  definition.fill = {{255, 255, 255}};
  fontstrip::StripRenderer renderer;
  fontstrip::StripImage strip;
  std::string error;
  EXPECT_FALSE(renderer.render(definition, &strip, &error));
  EXPECT_NE(error.find("not installed"), std::string::npos) << error;
}

// Emboldened strokes: more ink at the same size, the letters a little wider.
TEST(FontStrips, EmboldenedLettersCarryMoreInk) {
  fontstrip::FontDefinition definition;
  definition.name = "Weight";
  // The ":bold" suffix picks the style, and pixelSize sets the glyph size apart from the 14-row
  // strip height.
  definition.face = "Liberation Sans Narrow:bold";
  definition.height = 14;
  definition.pixelSize = 9;
  definition.alphabet = U"STOP";
  definition.fill = {{255, 255, 255}};
  definition.colorKey = 0x00F800F8;
  definition.separator = 0x0000FC00;
  // Each call renders afresh with the given embolden value, sums the glyph widths, and adds up the
  // green byte of every pixel that is not the magenta key; the fill is white, so green tracks
  // coverage.
  auto measure = [&](double embolden, int* width) {
    definition.embolden = embolden;
    fontstrip::StripRenderer renderer;
    fontstrip::StripImage strip;
    std::string error;
    EXPECT_TRUE(renderer.render(definition, &strip, &error)) << error;
    double ink = 0;
    *width = 0;
    for (int w : strip.glyphWidths) *width += w;
    // The i + 2 bound keeps every read inside a full RGB triple.
    for (size_t i = 0; i + 2 < strip.rgb.size(); i += 3) {
      if (!(strip.rgb[i] == 255 && strip.rgb[i + 1] == 0 && strip.rgb[i + 2] == 255)) ink += strip.rgb[i + 1];
    }
    return ink;
  };
  int plainWidth = 0;
  int heavyWidth = 0;
  const double plain = measure(0, &plainWidth);
  const double heavy = measure(0.3, &heavyWidth);
  EXPECT_GT(heavy, plain * 1.1);
  EXPECT_GE(heavyWidth, plainWidth);
  // Four letters may grow by at most four pixels in total.
  EXPECT_LE(heavyWidth, plainWidth + 4) << "at most a pixel a letter";
}

TEST(FontStrips, KeyColoursNeverCollideAfterRgb565) {
  const fontstrip::Rgb magenta = fontstrip::pictureColour(0x00F800F8);
  EXPECT_EQ(magenta, (fontstrip::Rgb{255, 0, 255}));
  // Keeping the top 5, 6 and 5 bits, red 250 and 255 both give 31 and green 2 and 0 both give 0,
  // so the colours match; green 8 gives 2 and does not.
  EXPECT_TRUE(fontstrip::sameAfterRgb565({250, 2, 252}, magenta));
  EXPECT_FALSE(fontstrip::sameAfterRgb565({250, 8, 252}, magenta));
  EXPECT_EQ(fontstrip::pictureColour(0x0000FC00), (fontstrip::Rgb{0, 255, 0}));
}

}  // namespace
