// The game display's frame buffer, shared by both backends: an RGB565 buffer
// of the physical display size, handed to the backend at each presentation.
#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/backdrop.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/frame_damage.h"
#include "platform/window_internal.h"

namespace plat {
namespace detail {
namespace {

constexpr int kDefaultDisplayWidth = 480;
constexpr int kDefaultDisplayHeight = 640;
constexpr int kMaximumDisplaySide = 8192;

ScreenGeometry readGeometry() {
  int width = kDefaultDisplayWidth;
  int height = kDefaultDisplayHeight;
  if (const char* text = std::getenv("SALTRUN_DISPLAY"); text && *text) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) == 2 && w >= 16 && h >= 16 && w <= kMaximumDisplaySide &&
        h <= kMaximumDisplaySide) {
      width = w;
      height = h;
    } else {
      std::fprintf(stderr, "saltrun: SALTRUN_DISPLAY=\"%s\" is not WIDTHxHEIGHT (16 to %d each); using %dx%d\n", text,
                   kMaximumDisplaySide, width, height);
    }
  }
  // The design's 240 x 320 panel, turned to the display's orientation.
  bool landscape = width > height;
  return ScreenGeometry{width, height, landscape ? 320 : 240, landscape ? 240 : 320};
}

struct DisplayState {
  std::vector<uint16_t> pixels;
  bool open = false;
  bool suspended = false;
  std::atomic<uint64_t> presentations{0};
  // What the open draw named as changed, and how many times it was begun
  // since the last end: only a draw begun once can vouch for its writes.
  FrameDamage changed;
  int drawsBegun = 0;
};

// The whole frame to the window, whatever the open draw named.
void presentWhole(DisplayState& state) {
  const ScreenGeometry& geometry = screenGeometry();
  nativeWindow().present(state.pixels.data(),
                         FrameDamage::whole(geometry.displayWidth, geometry.displayHeight));
}

DisplayState& display() {
  static DisplayState state;
  return state;
}

}  // namespace

const uint16_t* openFramePixels() {
  DisplayState& state = display();
  return state.open ? state.pixels.data() : nullptr;
}

const ScreenGeometry& screenGeometry() {
  static const ScreenGeometry geometry = readGeometry();
  return geometry;
}

NativeWindow& nativeWindow() {
  static NativeWindow* window = uiBackend().makeWindow();
  return *window;
}

}  // namespace detail

const UiBackend& uiBackend() { return detail::backendTable<UiBackend>(detail::kRealUi, detail::kHeadlessUi); }

bool getRawFrameBuffer(RawFrameBufferInfo* info) {
  if (info == nullptr) {
    return false;
  }
  // The shape is known from start-up on, before the display is open; the
  // memory is ours, not the screen's, so no frame pointer is handed out and
  // every presentation passes through endDraw.
  const detail::ScreenGeometry& geometry = detail::screenGeometry();
  *info = RawFrameBufferInfo{static_cast<WORD>(kfDirect565), 16, nullptr, 2, geometry.displayWidth * 2,
                             geometry.displayWidth, geometry.displayHeight};
  return true;
}

GxDisplayProperties gxGetDisplayProperties() {
  const detail::ScreenGeometry& geometry = detail::screenGeometry();
  return GxDisplayProperties{static_cast<DWORD>(geometry.displayWidth), static_cast<DWORD>(geometry.displayHeight), 2,
                             geometry.displayWidth * 2, 16, kfDirect565};
}

int gxOpenDisplay(HWND window, DWORD) {
  detail::DisplayState& state = detail::display();
  if (state.open) {
    return 1;
  }
  const detail::ScreenGeometry& geometry = detail::screenGeometry();
  if (!detail::nativeWindow().openDisplay(window, geometry)) {
    return 0;
  }
  state.pixels.assign(static_cast<size_t>(geometry.displayWidth) * geometry.displayHeight, 0);
  state.open = true;
  state.suspended = false;
  state.changed = detail::FrameDamage(geometry.displayWidth, geometry.displayHeight);
  state.drawsBegun = 0;
  return 1;
}

int gxCloseDisplay() {
  detail::DisplayState& state = detail::display();
  if (!state.open) {
    return 0;
  }
  detail::nativeWindow().closeDisplay();
  state.open = false;
  state.pixels.clear();
  state.pixels.shrink_to_fit();
  return 1;
}

void* gxBeginDraw() {
  detail::DisplayState& state = detail::display();
  if (!state.open) {
    return nullptr;
  }
  ++state.drawsBegun;
  return state.pixels.data();
}

void markFrameChanged(const RECT& area) {
  detail::DisplayState& state = detail::display();
  if (state.open && state.drawsBegun > 0) {
    state.changed.add(area);
  }
}

int gxEndDraw() {
  detail::DisplayState& state = detail::display();
  if (!state.open) {
    return 0;
  }
  if (state.changed.empty() || state.drawsBegun != 1) {
    state.changed.addWhole();
  }
  if (!state.suspended) {
    detail::nativeWindow().present(state.pixels.data(), state.changed);
    state.presentations.fetch_add(1, std::memory_order_relaxed);
  }
  state.changed.clear();
  state.drawsBegun = 0;
  return 1;
}

int gxSuspend() {
  detail::display().suspended = true;
  return 1;
}

int gxResume() {
  detail::DisplayState& state = detail::display();
  state.suspended = false;
  if (state.open) {
    // Whatever was drawn while suspended was never shown.
    detail::presentWhole(state);
  }
  return 1;
}

int gxSetViewport(DWORD, DWORD, DWORD, DWORD) { return 1; }
int gxOpenInput() { return 1; }
int gxCloseInput() { return 1; }

uint64_t presentationCount() { return detail::display().presentations.load(std::memory_order_relaxed); }

namespace {
std::mutex backdropLock;
detail::Backdrop backdrop;
std::atomic<uint64_t> backdropVersion{0};
}  // namespace

void setFrameBackdrop(const uint16_t* pixels, int width, int height) {
  std::lock_guard<std::mutex> hold(backdropLock);
  if (!pixels || width <= 0 || height <= 0) {
    backdrop.pixels.clear();
    backdrop.width = backdrop.height = 0;
  } else {
    backdrop.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    backdrop.width = width;
    backdrop.height = height;
  }
  backdrop.version = ++backdropVersion;
}

detail::Backdrop detail::frameBackdrop() {
  std::lock_guard<std::mutex> hold(backdropLock);
  return backdrop;
}

uint64_t detail::frameBackdropVersion() { return backdropVersion.load(); }

}  // namespace plat
