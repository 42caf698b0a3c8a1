// The screens of the game described as data for previews and checks: every
// item names its skin entry (position, size, colour key), the picture shown,
// and the caption with its font, placement and caption rectangle as the
// screens lay them out. The same descriptions drive saltrun-preview's
// pictures and the tests that every name resolves and every caption fits.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/PimFontBuffer.h"
#include "graphics/PimSkinStore.h"
#include "platform/wintypes.h"

namespace preview {

// The four containers by resource id.
struct SkinSet {
  PimSkinStore splash;  // 101
  PimSkinStore main;    // 102
  PimSkinStore reels;   // 131
  PimSkinStore win;     // 165
  PimSkinStore* byId(int id);
};

// The game's bitmap fonts (game/GameFonts.h), built from container 102;
// fonts whose strip is missing are left out.
std::map<std::string, std::unique_ptr<PimFontBuffer>> buildFonts(PimSkinStore& main);

struct Item {
  enum class Kind {
    Image,        // the picture stretched over the entry's rectangle
    Button,       // picture plus caption inside the margins, composed, then keyed
    Text,         // caption only, in the entry's rectangle
    TextOnImage,  // the entry's picture at its own size, then the caption
    Slider,       // track (image) at the entry's position, thumb (extra) at `value` of 0..8
    TableCell,    // win-table cell `value` (0..26) laid out from the entry's size
    Reels,        // the three reel windows (container 131)
    Particles,    // big-win symbols and a flash (container 165)
  };
  Kind kind = Kind::Image;
  std::string entry;     // position and size
  std::string image;     // the picture shown; empty: the entry's own
  std::string keyEntry;  // whose colour key; empty: the entry's own
  std::string caption;   // UTF-8; "\n" breaks lines
  std::string font;
  UINT format = 0;
  int32_t marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
  // Caption rectangle moved and widened relative to the entry's.
  int32_t textDx = 0, textDy = 0, textGrow = 0, textGrowY = 0;
  // Drawing offset of the picture (e.g. a title moved down a pixel).
  int32_t imageDy = 0;
  int store = 102;
  std::string extra;  // slider thumb
  int32_t value = 0;
};

struct Screen {
  std::string name;  // file stem
  std::vector<Item> items;  // in drawing order (lower layers first)
};

std::vector<Screen> screens();

// Every name the game looks up in a container, by container id, beyond
// those the screens above use (fonts, reel and win pictures, help images,
// the connection lamps).
std::map<int, std::vector<std::string>> requiredNames();

// The item's rectangle on the screen (inclusive) and its caption rectangle;
// false when the entry is missing.
bool itemRect(SkinSet& skins, const Item& item, RECT& rect);
RECT captionRect(const Item& item, const RECT& rect);

// Empty when the caption lays out in `rect` as the bitmap-font text layout
// places it, without breaking a word between characters and with every line
// inside the rectangle's height; otherwise why not.
std::string captionProblem(const PimFont& font, const std::string& caption, const RECT& rect);

}  // namespace preview
