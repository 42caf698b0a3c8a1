// The fonts as the game builds them at start-up: every font of the table from
// its entry in the built skin container 102 (the transparent colour of its own
// entry, "TitleFont" that of "Numbers"), with exactly its alphabet, drawing
// visible text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/GameFonts.h"
#include "graphics/PimFontBuffer.h"
#include "graphics/PimPainter.h"
#include "graphics/PimRaster.h"
#include "graphics/PimSkinStore.h"
#include "platform/unicode.h"
#include "tools/fontstrip/FontDefinition.h"

namespace {

// Reads the whole container named by SALTRUN_SKIN102 and loads it with deferred conversion enabled
// before the load. Returns false when the file cannot be opened or the load fails.
bool loadSkin102(PimSkinStore* skin) {
  std::ifstream file(SALTRUN_SKIN102, std::ios::binary);
  if (!file) return false;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  skin->setDeferredConversion(true);
  return skin->load(std::span<const uint8_t>(bytes));
}

// Finds the table row by exact name and builds its font the same way as the first test, but checks
// neither the decode nor the key lookup. A failed lookup leaves the key at 0xFFFFFFFF, and an
// unknown name returns nullptr.
std::unique_ptr<PimFontBuffer> buildFont(PimSkinStore& skin, const std::string& name) {
  for (const GameFont& entry : kGameFonts) {
    if (name != entry.name) continue;
    std::u32string decoded;
    plat::decodeUtf8(entry.alphabet, &decoded);
    COLORREF key = 0xFFFFFFFF;
    skin.getColorKey(name == "TitleFont" ? "Numbers" : name, key);
    return std::make_unique<PimFontBuffer>(skin.getImage(name), std::wstring(decoded.begin(), decoded.end()),
                                           entry.separator, key);
  }
  return nullptr;
}

TEST(FontContainer, EveryGameFontBuildsFromSkin102) {
  PimSkinStore skin;
  ASSERT_TRUE(loadSkin102(&skin)) << SALTRUN_SKIN102;

  for (const GameFont& entry : kGameFonts) {
    SCOPED_TRACE(entry.name);
    std::u32string decoded;
    // Alphabets are stored as UTF-8; each decoded code point is widened to one wchar_t.
    ASSERT_TRUE(plat::decodeUtf8(entry.alphabet, &decoded));
    const std::wstring alphabet(decoded.begin(), decoded.end());
    COLORREF key = 0xFFFFFFFF;
    ASSERT_TRUE(skin.getColorKey(std::string(entry.name) == "TitleFont" ? "Numbers" : entry.name, key));
    PimBitmap* image = skin.getImage(entry.name);
    ASSERT_TRUE(image->drawable());
    PimFontBuffer font(image, alphabet, entry.separator, key);
    // One glyph per alphabet character means the strip's markers split it into exactly as many
    // glyphs.
    EXPECT_EQ(font.glyphs().size(), alphabet.size());

    // The alphabet without its space, drawn on a grey canvas: every glyph
    // leaves ink, and the strip's background stays transparent.
    std::wstring letters = alphabet;
    // The space is removed because its glyph need not leave any ink to count as correct.
    std::erase(letters, L' ');
    int32_t width = 0;
    ASSERT_TRUE(font.textWidth(letters, &width));
    // The canvas is one column wider than the text and as tall as the strip.
    PimPainter painter(width + 1, image->height());
    pimFill(painter.canvas(), 0, 0, painter.width() - 1, painter.height() - 1, 90, 91, 92);
    painter.drawText(letters, RECT{0, 0, painter.width() - 1, painter.height() - 1}, 0, &font, 100, 0xFFFFFF);
    // x follows each glyph's columns in turn, assuming drawText lays glyphs side by side from
    // column 0.
    int x = 0;
    for (wchar_t character : letters) {
      RECT rect;
      font.glyphRect(character, &rect);
      int ink = 0;
      for (int column = x; column < x + (rect.right - rect.left); ++column) {
        // Any pixel in this glyph's band that no longer matches the grey fill counts as ink.
        for (int row = 0; row < painter.height(); ++row) ink += painter.canvas().pixel(column, row) != RGB(90, 91, 92);
      }
      EXPECT_GT(ink, 0) << "glyph " << testing::PrintToString(std::wstring(1, character));
      x += rect.right - rect.left;
    }
    // The top-left pixel must still show the fill, so the strip's background there was not drawn.
    EXPECT_EQ(painter.canvas().pixel(0, 0), RGB(90, 91, 92));
  }
}

// Every caption and value the screens draw with a bitmap font fits its
// rectangle (the entry's picture less the widget's text margins): no word is
// broken between letters and every line has room, in each look of the font.
TEST(FontContainer, CaptionsFitTheirPictures) {
  // extraWidth is added to the picture width before the margins are taken off.
  struct Case {
    const char* entry;
    const wchar_t* text;
    std::vector<const char*> fonts;
    int left = 0, right = 0, top = 0, bottom = 0;  // text margins
    int extraWidth = 0;
  };
  // Each group lists every look of one font (normal, pushed, disabled), and every look is checked.
  const std::vector<const char*> gameButtons{"GBbuttonsFont", "GBbuttonsFontPushed", "GBbuttonsFontDisable"};
  const std::vector<const char*> maxBet{"GBMaxBetbuttonsFont", "GBMaxBetbuttonsFontPushed",
                                        "GBMaxBetbuttonsFontDisable"};
  const std::vector<const char*> emboss{"FontEmboss", "FontEmbossPush"};
  const std::vector<const char*> menu{"MMFont", "MMFontPushed", "MMFontDisable"};
  const Case cases[] = {
      {"wndGameStandaloneSpin", L"SPIN", gameButtons, 12, 10, 10, 10},
      {"wndGameStandaloneStopSpin", L"STOP\nSPIN", gameButtons, 11, 8, 11, 9},
      {"wndGameStandaloneOneBet", L"BET\nONE", gameButtons, 12, 11, 11, 9},
      {"wndGameStandaloneMaxBet", L"BET\nMAX", maxBet, 12, 8, 11, 9},
      {"wndGameStandaloneOptions", L"OPTIONS", emboss},
      {"wndGameStandaloneBack", L"BACK", emboss},
      {"wndMainMenuTitle", L"MAIN MENU", {"TitleFont"}},
      {"wndOptionsTitle", L"OPTIONS", {"TitleFont"}},
      {"wndStatisticsTitle", L"STATISTICS", {"TitleFont"}},
      {"wndHelpTitle", L"HELP", {"TitleFont"}},
      {"wndMainMenuResume", L"RESUME", menu},
      {"wndMainMenuStandalone", L"NEW GAME", menu},
      {"wndMainMenuStatistics", L"STATISTICS", menu},
      {"wndMainMenuOptions", L"OPTIONS", menu},
      {"wndMainMenuHelp", L"HELP", menu},
      {"wndMainMenuExit", L"EXIT", menu},
      {"wndOptionsUpdate", L"CHECK UPDATES", menu},
      {"wndOptionsDone", L"BACK", emboss},
      {"wndOptionsSound", L"SOUND", {"SmallFont"}},
      {"wndOptionsMusic", L"MUSIC", {"SmallFont"}},
      {"wndStatisticsBack", L"BACK", emboss},
      {"wndStatisticsReset", L"RESET", emboss},
      {"wndHelpBack", L"BACK", emboss},
      {"wndStatisticsBalance", L"BALANCE", {"MMFont"}, 0, 0, 0, 0, 3},
      {"wndStatisticsSpins", L"SPINS", {"MMFont"}},
      {"wndStatisticsHighWin", L"HIGHEST", {"MMFont"}},
      {"wndStatisticsAverageWin", L"AVERAGE", {"MMFont"}},
      {"wndStatisticsHighestWinText", L"$20000.00", {"Numbers"}},
      {"wndStatisticsAverageWinText", L"$1234.50", {"Numbers"}},
      {"Win", L"WIN", {"GBFont"}},
      {"Bet", L"BET", {"GBFont"}},
      {"Credit", L"CREDIT", {"GBFont"}},
      {"Coin", L"COIN", {"GBFont"}},
      {"Spins", L"SPINS", {"GBFont"}},
      {"Any1", L"ANY", {"WinTableFont"}},
      {"GBWinTable3", L"3", {"WinTableFont"}},
      {"wndGameStandaloneWinValue", L"4000", {"GBWinTableFont"}},
      {"wndGameStandaloneCreditText", L"100000", {"GBNumbers"}},
      {"wndGameStandaloneWinText", L"20000", {"GBNumbers"}},
      {"wndGameStandaloneBetText", L"3", {"GBNumbers"}},
      {"wndGameStandaloneCoinValueText", L"5.00", {"GBNumbers"}},
      {"wndGameStandaloneSpinNumberText", L"100", {"GBNumbers"}},
  };
  PimSkinStore skin;
  ASSERT_TRUE(loadSkin102(&skin)) << SALTRUN_SKIN102;
  for (const Case& c : cases) {
    PimBitmap* picture = skin.getImage(c.entry);
    ASSERT_TRUE(picture->drawable()) << c.entry;
    // For example, "SPIN" on wndGameStandaloneSpin gets the picture width less 12 + 10 columns.
    const int width = picture->width() + c.extraWidth - c.left - c.right;
    const int height = picture->height() - c.top - c.bottom;
    for (const char* fontName : c.fonts) {
      // A null font means the name is not in kGameFonts.
      auto font = buildFont(skin, fontName);
      ASSERT_NE(font, nullptr) << fontName;
      std::wstring_view rest(c.text);
      int lines = 0;
      int32_t together = 0;
      while (true) {
        // npos on the last line makes substr take the rest of the text.
        const size_t end = rest.find(L'\n');
        int32_t lineWidth = 0;
        EXPECT_TRUE(font->textWidth(rest.substr(0, end), &lineWidth));
        // A line must be strictly narrower than the room it is given.
        EXPECT_LT(lineWidth, width) << c.entry << " in " << fontName << ": line " << lines << " of "
                                    << testing::PrintToString(std::wstring(c.text));
        together += lineWidth;
        ++lines;
        if (end == std::wstring_view::npos) break;
        rest.remove_prefix(end + 1);
      }
      // The layout takes a caption without spaces as one word, line feeds
      // and all: its lines together must be narrower than the rectangle, or
      // it is broken between characters.
      EXPECT_LT(together, width) << c.entry << " in " << fontName << ": the lines of "
                                 << testing::PrintToString(std::wstring(c.text)) << " together";
      // Unlike widths, heights may fill the room exactly. For example, "BET\nONE" needs two strip
      // heights to fit within the picture height less 20.
      EXPECT_LE(lines * font->image()->height(), height)
          << c.entry << " in " << fontName << ": " << lines << " lines of " << font->image()->height();
    }
  }
}

}  // namespace
