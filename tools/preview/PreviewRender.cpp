/*
 * Renders screen descriptions and contact sheets with the game's painter and saves bitmaps as PNG.
 * drawScreen builds a short-lived ScreenPainter that clears the canvas to black and then draws
 * each item in list order, so later items cover earlier ones. Each failed lookup, and each caption
 * that does not fit, appends a line prefixed with the screen name to the caller's problem list,
 * and drawing goes on. drawContactSheet first measures every entry of one container and packs the
 * cells into shelves. It then paints a checkerboard, the picture and two label lines per cell, and
 * appends one index line per entry. writePng scales a 24-bit bitmap by repeating pixels and hands
 * it to libpng.
 */
#include "tools/preview/PreviewRender.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/unicode.h"

namespace preview {

namespace {

using Kind = Item::Kind;
// Sentinel for "no colour key"; each key variable starts at it, so it stays when getColorKey does
// not fill the key in.
constexpr COLORREF kNoKey = 0xFFFFFFFF;
constexpr COLORREF kTransparentBackground = 0xFFFFFF;

// A small fixed-seed generator, so previews are the same on every run.
struct Random {
  uint32_t state = 12345;
  // One 32-bit linear congruential step; unsigned overflow wraps modulo 2^32, and the result keeps
  // bits 16 to 30, so next() yields 0 to 32767.
  uint32_t next() {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  }
};

// Rectangles are inclusive on both ends, so {0, 0, 9, 9} is 10 wide and 10 high.
int32_t widthOf(const RECT& rect) { return rect.right - rect.left + 1; }
int32_t heightOf(const RECT& rect) { return rect.bottom - rect.top + 1; }

// Holds references to the caller's skins, fonts, painter and problem list for one drawScreen call
// and owns none of them.
class ScreenPainter {
 public:
  ScreenPainter(SkinSet& skins, FontMap& fonts, PimPainter& painter, std::vector<std::string>& problems)
      : skins_(skins), fonts_(fonts), painter_(painter), problems_(problems) {}

  void draw(const Screen& screen) {
    // Clears the whole canvas to black, so any area no item covers comes out black instead of
    // keeping what the painter held before.
    painter_.fillRect(0, 0, painter_.width() - 1, painter_.height() - 1, RGB(0, 0, 0), RGB(0, 0, 0), 100);
    for (const auto& item : screen.items) drawItem(screen, item);
  }

 private:
  PimSkinStore& storeOf(const Item& item) { return *skins_.byId(item.store); }

  // A picture that is not drawable is reported but still returned, so the item is drawn with
  // whatever the store gave and the screen goes on.
  PimBitmap* picture(const Screen& screen, const Item& item, const std::string& name) {
    PimBitmap* bitmap = storeOf(item).getImage(name);
    if (!bitmap->drawable()) problem(screen, "missing picture '" + name + "'");
    return bitmap;
  }

  COLORREF keyOf(const Item& item) {
    COLORREF key = kNoKey;
    // The key comes from keyEntry when it is set, so an item can show one entry's picture with
    // another entry's transparency.
    storeOf(item).getColorKey(item.keyEntry.empty() ? item.entry : item.keyEntry, key);
    return key;
  }

  // Returns null after reporting when the font is missing, and caption() then skips the text.
  PimFont* font(const Screen& screen, const Item& item) {
    auto found = fonts_.find(item.font);
    if (found == fonts_.end()) {
      problem(screen, "missing font '" + item.font + "'");
      return nullptr;
    }
    return found->second.get();
  }

  void problem(const Screen& screen, const std::string& text) { problems_.push_back(screen.name + ": " + text); }

  // Empty captions draw nothing and need no font. A caption that fails captionProblem is still
  // drawn, so the overflow shows in the picture as well as in the problem list.
  void caption(const Screen& screen, const Item& item, PimPainter& target, const RECT& rect) {
    if (item.caption.empty()) return;
    PimFont* captionFont = font(screen, item);
    if (!captionFont) return;
    std::string why = captionProblem(*captionFont, item.caption, rect);
    if (!why.empty()) problem(screen, "caption of '" + item.entry + "': " + why);
    target.drawText(plat::utf8ToWide(item.caption), rect, item.format, captionFont, 100, kTransparentBackground);
  }

  void drawItem(const Screen& screen, const Item& item) {
    RECT rect{};
    // An item whose entry is missing is reported and skipped whole, because without its rectangle
    // there is nowhere to draw it.
    if (!itemRect(skins_, item, rect)) {
      problem(screen, "missing entry '" + item.entry + "' in container " + std::to_string(item.store));
      return;
    }
    const int32_t width = widthOf(rect), height = heightOf(rect);
    // An empty image falls back to the entry's own picture; Slider does not use this and reads
    // image and extra directly.
    const std::string& pictureName = item.image.empty() ? item.entry : item.image;
    switch (item.kind) {
      case Kind::Image:
        // Image and TextOnImage shift the picture down by imageDy; Button and Slider always draw
        // at the rectangle's top.
        painter_.drawImage(rect.left, rect.top + item.imageDy, width, height, picture(screen, item, pictureName), 0,
                           0, keyOf(item), 100, 0);
        break;
      case Kind::Button: {
        // Composed off screen first, so the key applies to picture and caption together.
        PimPainter composed(width, height);
        composed.drawImage(0, 0, width, height, picture(screen, item, pictureName), 0, 0, kNoKey, 100, 0);
        // The caption rectangle is taken from a rectangle at the origin because the caption goes
        // into the local painter, not onto the screen.
        RECT local = captionRect(item, {0, 0, width - 1, height - 1});
        caption(screen, item, composed, local);
        painter_.drawImage(rect.left, rect.top, width, height, &composed.canvas(), 0, 0, keyOf(item), 100, 0);
        break;
      }
      case Kind::TextOnImage:
        painter_.drawImage(rect.left, rect.top + item.imageDy, width, height, picture(screen, item, pictureName), 0,
                           0, keyOf(item), 100, 0);
        caption(screen, item, painter_, captionRect(item, rect));
        break;
      case Kind::Text:
      case Kind::TableCell:
        caption(screen, item, painter_, captionRect(item, rect));
        break;
      case Kind::Slider: {
        PimBitmap* thumb = picture(screen, item, item.extra);
        PimPainter composed(width, height);
        composed.drawImage(0, 0, width, height, picture(screen, item, item.image), 0, 0, kNoKey, 100, 0);
        // Thumb x runs from 0 to the track length in eighths: a 100-wide track with a 20-wide
        // thumb gives track 80, so value 4 puts the thumb at 4 * 80 / 8 = 40 and value 8 puts it
        // at 80, flush right.
        const int32_t track = width - thumb->width();
        composed.drawImage(item.value * track / 8, (height - thumb->height()) / 2, thumb->width(), thumb->height(),
                           thumb, 0, 0, keyOf(item), 100, 0);
        painter_.drawImage(rect.left, rect.top, width, height, &composed.canvas(), 0, 0, keyOf(item), 100, 0);
        break;
      }
      case Kind::Reels:
        drawReels(screen, rect, picture(screen, item, pictureName));
        break;
      case Kind::Particles:
        drawParticles(screen, rect);
        break;
    }
  }

  // Each reel rests with its stop a quarter of the window below the top
  // edge and the neighbours partly visible; the gradient then shades it.
  void drawReels(const Screen& screen, const RECT& window, PimBitmap* gradient) {
    static const char* faces[3][3] = {{"2", "4", "1"}, {"3", "0", "-1"}, {"1", "4", "2"}};
    const int32_t width = widthOf(window), height = heightOf(window);
    for (int reel = 0; reel < 3; ++reel) {
      // Each reel starts 67 pixels right of the previous one. The clip limits the faces to the
      // window's top and bottom, so the neighbours above and below the stop are cut off there.
      const int32_t left = window.left + 67 * reel;
      painter_.setClip({left, window.top, left + width - 1, window.bottom});
      for (int row = 0; row < 3; ++row) {
        PimBitmap* face = skins_.reels.getImage(faces[reel][row]);
        if (!face->drawable()) {
          problem(screen, std::string("missing reel picture '") + faces[reel][row] + "'");
          continue;
        }
        // Row 1 sits a quarter of the window below its top, and rows 0 and 2 sit one face height
        // above and below it. With height 80 and faces 40 high, the faces start at -20, 20 and 60
        // relative to the window's top.
        const int32_t top = window.top + height / 4 + (row - 1) * face->height();
        painter_.drawImage(left, top, face->width(), face->height(), face, 0, 0, kNoKey, 100, 0);
      }
      // The clip is reset before shading because the shade loop writes straight into canvas bytes,
      // and the next reel sets its own clip.
      painter_.resetClip();
      // Shading is skipped when the gradient is missing or smaller than the window, since the loop
      // reads width by height pixels of it.
      if (!gradient->drawable() || gradient->width() < width || gradient->height() < height) continue;
      PimBitmap& canvas = painter_.canvas();
      for (int32_t y = 0; y < height; ++y) {
        // Three bytes per pixel: the row pointer moves 3 * left bytes, and each byte is scaled by
        // the gradient byte at the same place. For example, 200 under a shade of 128 becomes 200 *
        // 128 / 255 = 100.
        uint8_t* target = canvas.row(window.top + y) + 3 * left;
        const uint8_t* shade = gradient->row(y);
        for (int32_t i = 0; i < width * 3; ++i) target[i] = static_cast<uint8_t>(target[i] * shade[i] / 255);
      }
    }
  }

  void drawParticles(const Screen& screen, const RECT& area) {
    // A fresh generator on each call, so every drawing of the screen places the particles the same
    // way.
    Random random;
    COLORREF key = kNoKey;
    // All symbols and flashes are drawn with the key of picture '0'. A failed lookup is reported
    // and drawing goes on.
    if (!skins_.win.getColorKey("0", key)) problem(screen, "missing big-win picture '0'");
    // half is the vertical middle of the area as a screen coordinate. Symbols start from 10 pixels
    // below the area's top within a band of half - 30 rows, and max(1, ...) keeps the modulus at
    // least 1.
    const int32_t half = (area.top + area.bottom) / 2;
    for (int particle = 0; particle < 16; ++particle) {
      std::string name = std::to_string(random.next() % 5);
      PimBitmap* symbol = skins_.win.getImage(name);
      int32_t x = area.left + 8 + static_cast<int32_t>(random.next() % 210);
      int32_t y = area.top + 10 + static_cast<int32_t>(random.next() % std::max(1, half - 30));
      painter_.drawImage(x, y, symbol->width(), symbol->height(), symbol, 0, 0, key, 100, 0);
    }
    for (int flash = 0; flash < 2; ++flash) {
      PimBitmap* picture = skins_.win.getImage("flash" + std::to_string(random.next() % 3));
      painter_.drawImage(area.left + static_cast<int32_t>(random.next() % 220),
                         35 + static_cast<int32_t>(random.next() % 80), picture->width(), picture->height(), picture,
                         0, 0, key, 100, 0);
    }
  }

  SkinSet& skins_;
  FontMap& fonts_;
  PimPainter& painter_;
  std::vector<std::string>& problems_;
};

// Six hex digits of the key as stored: 0x00F800 gives "key 00F800", and the sentinel gives "no
// key".
std::string keyText(COLORREF key) {
  if (key == kNoKey) return "no key";
  char text[32];
  std::snprintf(text, sizeof text, "key %06X", key);
  return text;
}

}  // namespace

void drawScreen(SkinSet& skins, FontMap& fonts, const Screen& screen, PimPainter& painter,
                std::vector<std::string>& problems) {
  // The painter object lives only for this call; the problems it found stay in the caller's list.
  ScreenPainter(skins, fonts, painter, problems).draw(screen);
}

std::unique_ptr<PimPainter> drawContactSheet(PimSkinStore& store, PimFont* labelFont, std::string& index) {
  constexpr int32_t kPadding = 8, kMinimumSheetWidth = 1280;
  // Without a font, or with a font that has no strip image, the label lines take no height.
  const int32_t lineHeight = labelFont && labelFont->image() ? labelFont->image()->height() : 0;
  struct Cell {
    std::string name;
    std::wstring lines[2];
    PimBitmap* image;
    int32_t x, y, width, height;
  };
  std::vector<Cell> cells;
  int32_t sheetWidth = kMinimumSheetWidth;
  int number = 0;
  // Entries whose bitmaps share one pixel buffer are marked in the index with the first name that
  // used that buffer.
  std::map<const uint8_t*, std::string> firstNameOfPixels;
  for (const auto& name : store.names()) {
    Cell cell{name, {}, store.getImage(name), 0, 0, 0, 0};
    POINT position{};
    COLORREF key = kNoKey;
    store.getPosition(name, position);
    store.getColorKey(name, key);
    std::string size = std::to_string(cell.image->width()) + "x" + std::to_string(cell.image->height());
    std::string place = "(" + std::to_string(position.x) + " " + std::to_string(position.y) + ")";
    cell.lines[0] = plat::utf8ToWide(std::to_string(++number) + ". " + name);
    cell.lines[1] = plat::utf8ToWide(size + " " + place + " " + keyText(key));
    int32_t labelWidth = 0;
    for (const auto& line : cell.lines) {
      int32_t lineWidth = 0;
      if (labelFont) labelFont->textWidth(line, &lineWidth);
      labelWidth = std::max(labelWidth, lineWidth + 2);
    }
    // A 40 x 30 picture with 12-pixel lines and a widest label of 100 gives a cell max(40, 100) +
    // 16 = 116 wide and 30 + 24 + 24 = 78 high.
    cell.width = std::max(cell.image->width(), labelWidth) + 2 * kPadding;
    cell.height = cell.image->height() + 2 * lineHeight + 3 * kPadding;
    // The sheet widens to the widest cell, so any cell fits on a shelf of its own.
    sheetWidth = std::max(sheetWidth, cell.width);
    // emplace keeps the first name for a buffer and reports false for each later entry that shares
    // it.
    auto shared = firstNameOfPixels.emplace(cell.image->pixels(), name);
    index += std::to_string(number) + "\t" + name + "\t" + size + "\t" + place + "\t" + keyText(key);
    if (!shared.second) index += "\tshares the picture of " + shared.first->second;
    index += "\n";
    cells.push_back(std::move(cell));
  }
  // Shelf packing in name order.
  int32_t x = 0, y = 0, shelf = 0;
  for (auto& cell : cells) {
    // A cell that would cross the right edge starts a new shelf, placed below the tallest cell of
    // the current one.
    if (x + cell.width > sheetWidth) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    cell.x = x;
    cell.y = y;
    x += cell.width;
    shelf = std::max(shelf, cell.height);
  }
  // max(1, ...) keeps an empty container from giving a sheet of zero height.
  const int32_t sheetHeight = std::max(1, y + shelf);
  auto sheet = std::make_unique<PimPainter>(sheetWidth, sheetHeight);
  sheet->fillRect(0, 0, sheetWidth - 1, sheetHeight - 1, RGB(40, 44, 52), RGB(40, 44, 52), 100);
  for (const auto& cell : cells) {
    const int32_t left = cell.x + kPadding, top = cell.y + kPadding;
    const int32_t width = cell.image->width(), height = cell.image->height();
    // A checkerboard shows through where the key makes the picture transparent.
    for (int32_t row = 0; row < height; row += 4)
      for (int32_t column = 0; column < width; column += 4) {
        // Alternates 4-pixel squares: when row / 4 + column / 4 is odd the square is light grey,
        // and when it is even it is darker grey.
        COLORREF shade = ((row / 4 + column / 4) % 2) ? RGB(200, 200, 200) : RGB(150, 150, 150);
        sheet->fillRect(left + column, top + row, std::min(3, width - column - 1), std::min(3, height - row - 1),
                        shade, shade, 100);
      }
    COLORREF key = kNoKey;
    // The key is looked up again because the cell does not keep it.
    store.getColorKey(cell.name, key);
    sheet->drawImage(left, top, width, height, cell.image, 0, 0, key, 100, 0);
    if (!labelFont) continue;
    for (int line = 0; line < 2; ++line) {
      // Label lines sit half a padding under the picture, one lineHeight apart, and may run to the
      // cell's right edge, wider than the picture.
      RECT rect{left, top + height + kPadding / 2 + line * lineHeight, cell.x + cell.width - 1,
                top + height + kPadding / 2 + (line + 1) * lineHeight - 1};
      sheet->drawText(cell.lines[line], rect, 32, labelFont, 100, kTransparentBackground);
    }
  }
  return sheet;
}

bool writePng(const PimBitmap& bitmap, const std::string& path, int scale) {
  // Only drawable 24-bit bitmaps with a scale of at least 1 are written; anything else returns
  // false before the file is opened.
  if (!bitmap.drawable() || bitmap.bytesPerPixel() != 3 || scale < 1) return false;
  const int32_t width = bitmap.width() * scale, height = bitmap.height() * scale;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    // Nearest-neighbour scaling: output pixel (x, y) reads source pixel (x / scale, y / scale), so
    // with scale 2 each pixel becomes a 2 x 2 block.
    const uint8_t* source = bitmap.row(y / scale);
    uint8_t* target = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = source + 3 * (x / scale);
      // Each pixel's bytes are reversed, so the bitmap's third byte becomes PNG red and its first
      // becomes blue.
      target[3 * x] = pixel[2];
      target[3 * x + 1] = pixel[1];
      target[3 * x + 2] = pixel[0];
    }
  }
  png_image image;
  // The simplified libpng API takes a zeroed structure with only version, size and format set; a
  // row stride of 0 means the rows are packed back to back.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace preview
