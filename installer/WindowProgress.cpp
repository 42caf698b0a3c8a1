/*
 * Shows installer progress on a full-screen drawing surface opened on a window of its own, painted
 * with 16-bit RGB565 pixels. The constructor registers a class, creates the window at the display
 * size and opens the display on it; if any step fails, shown() stays false and update draws
 * nothing. close, reached from finish and the destructor, clears its flags as it goes, so a second
 * call only pumps messages.
 */
#include "installer/WindowProgress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/display.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

constexpr const char* kClassName = "Saltrun Installer";
constexpr const char* kTitle = "Installing Saltrun";

// Keeps the top 5, 6 and 5 bits: for 0xf0, 0xb0, 0x30 that is 30 in bits 11-15, 44 in bits 5-10
// and 6 in bits 0-4.
constexpr uint16_t rgb565(unsigned red, unsigned green, unsigned blue) {
  return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}
constexpr uint16_t kBackground = rgb565(0x20, 0x24, 0x2c);
constexpr uint16_t kTrack = rgb565(0x50, 0x56, 0x60);
constexpr uint16_t kFill = rgb565(0xf0, 0xb0, 0x30);

LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return plat::defWindowProc(window, message, wParam, lParam);
}

// Clips to the display, with right and bottom exclusive, then writes each pixel at y * yPitch + x
// * xPitch, following the layout the display reports; memcpy needs no alignment.
void fill(uint8_t* frame, const plat::GxDisplayProperties& display, int left, int top, int right, int bottom,
          uint16_t colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, static_cast<int>(display.width));
  bottom = std::min(bottom, static_cast<int>(display.height));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      std::memcpy(frame + y * display.yPitch + x * display.xPitch, &colour, sizeof colour);
    }
  }
}

}  // namespace

WindowProgress::WindowProgress() {
  plat::WindowClass windowClass;
  windowClass.className = kClassName;
  windowClass.procedure = procedure;
  if (!plat::registerClass(windowClass)) return;
  auto display = plat::gxGetDisplayProperties();
  window_ = plat::createWindow(0, kClassName, kTitle, WS_VISIBLE, 0, 0, static_cast<int>(display.width),
                               static_cast<int>(display.height), nullptr, nullptr, nullptr);
  if (!window_) return;
  displayOpen_ = plat::gxOpenDisplay(window_, plat::GX_FULLSCREEN) != 0;
}

WindowProgress::~WindowProgress() { close(); }

void WindowProgress::close() {
  if (displayOpen_) plat::gxCloseDisplay();
  displayOpen_ = false;
  if (window_) plat::destroyWindow(window_);
  window_ = nullptr;
  plat::pumpPendingMessages();
}

void WindowProgress::update(int percent, const std::string& /*stage*/) {
  percent = std::clamp(percent, 0, 100);
  // percent_ starts at -1, so the first update on a shown window always paints.
  if (!shown() || percent == percent_) return;
  percent_ = percent;
  auto* frame = static_cast<uint8_t*>(plat::gxBeginDraw());
  if (!frame) return;
  auto display = plat::gxGetDisplayProperties();
  int width = static_cast<int>(display.width);
  int height = static_cast<int>(display.height);
  // On a 320x120 display: margin 32, bar height max(8, 10) = 10, top 55; at 50% the fill ends at
  // 32 + 256 * 50 / 100 = 160.
  int margin = width / 10;
  int barHeight = std::max(8, height / 12);
  int top = (height - barHeight) / 2;
  fill(frame, display, 0, 0, width, height, kBackground);
  fill(frame, display, margin, top, width - margin, top + barHeight, kTrack);
  fill(frame, display, margin, top, margin + (width - 2 * margin) * percent / 100, top + barHeight, kFill);
  plat::gxEndDraw();
  plat::pumpPendingMessages();
}

void WindowProgress::fail(const std::string& message) {
  plat::messageBox(window_, message, kTitle, MB_OK | MB_ICONERROR);
}

void WindowProgress::finish() { close(); }
