// Nearest-neighbour stretching for widgets whose picture differs in size from
// the widget: the painter's drawImage copies at the source's own size.
#pragma once

#include <cstdint>
#include <memory>

class PimBitmap;

// `image` itself when it already has the size (held is left empty), else a
// stretched 24-bit copy kept in `held`; null for an image without pixels.
PimBitmap* pimStretchedTo(PimBitmap* image, int32_t width, int32_t height, std::unique_ptr<PimBitmap>& held);
