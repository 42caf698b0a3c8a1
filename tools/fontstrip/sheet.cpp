// saltrun-fontsheet: a review sheet of every bitmap font drawing sample text
// through the game's own text path (strip -> RGB565 as stored in the skin ->
// PimFontBuffer -> PimPainter::drawText), labelled with GDI text.
//
//   saltrun-fontsheet --definitions <fonts.txt> --output <sheet.png>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "graphics/PimFontBuffer.h"
#include "graphics/PimPainter.h"
#include "graphics/PimRaster.h"
#include "tools/fontstrip/FontDefinition.h"
#include "tools/fontstrip/StripBitmap.h"
#include "tools/fontstrip/StripRenderer.h"

namespace {

// Sample text for each known font name; fonts not listed here draw their whole alphabet instead.
const std::map<std::string, std::wstring> kSamples = {
    {"wndMessageBoxTextFont", L"Would you like to play another game? Win $500 (100%) <OK>"},
    {"MMFont", L"NEW GAME  STATISTICS"},
    {"MMFontPushed", L"RESUME  HELP"},
    {"MMFontDisable", L"CHECK UPDATES"},
    {"Numbers", L"$1234.50  $0.25"},
    {"TitleFont", L"MAIN MENU"},
    {"ButtonsFont", L"OK  CANCEL"},
    {"SmallFont", L"SOUND  MUSIC  VOLUME"},
    {"GBFont", L"WIN BET CREDIT COIN SPINS"},
    {"GBbuttonsFont", L"SPIN  BET ONE  STOP SPIN"},
    {"GBbuttonsFontPushed", L"SPIN  BET ONE"},
    {"GBbuttonsFontDisable", L"SPIN  BET ONE"},
    {"GBMaxBetbuttonsFont", L"BET MAX"},
    {"GBMaxBetbuttonsFontPushed", L"BET MAX"},
    {"GBMaxBetbuttonsFontDisable", L"BET MAX"},
    {"GBNumbers", L"$500.00  $12.75"},
    {"GBWinTableFont", L"1000 2500 4000  20 40 60"},
    {"WinTableFont", L"ANY ANY 3"},
    {"wndMessageBoxButtonsFont", L"YES  NO  OK"},
    {"wndMessageBoxButtonsFontPushed", L"YES  NO  OK"},
    {"FontEmboss", L"OPTIONS  BACK  RESET"},
    {"FontEmbossPush", L"OPTIONS  BACK  RESET"},
};

}  // namespace

int main(int argc, char** argv) {
  std::string definitionsPath;
  std::string outputPath;
  // Arguments are read as flag and value pairs; unknown flags are skipped with their values, and a
  // lone trailing argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string argument = argv[i];
    if (argument == "--definitions") {
      definitionsPath = argv[i + 1];
    } else if (argument == "--output") {
      outputPath = argv[i + 1];
    }
  }
  if (definitionsPath.empty() || outputPath.empty()) {
    std::fprintf(stderr, "usage: saltrun-fontsheet --definitions <fonts.txt> --output <sheet.png>\n");
    return 2;
  }
  // An unreadable file is not reported here; its empty text goes to the parser.
  std::ifstream input(definitionsPath, std::ios::binary);
  std::ostringstream contents;
  contents << input.rdbuf();
  std::vector<fontstrip::FontDefinition> fonts;
  std::string error;
  if (!fontstrip::parseDefinitions(contents.str(), definitionsPath, &fonts, &error)) {
    std::fprintf(stderr, "saltrun-fontsheet: %s\n", error.c_str());
    return 1;
  }

  constexpr int kLabelWidth = 215;
  constexpr int kSampleWidth = 300;
  constexpr int kPadding = 5;
  int height = kPadding;
  // Each row is at least 14 pixels, for the label, plus padding above and below.
  for (const auto& font : fonts) height += std::max(font.height, 14) + 2 * kPadding;
  PimPainter painter(kLabelWidth + kSampleWidth, height);
  painter.fillRect(0, 0, painter.width() - 1, painter.height() - 1, RGB(24, 26, 34), RGB(24, 26, 34), 100);

  LOGFONTW labelFont;
  labelFont.lfHeight = 13;
  const wchar_t face[] = L"Arial";
  std::copy(std::begin(face), std::end(face), labelFont.lfFaceName);
  // One label font serves every row and is deleted after the loop.
  HFONT label = plat::createFontIndirect(labelFont);

  fontstrip::StripRenderer renderer;
  int top = kPadding;
  bool odd = false;
  for (const auto& definition : fonts) {
    fontstrip::StripImage strip;
    if (!renderer.render(definition, &strip, &error)) {
      std::fprintf(stderr, "saltrun-fontsheet: %s: %s\n", definition.name.c_str(), error.c_str());
      return 1;
    }
    // The strip goes through the same RGB565 round trip as the skin storage, so the sample shows
    // the pixels the game reads.
    auto image = fontstrip::throughRgb565(strip);
    // Each char32_t of the alphabet is narrowed to one wchar_t.
    std::wstring alphabet(definition.alphabet.begin(), definition.alphabet.end());
    // The font buffer receives the definition's marker and key COLORREFs as they are, matching the
    // bytes pictureColour painted.
    PimFontBuffer font(image.get(), alphabet, definition.separator, definition.colorKey);

    const int rowHeight = std::max(definition.height, 14) + 2 * kPadding;
    // The dark velvet of the game's screens.
    const COLORREF backdrop = odd ? RGB(52, 12, 18) : RGB(66, 16, 24);
    painter.fillRect(kLabelWidth, top - kPadding / 2, kSampleWidth - kPadding - 1, rowHeight - 2, backdrop, backdrop,
                     100);
    std::wstring name(definition.name.begin(), definition.name.end());
    painter.drawTextGdi(name, RECT{kPadding, top, kLabelWidth - 1, top + rowHeight - kPadding}, DT_LEFT, label,
                        RGB(200, 204, 214), 100, 0xFFFFFF, 0);
    auto sample = kSamples.find(definition.name);
    const std::wstring text = sample != kSamples.end() ? sample->second : alphabet;
    // The sample box is exactly the strip height tall, starting at the row's top.
    painter.drawText(text, RECT{kLabelWidth + kPadding, top, kLabelWidth + kSampleWidth - 2 * kPadding,
                                top + definition.height - 1},
                     0, &font, 100, 0xFFFFFF);
    top += rowHeight;
    odd = !odd;
  }
  plat::deleteObject(label);

  // Twice the size, pixel for pixel, so the glyphs can be judged.
  fontstrip::StripImage sheet;
  // The canvas is doubled by nearest neighbour, each canvas pixel becoming a 2 × 2 block.
  sheet.width = painter.width() * 2;
  sheet.height = painter.height() * 2;
  sheet.rgb.resize(size_t(sheet.width) * size_t(sheet.height) * 3);
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      const COLORREF color = painter.canvas().pixel(x / 2, y / 2);
      uint8_t* pixel = sheet.rgb.data() + (size_t(y) * size_t(sheet.width) + size_t(x)) * 3;
      pixel[0] = uint8_t(GetRValue(color));
      pixel[1] = uint8_t(GetGValue(color));
      pixel[2] = uint8_t(GetBValue(color));
    }
  }
  // writePng serves here for the review sheet, since the sheet uses the StripImage byte layout.
  if (!fontstrip::writePng(outputPath, sheet, &error)) {
    std::fprintf(stderr, "saltrun-fontsheet: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
