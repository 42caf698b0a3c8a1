// The two RGB565 scalers that bring the back buffer to a display of another
// resolution: pixel doubling and bilinear scaling in 10-bit fixed point.
#if defined(__x86_64__)
#define SALTRUN_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <vector>

#include "graphics/PimFrameBuffer.h"
#include "graphics/PimRaster.h"
#include "graphics/PimRasterKernels.h"

namespace {

// The fraction raised for smoothing: u^(n+1) / 1024^n, exact (exponents above
// 11 act as 11, where the result no longer fits 128 bits otherwise).
uint32_t smoothed(uint32_t u, int32_t exponent) {
  if (exponent <= 0) return u;
  const int32_t n = std::min(exponent, 11);
  unsigned __int128 power = u;
  for (int32_t i = 0; i < n; ++i) power *= u;
  return static_cast<uint32_t>(power >> (10 * n));
}

// An RGB565 pixel spread into three 21-bit fields of 8-bit channels, so the
// four weighted neighbours add up in one 64-bit sum without carries between
// channels (255 * 1024 < 2^21).
inline uint64_t spread(uint16_t p) {
  return static_cast<uint64_t>(pimRed565(p)) | (static_cast<uint64_t>(pimGreen565(p)) << 21) |
         (static_cast<uint64_t>(pimBlue565(p)) << 42);
}

inline uint16_t gather(uint64_t sum) {
  const uint32_t red = static_cast<uint32_t>((sum & 0x1FFFFF) >> 10);
  const uint32_t green = static_cast<uint32_t>(((sum >> 21) & 0x1FFFFF) >> 10);
  const uint32_t blue = static_cast<uint32_t>((sum >> 42) >> 10);
  return pimPack565(red, green, blue);
}

// Per-column data of the vector path, in blocks of 32 destination columns:
// the block's first source column, each column's offset from it (for the
// pixel and its right neighbour) and its weight factors in 16-bit form.
struct ColumnBlocks {
  std::vector<int32_t> base;    // per block
  std::vector<uint8_t> usable;  // per block: all offsets fit a 64-pixel window
  std::vector<uint16_t> offset, offsetRight, u6, inverseU5, u1;  // per column, padded to whole blocks
};

#if SALTRUN_X86
// The weights in 16-bit lanes: with U6 = u << 6, NU5 = (1024 - u) << 5 and
// U1 = u << 1, the high halves of U6 * v, NU5 * 2v and U1 * ((1024 - v) << 5)
// are exactly u*v/1024, (1024-u)*v/1024 and (1024-v)*u/1024. Channels are
// weighed in their 5/6-bit units, whose weighted sums stay below 65536, and
// floor(sum / 1024) equals what packing the 8-bit result keeps.
__attribute__((target("avx512f,avx512bw"))) inline __m512i weigh(__m512i c00, __m512i c10, __m512i c01,
                                                                  __m512i c11, __m512i w00, __m512i w10,
                                                                  __m512i w01, __m512i w11) {
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(c00, w00), _mm512_mullo_epi16(c10, w10)),
                                            _mm512_add_epi16(_mm512_mullo_epi16(c01, w01), _mm512_mullo_epi16(c11, w11))),
                           10);
}

__attribute__((target("avx512f,avx512bw"))) void bilinearRowAvx512(uint16_t* d, const uint16_t* upper,
                                                                     const uint16_t* lower, int sourceWidth,
                                                                     const ColumnBlocks& blocks, int columns,
                                                                     uint32_t v) {
  const __m512i vWeight = _mm512_set1_epi16(static_cast<short>(v << 1));
  const __m512i vU = _mm512_set1_epi16(static_cast<short>(v));
  const __m512i inverseV = _mm512_set1_epi16(static_cast<short>((1024 - v) << 5));
  const __m512i one = _mm512_set1_epi16(1024);
  const __m512i low5 = _mm512_set1_epi16(0x1F);
  const __m512i low6 = _mm512_set1_epi16(0x3F);
  for (int block = 0, i0 = 0; i0 < columns; ++block, i0 += 32) {
    const int count = std::min(32, columns - i0);
    const __mmask32 store = count == 32 ? ~__mmask32{0} : (__mmask32{1} << count) - 1;
    const int32_t base = blocks.base[static_cast<size_t>(block)];
    // The 64-pixel window from base, without reading past the row.
    const int available = sourceWidth - base;
    const __mmask32 first = available >= 32 ? ~__mmask32{0} : (__mmask32{1} << available) - 1;
    const __mmask32 second =
        available >= 64 ? ~__mmask32{0} : (available <= 32 ? 0 : (__mmask32{1} << (available - 32)) - 1);
    const __m512i up0 = _mm512_maskz_loadu_epi16(first, upper + base);
    const __m512i up1 = _mm512_maskz_loadu_epi16(second, upper + base + 32);
    const __m512i lo0 = _mm512_maskz_loadu_epi16(first, lower + base);
    const __m512i lo1 = _mm512_maskz_loadu_epi16(second, lower + base + 32);
    const __m512i left = _mm512_loadu_si512(blocks.offset.data() + i0);
    const __m512i right = _mm512_loadu_si512(blocks.offsetRight.data() + i0);
    const __m512i p00 = _mm512_permutex2var_epi16(up0, left, up1);
    const __m512i p10 = _mm512_permutex2var_epi16(up0, right, up1);
    const __m512i p01 = _mm512_permutex2var_epi16(lo0, left, lo1);
    const __m512i p11 = _mm512_permutex2var_epi16(lo0, right, lo1);

    const __m512i w11 = _mm512_mulhi_epu16(_mm512_loadu_si512(blocks.u6.data() + i0), vU);
    const __m512i w01 = _mm512_mulhi_epu16(_mm512_loadu_si512(blocks.inverseU5.data() + i0), vWeight);
    const __m512i w10 = _mm512_mulhi_epu16(_mm512_loadu_si512(blocks.u1.data() + i0), inverseV);
    const __m512i w00 = _mm512_sub_epi16(_mm512_sub_epi16(_mm512_sub_epi16(one, w11), w01), w10);

    const __m512i red = weigh(_mm512_srli_epi16(p00, 11), _mm512_srli_epi16(p10, 11), _mm512_srli_epi16(p01, 11),
                              _mm512_srli_epi16(p11, 11), w00, w10, w01, w11);
    const __m512i green = weigh(_mm512_and_si512(_mm512_srli_epi16(p00, 5), low6),
                                _mm512_and_si512(_mm512_srli_epi16(p10, 5), low6),
                                _mm512_and_si512(_mm512_srli_epi16(p01, 5), low6),
                                _mm512_and_si512(_mm512_srli_epi16(p11, 5), low6), w00, w10, w01, w11);
    const __m512i blue = weigh(_mm512_and_si512(p00, low5), _mm512_and_si512(p10, low5), _mm512_and_si512(p01, low5),
                               _mm512_and_si512(p11, low5), w00, w10, w01, w11);
    const __m512i out =
        _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi16(red, 11), _mm512_slli_epi16(green, 5)), blue);
    _mm512_mask_storeu_epi16(d + i0, store, out);
  }
}

// The same weighing in 16 lanes. AVX2 has no permute of 16-bit lanes across
// the register, so each source row is first expanded into the left and right
// neighbours of every destination column (once per source row, reused by the
// destination rows that read it); the row itself is then pure vertical work.
__attribute__((target("avx2"))) inline __m256i weigh16(__m256i c00, __m256i c10, __m256i c01, __m256i c11,
                                                        __m256i w00, __m256i w10, __m256i w01, __m256i w11) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c00, w00), _mm256_mullo_epi16(c10, w10)),
                                            _mm256_add_epi16(_mm256_mullo_epi16(c01, w01), _mm256_mullo_epi16(c11, w11))),
                           10);
}

__attribute__((target("avx2"))) inline __m256i load(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void bilinearRowAvx2(uint16_t* d, const uint16_t* const upper[2],
                                                      const uint16_t* const lower[2], const ColumnBlocks& blocks,
                                                      int columns, uint32_t v) {
  const __m256i vWeight = _mm256_set1_epi16(static_cast<short>(v << 1));
  const __m256i vU = _mm256_set1_epi16(static_cast<short>(v));
  const __m256i inverseV = _mm256_set1_epi16(static_cast<short>((1024 - v) << 5));
  const __m256i one = _mm256_set1_epi16(1024);
  const __m256i low5 = _mm256_set1_epi16(0x1F);
  const __m256i low6 = _mm256_set1_epi16(0x3F);
  for (int i0 = 0; i0 < columns; i0 += 16) {
    const __m256i p00 = load(upper[0] + i0), p10 = load(upper[1] + i0);
    const __m256i p01 = load(lower[0] + i0), p11 = load(lower[1] + i0);
    const __m256i w11 = _mm256_mulhi_epu16(load(blocks.u6.data() + i0), vU);
    const __m256i w01 = _mm256_mulhi_epu16(load(blocks.inverseU5.data() + i0), vWeight);
    const __m256i w10 = _mm256_mulhi_epu16(load(blocks.u1.data() + i0), inverseV);
    const __m256i w00 = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_sub_epi16(one, w11), w01), w10);
    const __m256i red = weigh16(_mm256_srli_epi16(p00, 11), _mm256_srli_epi16(p10, 11), _mm256_srli_epi16(p01, 11),
                                _mm256_srli_epi16(p11, 11), w00, w10, w01, w11);
    const __m256i green = weigh16(_mm256_and_si256(_mm256_srli_epi16(p00, 5), low6),
                                  _mm256_and_si256(_mm256_srli_epi16(p10, 5), low6),
                                  _mm256_and_si256(_mm256_srli_epi16(p01, 5), low6),
                                  _mm256_and_si256(_mm256_srli_epi16(p11, 5), low6), w00, w10, w01, w11);
    const __m256i blue = weigh16(_mm256_and_si256(p00, low5), _mm256_and_si256(p10, low5),
                                 _mm256_and_si256(p01, low5), _mm256_and_si256(p11, low5), w00, w10, w01, w11);
    const __m256i out =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(red, 11), _mm256_slli_epi16(green, 5)), blue);
    if (columns - i0 >= 16) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i0), out);
    } else {
      alignas(32) uint16_t tail[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(tail), out);
      std::copy_n(tail, columns - i0, d + i0);
    }
  }
}
#endif  // SALTRUN_X86

}  // namespace

bool pimScaleDouble(PimBitmap& destination, PimBitmap& source, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) {
  PimFrameBufferLock lock(&destination, &source);
  if (!lock.ok() || !destination.drawable() || !source.drawable()) return false;
  if (destination.bytesPerPixel() != 2 || source.bytesPerPixel() != 2) return false;
  const int64_t x0 = std::max<int64_t>(0, 2 * static_cast<int64_t>(left));
  const int64_t y0 = std::max<int64_t>(0, 2 * static_cast<int64_t>(top));
  const int64_t x1 = std::min<int64_t>({2 * static_cast<int64_t>(right) + 1, 2 * static_cast<int64_t>(source.width()) - 1,
                                        destination.width() - 1});
  const int64_t y1 = std::min<int64_t>({2 * static_cast<int64_t>(bottom) + 1,
                                        2 * static_cast<int64_t>(source.height()) - 1, destination.height() - 1});
  if (x0 > x1 || y0 > y1) return false;
  const int first = static_cast<int>(x0), count = static_cast<int>(x1 - x0 + 1);
  for (int64_t y = y0; y <= y1;) {
    auto* upper = reinterpret_cast<uint16_t*>(destination.row(static_cast<int32_t>(y)));
    const auto* s = reinterpret_cast<const uint16_t*>(source.row(static_cast<int32_t>(y / 2)));
    if ((y & 1) == 0 && y + 1 <= y1) {
      pimraster::doubleRow(upper, reinterpret_cast<uint16_t*>(destination.row(static_cast<int32_t>(y + 1))), s, first,
                           count);
      y += 2;
    } else {
      for (int c = first; c < first + count; ++c) upper[c] = s[c >> 1];
      y += 1;
    }
  }
  return true;
}

bool pimScaleBilinear(PimBitmap& destination, PimBitmap& source, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, int32_t exponent) {
  PimFrameBufferLock lock(&destination, &source);
  if (!lock.ok() || !destination.drawable() || !source.drawable()) return false;
  if (destination.bytesPerPixel() != 2 || source.bytesPerPixel() != 2) return false;
  const int64_t sw = source.width(), sh = source.height();
  const int64_t fx = (static_cast<int64_t>(destination.width()) * 1024 + 1023) / sw;
  const int64_t fy = (static_cast<int64_t>(destination.height()) * 1024 + 1023) / sh;
  if (fx == 0 || fy == 0) return false;  // shrinking beyond 1/1024 of a pixel
  const int64_t stepX = 1048576 / fx, stepY = 1048576 / fy;
  const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(left) * fx / 1024);
  const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(top) * fy / 1024);
  const int64_t x1 =
      std::min<int64_t>({static_cast<int64_t>(right) * fx / 1024, sw * fx / 1024 - 1, destination.width() - 1});
  const int64_t y1 =
      std::min<int64_t>({static_cast<int64_t>(bottom) * fy / 1024, sh * fy / 1024 - 1, destination.height() - 1});
  if (x0 > x1 || y0 > y1) return false;

  // Columns whose right neighbour is inside the source; positions grow with
  // x, so they form one run from x0.
  const int columns = static_cast<int>(x1 - x0 + 1);
  std::vector<int32_t> columnIndex(static_cast<size_t>(columns));
  std::vector<uint32_t> columnFraction(static_cast<size_t>(columns));
  int usable = 0;
  for (int i = 0; i < columns; ++i) {
    const int64_t position = (x0 + i) * stepX;
    if (position / 1024 + 1 >= sw) break;
    columnIndex[static_cast<size_t>(i)] = static_cast<int32_t>(position / 1024);
    columnFraction[static_cast<size_t>(i)] = smoothed(static_cast<uint32_t>(position % 1024), exponent);
    usable = i + 1;
  }
  if (usable == 0) return true;
  const int32_t firstColumn = columnIndex[0];
  const int32_t spreadWidth = columnIndex[static_cast<size_t>(usable - 1)] + 2 - firstColumn;

  // Spread source rows, kept for the two rows the current destination row
  // reads; successive destination rows mostly reuse them.
  std::vector<uint64_t> spreadRows[2] = {std::vector<uint64_t>(static_cast<size_t>(spreadWidth)),
                                         std::vector<uint64_t>(static_cast<size_t>(spreadWidth))};
  int64_t spreadRowIndex[2] = {-1, -1};
  auto spreadRow = [&](int64_t sourceRow, int slot) -> const uint64_t* {
    std::vector<uint64_t>& target = spreadRows[slot];
    if (spreadRowIndex[slot] != sourceRow) {
      const auto* s = reinterpret_cast<const uint16_t*>(source.row(static_cast<int32_t>(sourceRow))) + firstColumn;
      for (int32_t i = 0; i < spreadWidth; ++i) target[static_cast<size_t>(i)] = spread(s[i]);
      spreadRowIndex[slot] = sourceRow;
    }
    return target.data();
  };

  // The AVX-512 path needs every block's columns inside a 64-pixel window of
  // the source, which holds when the source is not shrunk below half; the
  // AVX2 path has no such limit.
  ColumnBlocks blocks;
#if SALTRUN_X86
  const int level = exponent >= 0 ? pimraster::kernelLevel() : 0;
#else
  const int level = 0;
#endif
  bool vector = level >= 2;
  const bool expanded = level >= 1;
  if (expanded) {
    const int blockCount = (usable + 31) / 32;
    const size_t padded = static_cast<size_t>(blockCount) * 32;
    blocks.base.resize(static_cast<size_t>(blockCount));
    blocks.usable.resize(static_cast<size_t>(blockCount));
    blocks.offset.assign(padded, 0);
    blocks.offsetRight.assign(padded, 0);
    blocks.u6.assign(padded, 0);
    blocks.inverseU5.assign(padded, 0);
    blocks.u1.assign(padded, 0);
    for (int block = 0; block < blockCount; ++block) {
      const int i0 = block * 32, i1 = std::min(usable, i0 + 32);
      const int32_t base = columnIndex[static_cast<size_t>(i0)];
      blocks.base[static_cast<size_t>(block)] = base;
      if (columnIndex[static_cast<size_t>(i1 - 1)] + 1 - base > 63) vector = false;
      for (int i = i0; i < i1; ++i) {
        const uint32_t u = columnFraction[static_cast<size_t>(i)];
        blocks.offset[static_cast<size_t>(i)] = static_cast<uint16_t>(columnIndex[static_cast<size_t>(i)] - base);
        blocks.offsetRight[static_cast<size_t>(i)] = static_cast<uint16_t>(columnIndex[static_cast<size_t>(i)] + 1 - base);
        blocks.u6[static_cast<size_t>(i)] = static_cast<uint16_t>(u << 6);
        blocks.inverseU5[static_cast<size_t>(i)] = static_cast<uint16_t>((1024 - u) << 5);
        blocks.u1[static_cast<size_t>(i)] = static_cast<uint16_t>(u << 1);
      }
    }
  }

  // The AVX2 path's expanded source rows: slot (row parity) × left/right,
  // padded to whole vectors.
  std::vector<uint16_t> expandedRows[2][2];
  int64_t expandedRowIndex[2] = {-1, -1};
  auto expandRow = [&](int64_t sourceRow) {
    const int slot = static_cast<int>(sourceRow & 1);
    if (expandedRowIndex[slot] != sourceRow) {
      const auto* s = reinterpret_cast<const uint16_t*>(source.row(static_cast<int32_t>(sourceRow)));
      std::vector<uint16_t>& left = expandedRows[slot][0];
      std::vector<uint16_t>& right = expandedRows[slot][1];
      left.resize(blocks.u6.size());
      right.resize(blocks.u6.size());
      for (int i = 0; i < usable; ++i) {
        const int32_t c = columnIndex[static_cast<size_t>(i)];
        left[static_cast<size_t>(i)] = s[c];
        right[static_cast<size_t>(i)] = s[c + 1];
      }
      expandedRowIndex[slot] = sourceRow;
    }
    return slot;
  };

  for (int64_t y = y0; y <= y1; ++y) {
    const int64_t position = y * stepY;
    const int64_t iy = position / 1024;
    if (iy + 1 >= sh) break;
    auto* d = reinterpret_cast<uint16_t*>(destination.row(static_cast<int32_t>(y))) + x0;
    if (exponent < 0) {
      const auto* s = reinterpret_cast<const uint16_t*>(source.row(static_cast<int32_t>(iy)));
      for (int i = 0; i < usable; ++i) d[i] = s[columnIndex[static_cast<size_t>(i)]];
      continue;
    }
    const uint32_t v = smoothed(static_cast<uint32_t>(position % 1024), exponent);
#if SALTRUN_X86
    if (vector) {
      bilinearRowAvx512(d, reinterpret_cast<const uint16_t*>(source.row(static_cast<int32_t>(iy))),
                        reinterpret_cast<const uint16_t*>(source.row(static_cast<int32_t>(iy + 1))),
                        static_cast<int>(sw), blocks, usable, v);
      continue;
    }
    if (expanded) {
      const int upperSlot = expandRow(iy), lowerSlot = expandRow(iy + 1);
      const uint16_t* const upper[2] = {expandedRows[upperSlot][0].data(), expandedRows[upperSlot][1].data()};
      const uint16_t* const lower[2] = {expandedRows[lowerSlot][0].data(), expandedRows[lowerSlot][1].data()};
      bilinearRowAvx2(d, upper, lower, blocks, usable, v);
      continue;
    }
#endif
    // Rows alternate between the two slots by parity, so a row stays where
    // it is while the next destination rows still read it.
    const uint64_t* upper = spreadRow(iy, static_cast<int>(iy & 1));
    const uint64_t* lower = spreadRow(iy + 1, static_cast<int>((iy + 1) & 1));
    for (int i = 0; i < usable; ++i) {
      const uint32_t u = columnFraction[static_cast<size_t>(i)];
      const int32_t c = columnIndex[static_cast<size_t>(i)] - firstColumn;
      const uint32_t w11 = u * v / 1024;
      const uint32_t w01 = (1024 - u) * v / 1024;
      const uint32_t w10 = (1024 - v) * u / 1024;
      const uint32_t w00 = 1024 - w11 - w01 - w10;
      d[i] = gather(upper[c] * w00 + upper[c + 1] * w10 + lower[c] * w01 + lower[c + 1] * w11);
    }
  }
  return true;
}
