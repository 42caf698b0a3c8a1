// The description of a frame buffer: the raw one the display driver reports
// and the display that the painter opens share this record.
#pragma once

#include <cstdint>

struct PimDisplayProperties {
  uint32_t width = 0;         // pixels
  uint32_t height = 0;        // pixels
  int32_t xPitch = 0;         // bytes between horizontally adjacent pixels
  int32_t yPitch = 0;         // bytes between vertically adjacent pixels
  uint32_t bitsPerPixel = 0;
  uint32_t format = 0;        // format flags of the display driver
};
