/*
 * Describes preview screens of a game's interface as ordered lists of Items, each naming entries
 * in one of four skin stores picked by a numeric id. screens() builds the named screens from small
 * item builders. requiredNames() merges fixed lists with every name those screens use, giving each
 * store the entries it must contain. itemRect() resolves an item to a pixel rectangle through its
 * store, and captionRect() derives the area its caption is laid out in. captionProblem() replays
 * the bitmap-font word layout in that area and reports the first reason the caption would not fit.
 */
#include "tools/preview/PreviewLayout.h"

#include <algorithm>

#include "game/GameFonts.h"
#include "platform/unicode.h"

namespace preview {

// These are the only store ids the items and requiredNames use; any other id gives null, which
// itemRect reports as having no rectangle.
PimSkinStore* SkinSet::byId(int id) {
  switch (id) {
    case 101: return &splash;
    case 102: return &main;
    case 131: return &reels;
    case 165: return &win;
    default: return nullptr;
  }
}

// Builds one font for each kGameFonts entry whose image is drawable and whose colour-key entry is
// found in the main store; any other entry is skipped, so the map simply lacks that name. The map
// is keyed by the font's name, which is also the name of its image entry.
std::map<std::string, std::unique_ptr<PimFontBuffer>> buildFonts(PimSkinStore& main) {
  std::map<std::string, std::unique_ptr<PimFontBuffer>> fonts;
  for (const GameFont& definition : kGameFonts) {
    PimBitmap* image = main.getImage(definition.name);
    COLORREF key = 0xFFFFFFFF;
    if (!image->drawable() || !main.getColorKey(definition.keyEntry, key)) continue;
    fonts[definition.name] = std::make_unique<PimFontBuffer>(image, plat::utf8ToWide(definition.alphabet),
                                                             definition.separator, key);
  }
  return fonts;
}

namespace {

using Kind = Item::Kind;

// Leaves kind and store at Item's defaults; keyEntry names another entry whose colour key the item
// uses.
Item image(std::string entry, std::string keyEntry = "") {
  Item item;
  item.entry = std::move(entry);
  item.keyEntry = std::move(keyEntry);
  return item;
}

// The four margins inset the caption area, and captionRect applies them only to buttons.
Item button(std::string entry, std::string picture, std::string caption = "", std::string font = "", UINT format = 0,
            int32_t left = 0, int32_t right = 0, int32_t top = 0, int32_t bottom = 0) {
  Item item;
  item.kind = Kind::Button;
  item.entry = std::move(entry);
  item.image = std::move(picture);
  item.caption = std::move(caption);
  item.font = std::move(font);
  item.format = format;
  item.marginLeft = left;
  item.marginRight = right;
  item.marginTop = top;
  item.marginBottom = bottom;
  return item;
}

Item text(std::string entry, std::string caption, std::string font, UINT format) {
  Item item;
  item.kind = Kind::Text;
  item.entry = std::move(entry);
  item.caption = std::move(caption);
  item.font = std::move(font);
  item.format = format;
  return item;
}

// textDy moves the whole caption area down by that many pixels in captionRect.
Item textOnImage(std::string entry, std::string caption, std::string font, UINT format, int32_t textDy = 0) {
  Item item = text(std::move(entry), std::move(caption), std::move(font), format);
  item.kind = Kind::TextOnImage;
  item.textDy = textDy;
  return item;
}

// The default store 102 is the main store in SkinSet::byId.
Item special(Kind kind, std::string entry, int store = 102) {
  Item item;
  item.kind = kind;
  item.entry = std::move(entry);
  item.store = store;
  return item;
}

// Every menu screen starts with the shared background and a title drawn on its own image.
std::vector<Item> menuBackground(std::string titleEntry, std::string title, int32_t titleDy) {
  return {image("GameBackground"), textOnImage(std::move(titleEntry), std::move(title), "TitleFont", 5, titleDy)};
}

std::vector<Item> mainMenu() {
  auto items = menuBackground("wndMainMenuTitle", "MAIN MENU", -1);
  // At its first appearance RESUME is disabled: same picture, disabled font.
  items.push_back(button("wndMainMenuResume", "", "RESUME", "MMFontDisable", 5));
  // Pairs of entry name and caption for the buttons that are enabled.
  const std::pair<const char*, const char*> buttons[] = {{"wndMainMenuStandalone", "NEW GAME"},
                                                         {"wndMainMenuStatistics", "STATISTICS"},
                                                         {"wndMainMenuOptions", "OPTIONS"},
                                                         {"wndMainMenuHelp", "HELP"},
                                                         {"wndMainMenuExit", "EXIT"}};
  for (const auto& [entry, caption] : buttons) items.push_back(button(entry, "", caption, "MMFont", 5));
  return items;
}

// The game screen at rest after a first bet of one coin, with the reels on
// a stop, before any spin.
std::vector<Item> game() {
  std::vector<Item> items;
  // Layer 1.
  items.push_back(image("wndGameStandalone"));
  // Layer 2.
  items.push_back(image("wndGameStandaloneTopLine"));
  items.push_back(image("wndGameStandaloneBottomLine"));
  items.push_back(button("wndGameStandaloneOptions", "", "OPTIONS", "FontEmboss", 0));
  items.push_back(button("wndGameStandaloneBack", "", "BACK", "FontEmboss", 0));
  items.push_back(button("wndGameStandaloneSpin", "", "SPIN", "GBbuttonsFont", 5, 12, 10, 10, 10));
  items.push_back(button("wndGameStandaloneStopSpin", "wndGameStandaloneStopSpinDisable", "STOP\nSPIN",
                         "GBbuttonsFontDisable", 5, 11, 8, 11, 9));
  items.push_back(button("wndGameStandaloneOneBet", "", "BET\nONE", "GBbuttonsFont", 5, 12, 11, 11, 9));
  Item maxBet = button("wndGameStandaloneMaxBet", "", "BET\nMAX", "GBMaxBetbuttonsFont", 5, 12, 8, 11, 9);
  maxBet.keyEntry = "wndGameStandaloneMaxBetDisable";
  items.push_back(maxBet);
  // All three frames, and both frame arrows below, take their colour key from the first frame's
  // entry.
  for (const char* frame : {"wndGameStandaloneFrame1", "wndGameStandaloneFrame2", "wndGameStandaloneFrame3"})
    items.push_back(image(frame, "wndGameStandaloneFrame1"));
  for (int n = 1; n <= 5; ++n) items.push_back(text("Any" + std::to_string(n), "ANY", "WinTableFont", 0));
  items.push_back(text("GBWinTable3", "3", "WinTableFont", 0));
  items.push_back(image("InAnyPosition"));
  // Layer 3.
  for (const char* arrow : {"wndGameStandaloneCoinArrowRight", "wndGameStandaloneCoinArrowLeft",
                            "wndGameStandaloneSpinArrowRight", "wndGameStandaloneSpinArrowLeft"})
    items.push_back(button(arrow, ""));
  items.push_back(image("wndGameStandaloneFrameArrowLeft", "wndGameStandaloneFrame1"));
  items.push_back(image("wndGameStandaloneFrameArrowRight", "wndGameStandaloneFrame1"));
  items.push_back(text("Win", "WIN", "GBFont", 0));
  items.push_back(text("Bet", "BET", "GBFont", 0));
  items.push_back(text("Credit", "CREDIT", "GBFont", 0));
  items.push_back(text("Coin", "COIN", "GBFont", 0));
  items.push_back(text("Spins", "SPINS", "GBFont", 0x805));
  items.push_back(textOnImage("wndGameStandaloneBetText", " 1", "GBNumbers", 5, 1));
  items.push_back(textOnImage("wndGameStandaloneWinText", " 0", "GBNumbers", 5, 1));
  items.push_back(textOnImage("wndGameStandaloneCreditText", " 1999", "GBNumbers", 5, 1));
  items.push_back(textOnImage("wndGameStandaloneCoinValueText", " 0.25", "GBNumbers", 5, 1));
  items.push_back(textOnImage("wndGameStandaloneSpinNumberText", " 1", "GBNumbers", 5, 1));
  for (int n = 1; n <= 22; ++n) items.push_back(image("wndGameWinSym" + std::to_string(n)));
  // Layer 4.
  for (int cell = 0; cell < 27; ++cell) {
    // All 27 cells share one entry, and value is the cell index. itemRect places a cell value % 3
    // cell widths right and value / 3 cell heights down; e.g. cell 7 lands in column 1, row 2.
    Item item = special(Kind::TableCell, "wndGameStandaloneWinValue");
    item.value = cell;
    item.font = "GBWinTableFont";
    item.format = 5;
    // The payouts are listed row by row, three per row, matching that placement.
    static const int payouts[27] = {1000, 2500, 4000, 200, 500, 1000, 100, 200, 300, 50, 100, 150, 20, 40,
                                    60,   10,   20,   30,  2,   4,    6,   5,   15,  20,  2,  4,   6};
    item.caption = std::to_string(payouts[cell]);
    items.push_back(item);
  }
  items.push_back(special(Kind::Reels, "wndGameStandaloneReelgradient"));
  return items;
}

std::vector<Item> options() {
  auto items = menuBackground("wndOptionsTitle", "OPTIONS", 1);
  // A slider takes its position from its entry but its size from the background picture in image
  // (see itemRect).
  Item slider = special(Kind::Slider, "wndOptionsSoundVolume");
  slider.image = "wndOptionsSoundVolumeBackground";
  slider.extra = "wndOptionsSoundVolume";
  slider.value = 6;
  items.push_back(slider);
  items.push_back(button("wndOptionsDone", "", "BACK", "FontEmboss", 0));
  // Sound on: the check box shows its checked picture.
  items.push_back(button("wndOptionsSoundCheckboxActive", "wndOptionsSoundCheckbox"));
  items.push_back(image("wndOptionsMusicCheckbox"));
  items.push_back(button("wndOptionsUpdate", "", "CHECK UPDATES", "MMFont", 0));
  items.push_back(text("wndOptionsSound", "SOUND", "SmallFont", 1));
  items.push_back(text("wndOptionsMusic", "MUSIC", "SmallFont", 1));
  items.push_back(image("wndOptionsSoundVolumePlus"));
  items.push_back(image("wndOptionsSoundVolumeMinus"));
  for (int n = 1; n <= 3; ++n) items.push_back(image("wndOptionsSoundVolumeNote" + std::to_string(n)));
  // Layer 3: the music check box; layer 4: the arm, on (music on).
  items.push_back(button("wndOptionsMusicDiskActive", ""));
  // The entry and the key are musControl0 and the image is musControl1, so requiredNames lists
  // both names for the main store.
  items.push_back(image("musControl0", "musControl0"));
  items.back().image = "musControl1";
  // The turning record the disc timer draws on top.
  items.push_back(image("wndOptionsMusicDiskM"));
  return items;
}

std::vector<Item> statistics() {
  auto items = menuBackground("wndStatisticsTitle", "STATISTICS", 1);
  items.push_back(button("wndStatisticsBack", "", "BACK", "FontEmboss", 0));
  items.push_back(button("wndStatisticsReset", "", "RESET", "FontEmboss", 0));
  items.push_back(textOnImage("wndStatisticsBalanceText", "$512.50", "Numbers", 5));
  items.push_back(textOnImage("wndStatisticsSpinsText", "137", "Numbers", 5));
  items.push_back(textOnImage("wndStatisticsHighestWinText", "$250.00", "Numbers", 5));
  items.push_back(textOnImage("wndStatisticsAverageWinText", "$3.65", "Numbers", 5));
  Item balance = text("wndStatisticsBalance", "BALANCE", "MMFont", 0);
  // captionRect moves both edges left by 1 and the right edge by textGrow as well, so the caption
  // area starts 1 px further left and ends 2 px further right.
  balance.textDx = -1;
  balance.textGrow = 3;
  items.push_back(balance);
  items.push_back(text("wndStatisticsHighWin", "HIGHEST", "MMFont", 0));
  items.push_back(text("wndStatisticsAverageWin", "AVERAGE", "MMFont", 0));
  items.push_back(text("wndStatisticsSpins", "SPINS", "MMFont", 0));
  return items;
}

std::vector<Item> help() {
  std::vector<Item> items = {image("GameBackground")};
  Item title = textOnImage("wndHelpTitle", "HELP", "TitleFont", 5, -1);
  title.imageDy = 1;
  items.push_back(title);
  // First page: previous page and scroll up disabled.
  items.push_back(button("wndHelpScrollLeft", "wndHelpScrollLeftDisabled"));
  items.push_back(button("wndHelpScrollRight", ""));
  items.push_back(button("wndHelpScrollUp", "wndHelpScrollUpDisabled"));
  items.push_back(button("wndHelpScrollDown", ""));
  items.push_back(button("wndHelpBack", "", "BACK", "FontEmboss", 0));
  items.push_back(image("wndHelpBox"));
  return items;
}

// A message box over the main menu: box, text area, the set's buttons.
std::vector<Item> messageBox(const std::string& message, std::vector<std::pair<std::string, std::string>> buttons,
                             bool progress = false) {
  // The box is drawn over the full main menu.
  auto items = mainMenu();
  items.push_back(image("wndMessagebox"));
  Item body = text("wndMessagebox", message, "wndMessageBoxTextFont", 5);
  body.textDx = 20;
  body.textDy = 50;
  // With textDx 20, textDy 50, textGrow -40 and textGrowY -100, captionRect insets the text area
  // by 20 px left and right and by 50 px top and bottom.
  body.textGrow = -40;
  body.textGrowY = -100;
  items.push_back(body);
  for (auto& [entry, caption] : buttons) items.push_back(button(entry, "", caption, "wndMessageBoxButtonsFont", 0));
  // The progress variant adds the first frame of the red connection indicator.
  if (progress) items.push_back(image("wndConnectionProgressRed1"));
  return items;
}

}  // namespace

// Screen names are the identifiers of the previews. The splash items alone come from store 101,
// and the big-win screen is a fresh copy of the game screen with the win background and its
// particles on top.
std::vector<Screen> screens() {
  std::vector<Screen> result;
  result.push_back({"splash",
                    {[] {
                       Item item = image("wndSplash");
                       item.store = 101;
                       return item;
                     }(),
                     [] {
                       Item item = image("wndSplashProgressStreel");
                       item.store = 101;
                       return item;
                     }(),
                     [] {
                       Item item = image("wndSplashlogo");
                       item.store = 101;
                       return item;
                     }()}});
  result.push_back({"main-menu", mainMenu()});
  result.push_back({"game", game()});
  auto bigWin = game();
  bigWin.push_back(image("WinBackground"));
  bigWin.push_back(special(Kind::Particles, "WinBackground"));
  result.push_back({"game-big-win", bigWin});
  result.push_back({"options", options()});
  result.push_back({"statistics", statistics()});
  result.push_back({"help", help()});
  result.push_back({"message-box-0-yes-no",
                    messageBox("A game is in progress.\nAre you sure you want to exit?",
                               {{"wndMessageboxButtonYes", "YES"}, {"wndMessageboxButtonNo", "NO"}})});
  result.push_back({"message-box-1-ok", messageBox("The Casino grants you another credit equal to $500.",
                                                   {{"wndMessageboxButtonOK", "OK"}})});
  result.push_back({"message-box-2-retry-cancel",
                    messageBox("Connection not available.  Please try again.",
                               {{"wndMessageboxButtonRetry", "RETRY"}, {"wndMessageboxButtonRetryCancel", "CANCEL"}})});
  result.push_back({"message-box-3-ok", messageBox("No updates available on server.",
                                                   {{"wndMessageboxButtonYes", "OK"}})});
  result.push_back({"message-box-4-cancel-connecting",
                    messageBox("Connecting to Club Velmo\u2122", {{"wndMessageboxButtonCancel", "CANCEL"}}, true)});
  return result;
}

std::map<int, std::vector<std::string>> requiredNames() {
  std::map<int, std::vector<std::string>> names;
  names[101] = {"wndSplash", "wndSplashlogo", "wndSplashProgressStreel"};
  // Fixed entry names that stores 131 and 165 must hold, whatever the screens use.
  names[131] = {"-1", "0", "1", "2", "3", "4"};
  names[165] = {"0", "1", "2", "3", "4", "flash0", "flash1", "flash2"};
  auto& main = names[102];
  for (const GameFont& definition : kGameFonts) main.push_back(definition.name);
  const char* states[] = {"OneBet", "MaxBet", "StopSpin", "Spin"};
  // Each of the four buttons is required in all three looks: 12 names.
  for (const char* state : states)
    for (const char* look : {"", "Active", "Disable"})
      main.push_back(std::string("wndGameStandalone") + state + look);
  for (const char* arrow : {"CoinArrowLeft", "CoinArrowRight", "SpinArrowLeft", "SpinArrowRight"})
    for (const char* look : {"", "Active"}) main.push_back(std::string("wndGameStandalone") + arrow + look);
  for (int n = 1; n <= 3; ++n) main.push_back("wndGameStandaloneWinColumn" + std::to_string(n));
  for (int n = 1; n <= 6; ++n) main.push_back("wndConnectionProgressRed" + std::to_string(n));
  for (const char* direction : {"Left", "Right", "Up", "Down"})
    for (const char* look : {"", "Active", "Disabled"})
      main.push_back(std::string("wndHelpScroll") + direction + look);
  for (int n = 0; n <= 4; ++n) main.push_back("Sym" + std::to_string(n));
  for (const char* picture : {"wndHelpBetMax", "wndHelpBetOne", "wndHelpSpin", "wndHelpStopSpin", "wndHelpSpins",
                              "wndHelpWin", "wndHelpBet", "wndHelpCredit", "wndHelpCoin"})
    main.push_back(picture);
  main.insert(main.end(), {"wndMessageboxButtonYes", "wndMessageboxButtonNo", "wndMessageboxButtonOK",
                           "wndMessageboxButtonRetry", "wndMessageboxButtonRetryCancel",
                           "wndMessageboxButtonCancel", "wndOptionsSoundVolumeBackground", "wndOptionsSoundVolume",
                           "wndOptionsSoundCheckbox", "wndOptionsSoundCheckboxActive", "wndOptionsMusicDiskActive",
                           "wndOptionsMusicDiskM", "musControl0", "musControl1", "WinBackground"});
  // Each non-empty name among an item's entry, image, key and extra is required in that item's
  // store.
  for (const auto& screen : screens())
    for (const auto& item : screen.items) {
      auto& list = names[item.store];
      for (const std::string* name : {&item.entry, &item.image, &item.keyEntry, &item.extra})
        if (!name->empty()) list.push_back(*name);
    }
  // Sorting and removing duplicates makes each list sorted, with every name once, even when the
  // fixed lists and the screens name the same entry.
  for (auto& [id, list] : names) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return names;
}

// The rectangle is inclusive: a position x of 10 with a width of 30 gives left 10 and right 39.
// Returns false, leaving rect untouched, when the store id is unknown, the entry has no position
// or the size entry has no pixels.
bool itemRect(SkinSet& skins, const Item& item, RECT& rect) {
  PimSkinStore* store = skins.byId(item.store);
  if (!store) return false;
  POINT position{};
  int32_t width = 0, height = 0;
  const std::string& sizeEntry = item.kind == Kind::Slider ? item.image : item.entry;
  if (!store->getPosition(item.entry, position) || !store->getPixels(sizeEntry, width, height)) return false;
  if (item.kind == Kind::TableCell) {
    // Table cells are also shifted right by one extra pixel.
    position.x += (item.value % 3) * width + 1;
    position.y += (item.value / 3) * height;
  }
  rect = {position.x, position.y, position.x + width - 1, position.y + height - 1};
  return true;
}

// textDx and textDy move both edges, while textGrow and textGrowY move only the right and bottom
// edges.
RECT captionRect(const Item& item, const RECT& rect) {
  RECT caption = rect;
  if (item.kind == Kind::Button) {
    caption.left += item.marginLeft;
    caption.top += item.marginTop;
    caption.right -= item.marginRight;
    caption.bottom -= item.marginBottom;
  }
  caption.left += item.textDx;
  caption.top += item.textDy;
  caption.right += item.textDx + item.textGrow;
  caption.bottom += item.textDy + item.textGrowY;
  return caption;
}

// Returns an empty string when the caption fits, and otherwise a message naming the first problem
// found.
std::string captionProblem(const PimFont& font, const std::string& caption, const RECT& rect) {
  // The bitmap-font layout: words split at spaces; a word at least as wide
  // as the rectangle (line feeds not counted) is broken between characters,
  // which loses its line feeds; another word that does not fit behind the
  // pen starts a new line; a line feed inside a word starts a new line.
  const int32_t width = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
  // Line height is the height of the font's image, or 0 when the font has none.
  const int32_t lineHeight = font.image() ? font.image()->height() : 0;
  std::wstring text = plat::utf8ToWide(caption);
  // Empty or all-space captions always fit.
  if (text.find_first_not_of(L' ') == std::wstring::npos) return "";
  RECT space{};
  // Spaces advance the pen only if the font has both a rectangle and a glyph for them.
  const bool hasSpace = font.glyphRect(L' ', &space) && font.hasGlyph(L' ');
  const int32_t spaceWidth = hasSpace ? space.right - space.left : 0;
  int lines = 1;
  int32_t x = 0;
  size_t position = 0;
  while (position < text.size()) {
    if (text[position] == L' ') {
      ++position;
      continue;
    }
    size_t end = text.find(L' ', position);
    if (end == std::wstring::npos) end = text.size();
    std::wstring word = text.substr(position, end - position);
    size_t spaces = 0;
    while (end + spaces < text.size() && text[end + spaces] == L' ') ++spaces;
    position = end + spaces;

    int32_t wordWidth = 0;
    for (wchar_t character : word) {
      if (character == L'\n') continue;
      if (!font.hasGlyph(character)) return "no glyph for U+" + std::to_string(static_cast<uint32_t>(character));
      RECT glyph{};
      font.glyphRect(character, &glyph);
      wordWidth += glyph.right - glyph.left;
    }
    // A word as wide as the area or wider is reported, since the layout would break it between
    // characters. Line feeds are shown as '|' in the message.
    if (wordWidth >= width) {
      std::string narrow(word.begin(), word.end());
      for (auto& character : narrow)
        if (character == '\n') character = '|';
      return "'" + narrow + "' is " + std::to_string(wordWidth) + " px, not narrower than the " +
             std::to_string(width) + " px rectangle, so it is broken between characters";
    }
    // A word that is not at the start of a line wraps when it would reach the area's width.
    // Example: width 100, pen at 60, word of 40 px: 100 >= 100, so a new line starts.
    if (x > 0 && x + wordWidth >= width) {
      ++lines;
      x = 0;
    }
    for (wchar_t character : word) {
      // A line feed inside a word starts a new line and puts the pen back at 0.
      if (character == L'\n') {
        ++lines;
        x = 0;
        continue;
      }
      RECT glyph{};
      font.glyphRect(character, &glyph);
      x += glyph.right - glyph.left;
    }
    // Trailing spaces advance the pen only if they still fit. Otherwise the pen stays put, and the
    // next word's wrap check decides.
    if (hasSpace && x + static_cast<int32_t>(spaces) * spaceWidth < width) x += static_cast<int32_t>(spaces) * spaceWidth;
  }
  // The total height is compared with the area: e.g. 3 lines of 12 px need 36 px, which fails in a
  // 30 px area.
  if (lines * lineHeight > height)
    return std::to_string(lines) + " lines of " + std::to_string(lineHeight) + " px in " + std::to_string(height) +
           " px";
  return "";
}

}  // namespace preview
