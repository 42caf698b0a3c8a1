// The real window's picture on an X server, sent straight from a shared
// memory image. SDL's window surface does the same, but waits for a round
// trip to the server after every update, which costs more than the update
// itself; here an update is queued and the window thread goes on. The image
// may be written again while the server still reads an earlier update: that
// update then shows newer pixels early, and the update that follows every
// write sends them again, so the window always ends on the latest frame.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "platform/frame_surface.h"
#include "platform/wintypes.h"

struct SDL_Window;

namespace plat::detail {

class X11ShmSurface {
public:
  // Null when the window is not on an X server, the server is not on this
  // machine, or it offers no shared-memory images of 32-bit XRGB pixels.
  static std::unique_ptr<X11ShmSurface> create(SDL_Window* window);
  ~X11ShmSurface();
  X11ShmSurface(const X11ShmSurface&) = delete;
  X11ShmSurface& operator=(const X11ShmSurface&) = delete;

  // The image, made anew (and `fresh` set) when the window's size changed;
  // nothing when no image of that size can be had.
  std::optional<SurfaceView> image(int width, int height, bool* fresh);
  // Queues the image's `areas` (inclusive) for the window without waiting.
  void send(std::span<const RECT> areas);

  struct Resources;

private:
  explicit X11ShmSurface(std::unique_ptr<Resources> resources);
  std::unique_ptr<Resources> resources_;
};

}  // namespace plat::detail
