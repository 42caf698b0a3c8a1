// Drawing the screen descriptions and contact sheets with the game's own
// painter, and writing the results as PNG.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/PimPainter.h"
#include "tools/preview/PreviewLayout.h"

namespace preview {

using FontMap = std::map<std::string, std::unique_ptr<PimFontBuffer>>;

// Draws the screen into the painter (240 x 320); names that are missing and
// captions that do not fit are added to `problems`.
void drawScreen(SkinSet& skins, FontMap& fonts, const Screen& screen, PimPainter& painter,
                std::vector<std::string>& problems);

// Every entry of a container in name order, each over a checkerboard where
// its colour key makes it transparent, labelled with its name, size,
// position and key (drawn with `labelFont` when there is one). The returned
// painter holds the sheet; `index` gets one numbered line per entry.
std::unique_ptr<PimPainter> drawContactSheet(PimSkinStore& store, PimFont* labelFont, std::string& index);

// Writes the bitmap (24-bit) as an RGB PNG, each pixel `scale` x `scale`.
bool writePng(const PimBitmap& bitmap, const std::string& path, int scale);

}  // namespace preview
