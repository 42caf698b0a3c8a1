// The copy family and the fills. Each operation is one row loop per format
// pair, rotation and operation, chosen once per call; the hot pairs have
// vectorised row kernels in PimRasterKernels.cpp.
#include "graphics/PimRaster.h"

#include <algorithm>
#include <cstring>

#include "graphics/PimFrameBuffer.h"
#include "graphics/PimRasterKernels.h"

namespace {

using pimraster::load16;
using pimraster::store16;

// An inclusive rectangle of destination pixels in 64-bit coordinates, so that the cuts made in
// planCopy cannot overflow; it is empty as soon as either pair of bounds crosses.
struct Span {
  int64_t x0, x1, y0, y1;
  bool empty() const { return x0 > x1 || y0 > y1; }
};

// Folds the rotation argument to one of four turns: 270 and -90 both become -90, and 180 and -180
// both become 180. Any other value, including 0, 360 or 45, becomes 0, so an unknown angle copies
// without turning.
int32_t normalizedRotation(int32_t rotation) {
  switch (rotation) {
    case 90:
      return 90;
    case 180:
    case -180:
      return 180;
    case -90:
    case 270:
      return -90;
    default:
      return 0;
  }
}

// Where a copy writes, and how the source is walked along a destination row.
struct CopyPlan {
  // The destination pixels left after planCopy's cuts; every one of them maps to a source pixel
  // inside the source bitmap.
  Span area;
  int32_t rotation;
  // Source column and row of destination pixel (x, y) are
  // u = uBase + uX * x + uY * y and v = vBase + vX * x + vY * y.
  int64_t uBase, uX, uY, vBase, vX, vY;
};

// Cuts the rectangle so that every destination pixel lies inside both
// bitmaps and maps to a source pixel inside the source.
bool planCopy(const PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
              const PimBitmap& source, int32_t srcX, int32_t srcY, int32_t rotation, CopyPlan* plan) {
  // The coordinates are widened before any sum, because terms such as r + sy or l - sx can leave
  // the 32-bit range.
  const int64_t l = left, t = top, r = right, b = bottom, sx = srcX, sy = srcY;
  const int64_t sw = source.width(), sh = source.height();
  plan->rotation = normalizedRotation(rotation);
  // The rectangle is first cut to the destination bitmap. Each case below then narrows it further,
  // so that both mapped source coordinates stay within 0..sw-1 and 0..sh-1.
  Span s{std::max<int64_t>(l, 0), std::min<int64_t>(r, destination.width() - 1), std::max<int64_t>(t, 0),
         std::min<int64_t>(b, destination.height() - 1)};
  auto limitX = [&](int64_t lo, int64_t hi) {
    s.x0 = std::max(s.x0, lo);
    s.x1 = std::min(s.x1, hi);
  };
  auto limitY = [&](int64_t lo, int64_t hi) {
    s.y0 = std::max(s.y0, lo);
    s.y1 = std::min(s.y1, hi);
  };
  switch (plan->rotation) {
    // For example, with l = -3, sx = 0 and a source 5 wide, limitX keeps x within -3..1. After the
    // cut to the destination at 0, only columns 0 and 1 are copied, and they read source columns 3
    // and 4.
    case 0:  // u = sx + x - l, v = sy + y - t
      *plan = {{}, 0, sx - l, 1, 0, sy - t, 0, 1};
      limitX(l - sx, l - sx + sw - 1);
      limitY(t - sy, t - sy + sh - 1);
      break;
    // Source pixel (sx, sy) lands at the destination's top-right corner, and moving right along a
    // destination row walks up a source column. Solving 0 <= u < sw for y and 0 <= v < sh for x
    // gives the two limits.
    case 90:  // u = sx + y - t, v = sy + r - x
      *plan = {{}, 90, sx - t, 0, 1, sy + r, -1, 0};
      limitY(t - sx, t - sx + sw - 1);
      limitX(r + sy - sh + 1, r + sy);
      break;
    // Source pixel (sx, sy) lands at the bottom-right corner, and both source axes run backwards.
    case 180:  // u = sx + r - x, v = sy + b - y
      *plan = {{}, 180, sx + r, -1, 0, sy + b, 0, -1};
      limitX(r + sx - sw + 1, r + sx);
      limitY(b + sy - sh + 1, b + sy);
      break;
    // Source pixel (sx, sy) lands at the bottom-left corner, and moving right along a destination
    // row walks down a source column.
    default:  // -90: u = sx + b - y, v = sy + x - l
      *plan = {{}, -90, sx + b, 0, -1, sy - l, 1, 0};
      limitY(b + sx - sw + 1, b + sx);
      limitX(l - sy, l - sy + sh - 1);
      break;
  }
  plan->area = s;
  return !s.empty();
}

// Visits every destination row of a plan with the row's first destination
// and source pixels and the source step between successive destination pixels.
template <typename RowFunction>
void forEachRow(PimBitmap& destination, PimBitmap& source, const CopyPlan& plan, RowFunction&& rowFunction) {
  const int64_t sourceBytes = source.bytesPerPixel();
  const int64_t destinationBytes = destination.bytesPerPixel();
  // The step is the byte distance between the sources of two neighbouring destination pixels. It
  // is bytesPerPixel when there is no turn, -stride at 90 (uX = 0, vX = -1) and +stride at -90.
  const int64_t step = plan.uX * sourceBytes + plan.vX * source.stride();
  const int count = static_cast<int>(plan.area.x1 - plan.area.x0 + 1);
  for (int64_t y = plan.area.y0; y <= plan.area.y1; ++y) {
    // The source position is recomputed from the plan at the start of each row rather than carried
    // over, so each row is placed exactly, whatever the rotation.
    const int64_t u = plan.uBase + plan.uX * plan.area.x0 + plan.uY * y;
    const int64_t v = plan.vBase + plan.vX * plan.area.x0 + plan.vY * y;
    uint8_t* d = destination.row(static_cast<int32_t>(y)) + plan.area.x0 * destinationBytes;
    const uint8_t* s = source.row(static_cast<int32_t>(v)) + u * sourceBytes;
    rowFunction(d, s, count, static_cast<ptrdiff_t>(step));
  }
}

// Pixel formats as types, so each format pair gets its own loop.
struct Rgb565 {
  // The pixel formats carry only a byte count; it selects the code paths at compile time.
  static constexpr int bytes = 2;
};
struct Bgr24 {
  static constexpr int bytes = 3;
};

struct Channels {
  uint32_t red, green, blue;
};

template <typename Format>
inline Channels readChannels(const uint8_t* p) {
  if constexpr (Format::bytes == 3) {
    // 24-bit pixels are stored blue, green, red in memory order.
    return {p[2], p[1], p[0]};
  } else {
    uint16_t value = load16(p);
    return {pimRed565(value), pimGreen565(value), pimBlue565(value)};
  }
}

template <typename Format>
inline void writeChannels(uint8_t* p, Channels c) {
  if constexpr (Format::bytes == 3) {
    p[0] = static_cast<uint8_t>(c.blue);
    p[1] = static_cast<uint8_t>(c.green);
    p[2] = static_cast<uint8_t>(c.red);
  } else {
    store16(p, pimPack565(c.red, c.green, c.blue));
  }
}

// The source pixel converted to the destination format, then stored.
template <typename Destination, typename Source>
inline void convertPixel(uint8_t* d, const uint8_t* s) {
  // When both formats are the same, the bytes are copied raw and no channel is decoded.
  if constexpr (Destination::bytes == Source::bytes) {
    std::memcpy(d, s, Destination::bytes);
  } else {
    writeChannels<Destination>(d, readChannels<Source>(s));
  }
}

template <typename Source>
struct KeyMatch {
  // The key is held in both forms: as three bytes for 24-bit sources and as the bitmap's native
  // 16-bit value for RGB565 sources. A pixel counts as a key only on an exact match.
  uint8_t blue, green, red;
  uint16_t native;
  explicit KeyMatch(const PimBitmap& source)
      : blue(static_cast<uint8_t>(GetBValue(source.colorKey()))),
        green(static_cast<uint8_t>(GetGValue(source.colorKey()))),
        red(static_cast<uint8_t>(GetRValue(source.colorKey()))),
        native(source.colorKeyNative()) {}
  bool operator()(const uint8_t* s) const {
    if constexpr (Source::bytes == 3) {
      return s[0] == blue && s[1] == green && s[2] == red;
    } else {
      return load16(s) == native;
    }
  }
};

// Logical operations combine the converted source with the destination: per
// byte on 24-bit destinations, per word on RGB565 ones.
template <uint32_t Operation>
inline uint32_t logical(uint32_t s, uint32_t d) {
  if constexpr (Operation == PIM_ROP_SOURCE) return s;
  if constexpr (Operation == PIM_ROP_NOT_SOURCE) return ~s;
  if constexpr (Operation == PIM_ROP_AND) return d & s;
  if constexpr (Operation == PIM_ROP_OR) return d | s;
  // (s | d) ^ d clears from the source every bit set in the destination, that is, s AND NOT d.
  if constexpr (Operation == PIM_ROP_SOURCE_AND_NOT_DEST) return (s | d) ^ d;
  if constexpr (Operation == PIM_ROP_XOR) return d ^ s;
  // An operation value with no case of its own acts like PIM_ROP_SOURCE.
  return s;
}

template <typename Destination, typename Source, uint32_t Operation>
inline void logicalPixel(uint8_t* d, const uint8_t* s) {
  if constexpr (Destination::bytes == 3) {
    Channels c = readChannels<Source>(s);
    // On 24-bit destinations each channel is combined separately and cut back to a byte, so NOT
    // SOURCE inverts each byte on its own.
    d[0] = static_cast<uint8_t>(logical<Operation>(c.blue, d[0]));
    d[1] = static_cast<uint8_t>(logical<Operation>(c.green, d[1]));
    d[2] = static_cast<uint8_t>(logical<Operation>(c.red, d[2]));
  } else {
    uint32_t source;
    if constexpr (Source::bytes == 2) {
      source = load16(s);
    } else {
      // A 24-bit source is first packed to RGB565, so the operation works on the same bit layout
      // as the destination word.
      source = pimPack565(s[2], s[1], s[0]);
    }
    store16(d, static_cast<uint16_t>(logical<Operation>(source, load16(d))));
  }
}

// Blend by weight out of Scale (128 for the 7-bit blend, 100 for percent).
// RGB565 destinations blend the source cut to 5/6/5 bits with the expanded
// destination; the result is packed again.
template <typename Destination, typename Source, uint32_t Scale>
inline void blendPixel(uint8_t* d, const uint8_t* s, uint32_t weight) {
  // For example, with Scale 128 and weight 64, a source blue of 200 over a destination blue of 100
  // gives (200*64 + 100*64) / 128 = 150.
  const uint32_t inverse = Scale - weight;
  Channels c = readChannels<Source>(s);
  if constexpr (Destination::bytes == 3) {
    d[0] = static_cast<uint8_t>((c.blue * weight + d[0] * inverse) / Scale);
    d[1] = static_cast<uint8_t>((c.green * weight + d[1] * inverse) / Scale);
    d[2] = static_cast<uint8_t>((c.red * weight + d[2] * inverse) / Scale);
  } else {
    Channels e = readChannels<Destination>(d);
    // The masks keep only the top 5, 6 and 5 bits of the source channels, so the source is cut to
    // the precision the destination can store before it is blended.
    writeChannels<Destination>(d, {((c.red & 0xF8) * weight + e.red * inverse) / Scale,
                                   ((c.green & 0xFC) * weight + e.green * inverse) / Scale,
                                   ((c.blue & 0xF8) * weight + e.blue * inverse) / Scale});
  }
}

// Clamps a channel sum to 0..255; both addPixel and pimAdjustColor use it.
inline uint32_t saturate(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); }

template <typename Destination, typename Source>
inline void addPixel(uint8_t* d, const uint8_t* s, int32_t addRed, int32_t addGreen, int32_t addBlue) {
  // The deltas are added to the source pixel, and the result replaces the destination pixel; the
  // destination's own value plays no part.
  Channels c = readChannels<Source>(s);
  writeChannels<Destination>(d, {saturate(static_cast<int32_t>(c.red) + addRed),
                                 saturate(static_cast<int32_t>(c.green) + addGreen),
                                 saturate(static_cast<int32_t>(c.blue) + addBlue)});
}

// Calls body<Destination, Source>() for the bitmaps' format pair.
template <template <typename, typename> class Body, typename... Arguments>
bool dispatchPair(const PimBitmap& destination, const PimBitmap& source, Arguments&&... arguments) {
  // Any bytesPerPixel other than 2, on either side, is handled as Bgr24. Each of the four pairs
  // gets its own instantiation of Body.
  if (destination.bytesPerPixel() == 2) {
    if (source.bytesPerPixel() == 2) return Body<Rgb565, Rgb565>::run(arguments...);
    return Body<Rgb565, Bgr24>::run(arguments...);
  }
  if (source.bytesPerPixel() == 2) return Body<Bgr24, Rgb565>::run(arguments...);
  return Body<Bgr24, Bgr24>::run(arguments...);
}

struct CopyArguments {
  PimBitmap& destination;
  PimBitmap& source;
  const CopyPlan& plan;
};

template <typename Destination, typename Source>
struct PlainCopy {
  static bool run(CopyArguments& a) {
    const bool straight = a.plan.rotation == 0;
    forEachRow(a.destination, a.source, a.plan, [&](uint8_t* d, const uint8_t* s, int count, ptrdiff_t step) {
      // Unturned rows first try the vectorised kernel. When copyRow returns false for this format
      // pair, the row falls through to the per-pixel loop. Turned rows always use that loop with
      // the plan's step.
      if (straight && pimraster::copyRow(Destination::bytes, Source::bytes, d, s, count)) return;
      for (int i = 0; i < count; ++i, d += Destination::bytes, s += step) convertPixel<Destination, Source>(d, s);
    });
    return true;
  }
};

template <typename Destination, typename Source>
struct KeyedCopy {
  static bool run(CopyArguments& a) {
    const KeyMatch<Source> isKey(a.source);
    const bool straight = a.plan.rotation == 0;
    forEachRow(a.destination, a.source, a.plan, [&](uint8_t* d, const uint8_t* s, int count, ptrdiff_t step) {
      // Pixels that equal the source key leave the destination untouched, in the kernel and in the
      // loop alike.
      if (straight &&
          pimraster::copyRowKeyed(Destination::bytes, Source::bytes, d, s, count, a.source.colorKey(),
                                  a.source.colorKeyNative()))
        return;
      for (int i = 0; i < count; ++i, d += Destination::bytes, s += step) {
        if (!isKey(s)) convertPixel<Destination, Source>(d, s);
      }
    });
    return true;
  }
};

struct RopArguments {
  PimBitmap& destination;
  PimBitmap& source;
  const CopyPlan& plan;
  uint32_t operation;
  // When set, key pixels are skipped. It also selects the percent blend for PIM_ROP_BLEND and is
  // the only case in which PIM_ROP_ADD is accepted. The three add values are used only by ADD.
  bool keyed;
  int32_t addRed, addGreen, addBlue;
};

template <typename Destination, typename Source, uint32_t Operation>
void logicalRows(RopArguments& a) {
  const KeyMatch<Source> isKey(a.source);
  forEachRow(a.destination, a.source, a.plan, [&](uint8_t* d, const uint8_t* s, int count, ptrdiff_t step) {
    for (int i = 0; i < count; ++i, d += Destination::bytes, s += step) {
      // Without a key every pixel is combined; with one, key pixels are skipped.
      if (!a.keyed || !isKey(s)) logicalPixel<Destination, Source, Operation>(d, s);
    }
  });
}

template <typename Destination, typename Source>
struct RopCopy {
  static bool run(RopArguments& a) {
    const KeyMatch<Source> isKey(a.source);
    // The runtime operation picks a compiled loop, so no per-pixel branch on the operation is
    // needed.
    switch (a.operation) {
      case PIM_ROP_SOURCE:
        logicalRows<Destination, Source, PIM_ROP_SOURCE>(a);
        return true;
      case PIM_ROP_NOT_SOURCE:
        logicalRows<Destination, Source, PIM_ROP_NOT_SOURCE>(a);
        return true;
      case PIM_ROP_AND:
        logicalRows<Destination, Source, PIM_ROP_AND>(a);
        return true;
      case PIM_ROP_OR:
        logicalRows<Destination, Source, PIM_ROP_OR>(a);
        return true;
      case PIM_ROP_SOURCE_AND_NOT_DEST:
        logicalRows<Destination, Source, PIM_ROP_SOURCE_AND_NOT_DEST>(a);
        return true;
      case PIM_ROP_XOR:
        logicalRows<Destination, Source, PIM_ROP_XOR>(a);
        return true;
      case PIM_ROP_BLEND:
        if (a.keyed) {
          // The keyed blend weighs the source by its opacity out of 100 and has no vectorised
          // kernel.
          const uint32_t percent = static_cast<uint32_t>(a.source.opacity());
          forEachRow(a.destination, a.source, a.plan, [&](uint8_t* d, const uint8_t* s, int count, ptrdiff_t step) {
            for (int i = 0; i < count; ++i, d += Destination::bytes, s += step) {
              if (!isKey(s)) blendPixel<Destination, Source, 100>(d, s, percent);
            }
          });
        } else {
          // The unkeyed blend rescales the opacity to a 128 scale for the kernel: 50 percent
          // becomes 50*128/100 = 64, and 100 becomes 128.
          const uint32_t weight = static_cast<uint32_t>(a.source.opacity()) * 128 / 100;
          const bool straight = a.plan.rotation == 0;
          forEachRow(a.destination, a.source, a.plan, [&](uint8_t* d, const uint8_t* s, int count, ptrdiff_t step) {
            if (straight && pimraster::blendRow(Destination::bytes, Source::bytes, d, s, count, weight)) return;
            for (int i = 0; i < count; ++i, d += Destination::bytes, s += step) {
              blendPixel<Destination, Source, 128>(d, s, weight);
            }
          });
        }
        return true;
      case PIM_ROP_ADD:
        // Without a key, ADD is refused.
        if (!a.keyed) return false;
        forEachRow(a.destination, a.source, a.plan, [&](uint8_t* d, const uint8_t* s, int count, ptrdiff_t step) {
          for (int i = 0; i < count; ++i, d += Destination::bytes, s += step) {
            if (!isKey(s)) addPixel<Destination, Source>(d, s, a.addRed, a.addGreen, a.addBlue);
          }
        });
        return true;
      default:
        // An operation this switch does not know makes the copy return false, with nothing drawn.
        return false;
    }
  }
};

// A rectangle cut to the bitmap; false when nothing is left.
bool cutToBitmap(const PimBitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom, Span* span) {
  *span = {std::max<int64_t>(left, 0), std::min<int64_t>(right, bitmap.width() - 1), std::max<int64_t>(top, 0),
           std::min<int64_t>(bottom, bitmap.height() - 1)};
  // Like planCopy, it cuts the rectangle in 64 bits, so extreme edges cannot overflow.
  return !span->empty();
}

template <typename PixelFunction>
void forEachPixel(PimBitmap& bitmap, const Span& span, PixelFunction&& pixelFunction) {
  const int bytes = bitmap.bytesPerPixel();
  for (int64_t y = span.y0; y <= span.y1; ++y) {
    // The row pointer is computed once per row, and the pixel callback then moves along that row
    // by bytesPerPixel.
    uint8_t* d = bitmap.row(static_cast<int32_t>(y)) + span.x0 * bytes;
    for (int64_t x = span.x0; x <= span.x1; ++x, d += bytes) pixelFunction(d);
  }
}

}  // namespace

bool pimCopy(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, PimBitmap& source,
             int32_t srcX, int32_t srcY, int32_t rotation) {
  // Both bitmaps are locked for the whole copy. When the lock fails, or either bitmap is not
  // drawable, the copy returns false before planning.
  PimFrameBufferLock lock(&destination, &source);
  if (!lock.ok() || !destination.drawable() || !source.drawable()) return false;
  CopyPlan plan;
  // False also when the plan leaves no pixel to copy.
  if (!planCopy(destination, left, top, right, bottom, source, srcX, srcY, rotation, &plan)) return false;
  // A turned copy from 24-bit into RGB565 takes its own path: the tiled kernel turns and packs in
  // a single pass, skipping the per-pixel dispatch.
  if (plan.rotation != 0 && destination.bytesPerPixel() == 2 && source.bytesPerPixel() == 3) {
    // The display path: turning and packing in one pass, in tiles.
    const int64_t step = plan.uX * 3 + plan.vX * source.stride();
    const int64_t u = plan.uBase + plan.uX * plan.area.x0 + plan.uY * plan.area.y0;
    const int64_t v = plan.vBase + plan.vX * plan.area.x0 + plan.vY * plan.area.y0;
    // rowStep is the source distance between two destination rows. At 90 (uY = 1, vY = 0) it is 3
    // bytes, one source pixel to the right.
    const int64_t rowStep = plan.uY * 3 + plan.vY * source.stride();
    pimraster::packTurned(destination.row(static_cast<int32_t>(plan.area.y0)) + plan.area.x0 * 2, destination.stride(),
                          source.row(static_cast<int32_t>(v)) + u * 3, static_cast<ptrdiff_t>(step),
                          static_cast<ptrdiff_t>(rowStep), static_cast<int>(plan.area.x1 - plan.area.x0 + 1),
                          static_cast<int>(plan.area.y1 - plan.area.y0 + 1));
    return true;
  }
  CopyArguments arguments{destination, source, plan};
  return dispatchPair<PlainCopy>(destination, source, arguments);
}

bool pimCopyKeyed(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  PimBitmap& source, int32_t srcX, int32_t srcY, int32_t rotation) {
  // A source without a color key is refused, because the copy has nothing to test its pixels
  // against.
  if (!source.hasColorKey()) return false;
  PimFrameBufferLock lock(&destination, &source);
  if (!lock.ok() || !destination.drawable() || !source.drawable()) return false;
  CopyPlan plan;
  if (!planCopy(destination, left, top, right, bottom, source, srcX, srcY, rotation, &plan)) return false;
  CopyArguments arguments{destination, source, plan};
  return dispatchPair<KeyedCopy>(destination, source, arguments);
}

bool pimCopyRop(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                PimBitmap& source, int32_t srcX, int32_t srcY, uint32_t operation, int32_t rotation) {
  // ADD is refused here, since RopCopy accepts it only when keyed; it must go through
  // pimCopyKeyedRop.
  if (operation == PIM_ROP_ADD) return false;
  PimFrameBufferLock lock(&destination, &source);
  if (!lock.ok() || !destination.drawable() || !source.drawable()) return false;
  CopyPlan plan;
  if (!planCopy(destination, left, top, right, bottom, source, srcX, srcY, rotation, &plan)) return false;
  RopArguments arguments{destination, source, plan, operation, false, 0, 0, 0};
  return dispatchPair<RopCopy>(destination, source, arguments);
}

bool pimCopyKeyedRop(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     PimBitmap& source, int32_t srcX, int32_t srcY, uint32_t operation, int32_t addRed,
                     int32_t addGreen, int32_t addBlue) {
  if (!source.hasColorKey()) return false;
  PimFrameBufferLock lock(&destination, &source);
  if (!lock.ok() || !destination.drawable() || !source.drawable()) return false;
  CopyPlan plan;
  // Keyed operations always copy without turning.
  if (!planCopy(destination, left, top, right, bottom, source, srcX, srcY, kPimRotateNone, &plan)) return false;
  RopArguments arguments{destination, source, plan, operation, true, addRed, addGreen, addBlue};
  return dispatchPair<RopCopy>(destination, source, arguments);
}

bool pimFill(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t red,
             uint8_t green, uint8_t blue) {
  PimFrameBufferLock lock(&destination);
  Span span;
  // False when the lock fails, the bitmap is not drawable, or the rectangle misses the bitmap
  // entirely.
  if (!lock.ok() || !destination.drawable() || !cutToBitmap(destination, left, top, right, bottom, &span)) return false;
  const int count = static_cast<int>(span.x1 - span.x0 + 1);
  const int bytes = destination.bytesPerPixel();
  for (int64_t y = span.y0; y <= span.y1; ++y) {
    // fillRow is handed the pixel size, so each format writes its own encoding of the color.
    pimraster::fillRow(bytes, destination.row(static_cast<int32_t>(y)) + span.x0 * bytes, count, red, green, blue);
  }
  return true;
}

bool pimFillBlend(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t red,
                  uint8_t green, uint8_t blue, int32_t percent) {
  PimFrameBufferLock lock(&destination);
  Span span;
  if (!lock.ok() || !destination.drawable() || !cutToBitmap(destination, left, top, right, bottom, &span)) return false;
  // The percent is clamped to 0..100, and the color's share is computed once for the whole fill.
  // For example, red 200 at 25 percent over a channel of 100 gives (5000 + 100*75) / 100 = 125.
  const uint32_t p = static_cast<uint32_t>(std::clamp(percent, 0, 100));
  const uint32_t q = 100 - p;
  const uint32_t r = red * p, g = green * p, b = blue * p;
  if (destination.bytesPerPixel() == 3) {
    forEachPixel(destination, span, [&](uint8_t* d) {
      d[0] = static_cast<uint8_t>((b + d[0] * q) / 100);
      d[1] = static_cast<uint8_t>((g + d[1] * q) / 100);
      d[2] = static_cast<uint8_t>((r + d[2] * q) / 100);
    });
  } else {
    // RGB565 pixels are expanded, blended and packed again.
    forEachPixel(destination, span, [&](uint8_t* d) {
      uint16_t value = load16(d);
      store16(d, pimPack565((r + pimRed565(value) * q) / 100, (g + pimGreen565(value) * q) / 100,
                            (b + pimBlue565(value) * q) / 100));
    });
  }
  return true;
}

bool pimAdjustColor(PimBitmap& destination, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t deltaRed, int32_t deltaGreen, int32_t deltaBlue) {
  PimFrameBufferLock lock(&destination);
  Span span;
  if (!lock.ok() || !destination.drawable() || !cutToBitmap(destination, left, top, right, bottom, &span)) return false;
  // Deltas beyond +-255 saturate every channel alike; clamping them first
  // keeps the sums inside int32.
  const int32_t dr = std::clamp(deltaRed, -256, 256);
  // Each channel gets its own delta; a negative delta darkens that channel.
  const int32_t dg = std::clamp(deltaGreen, -256, 256);
  const int32_t db = std::clamp(deltaBlue, -256, 256);
  if (destination.bytesPerPixel() == 3) {
    forEachPixel(destination, span, [&](uint8_t* d) {
      // The byte is promoted to int before the delta is added, so the sum can go below 0 or above
      // 255 until saturate clamps it.
      d[0] = static_cast<uint8_t>(saturate(d[0] + db));
      d[1] = static_cast<uint8_t>(saturate(d[1] + dg));
      d[2] = static_cast<uint8_t>(saturate(d[2] + dr));
    });
  } else {
    forEachPixel(destination, span, [&](uint8_t* d) {
      uint16_t value = load16(d);
      // RGB565 pixels are expanded to channels, shifted, saturated and packed again.
      store16(d, pimPack565(saturate(static_cast<int32_t>(pimRed565(value)) + dr),
                            saturate(static_cast<int32_t>(pimGreen565(value)) + dg),
                            saturate(static_cast<int32_t>(pimBlue565(value)) + db)));
    });
  }
  return true;
}
