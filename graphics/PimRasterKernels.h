// Row kernels behind the raster primitives (internal to the graphics
// library). Each works on one row of `count` pixels between bitmaps whose
// rows were already cut to both bitmaps; kernels that answer false leave the
// row to the caller's generic loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/wintypes.h"

namespace pimraster {

inline uint16_t load16(const uint8_t* p) {
  uint16_t value;
  std::memcpy(&value, p, 2);
  return value;
}
inline void store16(uint8_t* p, uint16_t value) { std::memcpy(p, &value, 2); }

// Chooses the row kernels: 0 plain C++, 1 AVX2, 2 AVX-512 (BW, VL, VBMI); -1 the best
// this processor has. A level the processor lacks falls back to the best it
// has. Returns the level in use. For tests and benchmarks: the choice is
// process-wide and not synchronised.
int selectKernels(int level);
int kernelLevel();

// Plain copy without turning, any format pair.
bool copyRow(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count);
// Keyed copy without turning; handles the 24-bit to 24-bit pair.
bool copyRowKeyed(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count, COLORREF key,
                  uint16_t keyNative);
// 7-bit blend without turning; handles the 24-bit to 24-bit pair.
bool blendRow(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count, uint32_t weight);
void fillRow(int bytes, uint8_t* d, int count, uint8_t red, uint8_t green, uint8_t blue);

// 24-bit to RGB565 with turning: `rows` destination rows of `count` pixels,
// `destinationStride` apart; destination pixel (i, j) reads the source pixel at
// s + i * step + j * rowStep (byte offsets).
void packTurned(uint8_t* d, ptrdiff_t destinationStride, const uint8_t* s, ptrdiff_t step, ptrdiff_t rowStep,
                int count, int rows);

// RGB565 pixel doubling of one source row into two destination rows:
// destination column c (from `first`, `count` columns) takes source column c / 2.
void doubleRow(uint16_t* upper, uint16_t* lower, const uint16_t* s, int first, int count);

}  // namespace pimraster
