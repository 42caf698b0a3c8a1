// Internal to the platform layer: the part of the frame buffer that one
// presentation changed, handed from the display to the backend's present so
// that only those pixels travel to the window.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wintypes.h"

namespace plat::detail {

// The whole frame, or a few rectangles inside it (inclusive on all sides,
// clipped to the frame). Rectangles beyond what it holds are merged into
// their bounding box: one larger update costs less than many small ones, and
// no changed pixel is ever left out.
class FrameDamage {
public:
  static constexpr size_t kMaxRects = 8;

  FrameDamage() = default;
  FrameDamage(int frameWidth, int frameHeight) : width_(frameWidth), height_(frameHeight) {}

  // Everything changed, or the changes are not known.
  static FrameDamage whole(int frameWidth, int frameHeight) {
    FrameDamage damage(frameWidth, frameHeight);
    damage.addWhole();
    return damage;
  }

  void addWhole() {
    whole_ = true;
    count_ = 0;
  }

  // Adds `area` cut to the frame; nothing when it lies outside or is empty.
  void add(const RECT& area) {
    if (whole_) return;
    const RECT cut{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, width_ - 1),
                   std::min<LONG>(area.bottom, height_ - 1)};
    if (cut.left > cut.right || cut.top > cut.bottom) return;
    if (cut.left == 0 && cut.top == 0 && cut.right == width_ - 1 && cut.bottom == height_ - 1) {
      addWhole();
      return;
    }
    for (size_t i = 0; i < count_; ++i) {
      if (contains(rects_[i], cut)) return;
    }
    if (count_ == kMaxRects) {
      RECT box = cut;
      for (size_t i = 0; i < count_; ++i) box = boundingBox(box, rects_[i]);
      count_ = 0;
      add(box);
      return;
    }
    rects_[count_++] = cut;
  }

  void clear() {
    whole_ = false;
    count_ = 0;
  }

  bool isWhole() const { return whole_; }
  bool empty() const { return !whole_ && count_ == 0; }
  // The rectangles; empty when the whole frame changed.
  std::span<const RECT> rects() const { return {rects_.data(), count_}; }
  int frameWidth() const { return width_; }
  int frameHeight() const { return height_; }

private:
  static bool contains(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
  }
  static RECT boundingBox(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  }

  int width_ = 0;
  int height_ = 0;
  bool whole_ = false;
  size_t count_ = 0;
  std::array<RECT, kMaxRects> rects_{};
};

}  // namespace plat::detail
