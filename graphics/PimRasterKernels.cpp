// Row kernels. Built at -O3; plain loops the compiler vectorises, with
// hand-written vector versions where the compiler cannot see the shape.
#include "graphics/PimRasterKernels.h"

#include "graphics/PimBitmap.h"

namespace pimraster {

namespace {

void packRow(uint16_t* d, const uint8_t* s, int count) {
  for (int i = 0; i < count; ++i, s += 3) d[i] = pimPack565(s[2], s[1], s[0]);
}

void unpackRow(uint8_t* d, const uint8_t* s, int count) {
  for (int i = 0; i < count; ++i, d += 3, s += 2) {
    uint16_t value = load16(s);
    d[0] = static_cast<uint8_t>(pimBlue565(value));
    d[1] = static_cast<uint8_t>(pimGreen565(value));
    d[2] = static_cast<uint8_t>(pimRed565(value));
  }
}

}  // namespace

bool copyRow(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count) {
  if (destinationBytes == sourceBytes) {
    std::memmove(d, s, static_cast<size_t>(count) * static_cast<size_t>(sourceBytes));
  } else if (destinationBytes == 2) {
    uint16_t buffer[256];
    // Through a small buffer so the destination need not be 2-byte aligned.
    while (count > 0) {
      int chunk = count < 256 ? count : 256;
      packRow(buffer, s, chunk);
      std::memcpy(d, buffer, static_cast<size_t>(chunk) * 2);
      d += chunk * 2;
      s += chunk * 3;
      count -= chunk;
    }
  } else {
    unpackRow(d, s, count);
  }
  return true;
}

bool copyRowKeyed(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count, COLORREF key,
                  uint16_t) {
  if (destinationBytes != 3 || sourceBytes != 3) return false;
  const uint32_t keyBytes = ((key >> 16) & 0xFF) | (key & 0xFF00) | ((key & 0xFF) << 16);
  for (int i = 0; i < count; ++i, d += 3, s += 3) {
    uint32_t pixel = s[0] | (s[1] << 8) | (s[2] << 16);
    if (pixel != keyBytes) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return true;
}

bool blendRow(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count, uint32_t weight) {
  if (destinationBytes != 3 || sourceBytes != 3) return false;
  const uint16_t a = static_cast<uint16_t>(weight);
  const uint16_t b = static_cast<uint16_t>(128 - weight);
  const int bytes = count * 3;
  for (int i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>((s[i] * a + d[i] * b) >> 7);
  return true;
}

void fillRow(int bytes, uint8_t* d, int count, uint8_t red, uint8_t green, uint8_t blue) {
  if (bytes == 3) {
    for (int i = 0; i < count; ++i, d += 3) {
      d[0] = blue;
      d[1] = green;
      d[2] = red;
    }
  } else {
    const uint16_t value = pimPack565(red, green, blue);
    for (int i = 0; i < count; ++i, d += 2) store16(d, value);
  }
}

void packTurned(uint8_t* d, ptrdiff_t destinationStride, const uint8_t* s, ptrdiff_t step, ptrdiff_t rowStep,
                int count, int rows) {
  for (int j = 0; j < rows; ++j, d += destinationStride, s += rowStep) {
    const uint8_t* p = s;
    for (int i = 0; i < count; ++i, p += step) store16(d + i * 2, pimPack565(p[2], p[1], p[0]));
  }
}

void doubleRow(uint16_t* upper, uint16_t* lower, const uint16_t* s, int first, int count) {
  for (int c = first; c < first + count; ++c) upper[c] = s[c >> 1];
  std::memcpy(lower + first, upper + first, static_cast<size_t>(count) * 2);
}

}  // namespace pimraster
