/*
 * Shows a WindowProgress on the headless backend and reads pixels back from the frame to check
 * that the bar fills in step with the share done and that finish hides the window.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "installer/WindowProgress.h"
#include "platform/backend.h"
#include "platform/display.h"

namespace {

// Reads one 16-bit pixel using the display's pitches; it gives 0 when no frame is returned and
// always ends the draw it began.
uint16_t pixel(int x, int y) {
  auto display = plat::gxGetDisplayProperties();
  auto* frame = static_cast<const uint8_t*>(plat::gxBeginDraw());
  uint16_t value = 0;
  if (frame) std::memcpy(&value, frame + y * display.yPitch + x * display.xPitch, sizeof value);
  plat::gxEndDraw();
  return value;
}

TEST(WindowProgress, TheBarFillsWithTheShareDone) {
  ASSERT_TRUE(plat::selectBackend(plat::Backend::Headless));
  WindowProgress progress;
  ASSERT_TRUE(progress.shown());
  auto display = plat::gxGetDisplayProperties();
  int y = static_cast<int>(display.height) / 2;
  int quarter = static_cast<int>(display.width) / 4;
  int threeQuarters = 3 * quarter;
  // At 50 the quarter point is filled and the three-quarter point is not; at 100 the three-quarter
  // point takes the filled colour.
  progress.update(50, "Unpacking");
  uint16_t filled = pixel(quarter, y);
  uint16_t empty = pixel(threeQuarters, y);
  uint16_t background = pixel(0, 0);
  EXPECT_NE(filled, empty);
  EXPECT_NE(empty, background);
  progress.update(100, "Installed");
  EXPECT_EQ(pixel(threeQuarters, y), filled);
  progress.finish();
  EXPECT_FALSE(progress.shown());
}

}  // namespace
