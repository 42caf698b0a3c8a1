// A painted font strip as the game gets it from a skin container: its pixels
// stored as RGB565 and expanded back to 24 bits.
#pragma once

#include <memory>

#include "graphics/PimBitmap.h"
#include "tools/fontstrip/StripRenderer.h"

namespace fontstrip {

std::unique_ptr<PimBitmap> throughRgb565(const StripImage& strip);

}  // namespace fontstrip
