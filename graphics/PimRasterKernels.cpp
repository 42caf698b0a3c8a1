// Row kernels. Built at -O3; plain loops the compiler vectorises, with
// hand-written vector versions where the compiler cannot see the shape.
#include "graphics/PimRasterKernels.h"

#include "graphics/PimBitmap.h"

#if defined(__x86_64__)
#define SALTRUN_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <vector>

namespace pimraster {

namespace {

// Source pixels lie in memory as blue, green, red, so s[2] is red and s[0] is blue. The AVX2
// kernel also uses this loop for the pixels left after its last batch of 16.
void packRowScalar(uint8_t* d, const uint8_t* s, int count) {
  for (int i = 0; i < count; ++i, s += 3) store16(d + i * 2, pimPack565(s[2], s[1], s[0]));
}

// 24-bit to RGB565 in vector registers: each pixel's blue and red bytes form
// one 16-bit word (blue low), its green byte another; then
// out = (A & 0xF800) | ((A >> 3) & 0x001F) | ((G << 3) & 0x07E0).
// Bytes of G above the green one are shifted out of the mask, so they may
// hold anything.
#if SALTRUN_X86
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i pack565Vbmi(__m512i low, __m512i high,
                                                                                   __m512i pickA, __m512i pickG) {
  // The top five bits of each 16-bit lane hold red, and bits 5 to 10 hold green. Blue is whatever
  // the two masks leave: the low five bits.
  const __m512i red = _mm512_set1_epi16(static_cast<short>(0xF800));
  const __m512i green = _mm512_set1_epi16(0x07E0);
  // Each output byte uses the index table: values 0 to 63 pick that byte of `low`, and values 64
  // to 127 pick byte (value - 64) of `high`.
  const __m512i a = _mm512_permutex2var_epi8(low, pickA, high);
  const __m512i g = _mm512_permutex2var_epi8(low, pickG, high);
  // red ? a : a >> 3, then green ? g << 3 : that.
  const __m512i redBlue = _mm512_ternarylogic_epi32(a, _mm512_srli_epi16(a, 3), red, 0xE4);
  // Ternary-logic code 0xE4 yields the first operand where the third operand's bit is set, and the
  // second operand elsewhere. The mask operand acts as a per-bit select.
  return _mm512_ternarylogic_epi32(_mm512_slli_epi16(g, 3), redBlue, green, 0xE4);
}

// Each batch turns 32 pixels (96 source bytes) into 32 RGB565 words (64 destination bytes), so
// source and destination advance at different rates.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void packRowVbmi(uint8_t* d, const uint8_t* s,
                                                                        int count) {
  alignas(64) static const uint8_t indexA[64] = {
      0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 15, 17, 18, 20, 21, 23, 24, 26, 27, 29, 30, 32,
      33, 35, 36, 38, 39, 41, 42, 44, 45, 47, 48, 50, 51, 53, 54, 56, 57, 59, 60, 62, 63, 65,
      66, 68, 69, 71, 72, 74, 75, 77, 78, 80, 81, 83, 84, 86, 87, 89, 90, 92, 93, 95};
  alignas(64) static const uint8_t indexG[64] = {
      1,  1,  4,  4,  7,  7,  10, 10, 13, 13, 16, 16, 19, 19, 22, 22, 25, 25, 28, 28, 31, 31,
      34, 34, 37, 37, 40, 40, 43, 43, 46, 46, 49, 49, 52, 52, 55, 55, 58, 58, 61, 61, 64, 64,
      67, 67, 70, 70, 73, 73, 76, 76, 79, 79, 82, 82, 85, 85, 88, 88, 91, 91, 94, 94};
  const __m512i pickA = _mm512_load_si512(indexA);
  const __m512i pickG = _mm512_load_si512(indexG);
  int i = 0;
  // The loop runs only while a whole batch of 32 pixels remains. The remainder, 0 to 31 pixels,
  // goes to the masked tail below.
  for (; i + 32 <= count; i += 32, s += 96) {
    const __m512i low = _mm512_loadu_si512(s);
    // Only the 32 bytes that belong to this batch are read; the upper half of `high` is zero. This
    // keeps the load from running past the row.
    const __m512i high = _mm512_maskz_loadu_epi8(0xFFFFFFFFu, s + 64);  // 32 bytes
    _mm512_storeu_si512(d + i * 2, pack565Vbmi(low, high, pickA, pickG));
  }
  if (i < count) {  // the tail with masked loads and stores, which touch no byte beyond it
    // Example: 5 pixels left give 15 bytes, so lowMask has its low 15 bits set and highMask is 0.
    // 30 pixels left give 90 bytes, so lowMask is full and highMask covers 26 bytes.
    const int bytes = (count - i) * 3;
    const __mmask64 lowMask = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
    const __mmask64 highMask = bytes > 64 ? (__mmask64{1} << (bytes - 64)) - 1 : 0;
    const __m512i low = _mm512_maskz_loadu_epi8(lowMask, s);
    const __m512i high = _mm512_maskz_loadu_epi8(highMask, s + 64);
    // The store mask has one bit per 16-bit word, so exactly count - i RGB565 pixels are written.
    // Since count - i is below 32, the shift cannot overflow.
    _mm512_mask_storeu_epi16(d + i * 2, (__mmask32{1} << (count - i)) - 1, pack565Vbmi(low, high, pickA, pickG));
  }
}

// Each iteration takes 16 pixels (48 bytes), 8 in each 128-bit lane, because a byte shuffle cannot
// move bytes between lanes.
__attribute__((target("avx2"))) void packRowAvx2(uint8_t* d, const uint8_t* s, int count) {
  // Per 128-bit lane 8 pixels: bytes 0..15 give pixels 0..3, bytes 8..23 pixels 4..7.
  const __m256i pickALow = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 2, 3, 5, 6, 8, 9, 11, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i pickAHigh = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 4, 6, 7, 9, 10, 12, 13, 15));
  const __m256i pickGLow = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i pickGHigh = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 5, -1, 8, -1, 11, -1, 14, -1));
  const __m256i red = _mm256_set1_epi16(static_cast<short>(0xF800));
  const __m256i blue = _mm256_set1_epi16(0x001F);
  const __m256i green = _mm256_set1_epi16(0x07E0);
  int i = 0;
  for (; i + 16 <= count; i += 16, s += 48) {
    // The lanes of `low` hold s[0..15] and s[24..39], and the lanes of `high` hold s[8..23] and
    // s[32..47]. Together they cover exactly the batch's 48 bytes.
    const __m256i low = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 24), reinterpret_cast<const __m128i*>(s));
    const __m256i high =
        _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 32), reinterpret_cast<const __m128i*>(s + 8));
    // A shuffle index of -1 yields a zero byte, so OR merges the two half-shuffles without
    // overlap.
    const __m256i a = _mm256_or_si256(_mm256_shuffle_epi8(low, pickALow), _mm256_shuffle_epi8(high, pickAHigh));
    const __m256i g = _mm256_or_si256(_mm256_shuffle_epi8(low, pickGLow), _mm256_shuffle_epi8(high, pickGHigh));
    const __m256i out = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(a, red), _mm256_and_si256(_mm256_srli_epi16(a, 3), blue)),
        _mm256_and_si256(_mm256_slli_epi16(g, 3), green));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 2), out);
  }
  packRowScalar(d + i * 2, s, count - i);
}
#endif  // SALTRUN_X86

using PackRow = void (*)(uint8_t*, const uint8_t*, int);

#if SALTRUN_X86
// This table is indexed by the kernel level. Without x86 every entry is the scalar kernel, so any
// level from 0 to 2 stays valid.
const PackRow kPackRows[] = {packRowScalar, packRowAvx2, packRowVbmi};
#else
const PackRow kPackRows[] = {packRowScalar, packRowScalar, packRowScalar};
#endif

int supportedLevel() {
#if !SALTRUN_X86
  return 0;
#else
  // The CPU-feature query is initialised explicitly because this function also runs while
  // namespace-scope variables are being initialised, before main.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) {
    return 2;
  }
  if (__builtin_cpu_supports("avx2")) return 1;
  return 0;
#endif
}

// Both values are set once at program start. selectKernels overwrites them later, and copyRow and
// packTurned read packRow on every call.
int currentLevel = supportedLevel();
PackRow packRow = kPackRows[currentLevel];

// The RGB565 word is split into three bytes written as blue, green, red, the same layout that
// packRowScalar reads.
void unpackRow(uint8_t* d, const uint8_t* s, int count) {
  for (int i = 0; i < count; ++i, d += 3, s += 2) {
    uint16_t value = load16(s);
    d[0] = static_cast<uint8_t>(pimBlue565(value));
    d[1] = static_cast<uint8_t>(pimGreen565(value));
    d[2] = static_cast<uint8_t>(pimRed565(value));
  }
}

#if SALTRUN_X86
// Transposes an 8 x 8 block of 16-bit values: out[m] = { in[0][m] ... in[7][m] }.
inline void transpose8x8(const __m128i in[8], __m128i out[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(in[0], in[1]), a1 = _mm_unpackhi_epi16(in[0], in[1]);
  const __m128i a2 = _mm_unpacklo_epi16(in[2], in[3]), a3 = _mm_unpackhi_epi16(in[2], in[3]);
  const __m128i a4 = _mm_unpacklo_epi16(in[4], in[5]), a5 = _mm_unpackhi_epi16(in[4], in[5]);
  const __m128i a6 = _mm_unpacklo_epi16(in[6], in[7]), a7 = _mm_unpackhi_epi16(in[6], in[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  out[0] = _mm_unpacklo_epi64(b0, b4);
  out[1] = _mm_unpackhi_epi64(b0, b4);
  out[2] = _mm_unpacklo_epi64(b1, b5);
  out[3] = _mm_unpackhi_epi64(b1, b5);
  out[4] = _mm_unpacklo_epi64(b2, b6);
  out[5] = _mm_unpackhi_epi64(b2, b6);
  out[6] = _mm_unpacklo_epi64(b3, b7);
  out[7] = _mm_unpackhi_epi64(b3, b7);
}
#endif  // SALTRUN_X86

}  // namespace

int selectKernels(int level) {
  // Example: level 2 on a processor that has only AVX2 gives min(2, 1) = 1. Any negative level
  // asks for the best level available.
  currentLevel = level < 0 ? supportedLevel() : std::min(level, supportedLevel());
  packRow = kPackRows[currentLevel];
  return currentLevel;
}

int kernelLevel() { return currentLevel; }

bool copyRow(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count) {
  // When both formats match, the bytes are copied directly. For example, 10 pixels at 3 bytes each
  // move 30 bytes.
  if (destinationBytes == sourceBytes) {
    std::memmove(d, s, static_cast<size_t>(count) * static_cast<size_t>(sourceBytes));
  } else if (destinationBytes == 2) {
    packRow(d, s, count);
  } else {
    unpackRow(d, s, count);
  }
  return true;
}

namespace {

// keyBytes holds blue in its low byte, green in the middle byte and red in the high byte, the same
// order as the pixel assembled below.
void copyRowKeyedScalar(uint8_t* d, const uint8_t* s, int count, uint32_t keyBytes) {
  for (int i = 0; i < count; ++i, d += 3, s += 3) {
    const uint32_t pixel = s[0] | (s[1] << 8) | (s[2] << 16);
    if (pixel != keyBytes) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

#if SALTRUN_X86
// Four pixels at a time: each widened to a 32-bit lane and compared with the
// key, the result spread back over its three bytes, and the source blended
// into the destination's 16 bytes (the last four written back unchanged; the
// loop stops while two more pixels remain, so they lie inside the row).
__attribute__((target("avx2"))) void copyRowKeyedAvx2(uint8_t* d, const uint8_t* s, int count, uint32_t keyBytes) {
  const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i narrow = _mm_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1);
  const __m128i twelve = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0);
  const __m128i key = _mm_set1_epi32(static_cast<int>(keyBytes));
  int i = 0;
  // The first destination load reads 16 bytes, which needs at least 6 pixels (18 bytes). Shorter
  // rows go straight to the scalar loop.
  if (count >= 6) {
    // Each destination load happens before the previous store, which writes
    // those overlapping bytes back unchanged: no load waits on a store.
    __m128i destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    for (; i + 6 <= count; i += 4, s += 12, d += 12) {
      const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      // Example: a key pixel makes its 32-bit lane all ones after the compare. The narrow shuffle
      // copies one byte of that lane to the pixel's three bytes, and bytes 12 to 15 become zero.
      const __m128i isKey = _mm_shuffle_epi8(_mm_cmpeq_epi32(_mm_shuffle_epi8(source, widen), key), narrow);
      const __m128i take = _mm_andnot_si128(isKey, twelve);
      const __m128i result = _mm_blendv_epi8(destination, source, take);
      // The next destination block is loaded only when the next iteration will run, that is, when
      // i + 4 + 6 <= count.
      if (i + 10 <= count) destination = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), result);
    }
  }
  // This handles the 2 to 5 pixels left after the vector loop, or the whole row when it has fewer
  // than 6 pixels.
  copyRowKeyedScalar(d, s, count - i, keyBytes);
}

// 32 pixels (96 bytes) at a time: bytes equal to the key's byte at their
// place in the pixel give a 96-bit mask; a pixel is the key where its three
// bits are set, and every byte of a non-key pixel is stored through the mask.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void copyRowKeyedAvx512(uint8_t* d, const uint8_t* s, int count,
                                                                      uint32_t keyBytes) {
  alignas(64) static const uint8_t place[96] = {
      0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,
      2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,
      1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  const __m512i key = _mm512_set1_epi32(static_cast<int>(keyBytes));
  // Byte k of keyLow becomes the key byte that belongs at byte k of a 24-bit pixel run, so a byte
  // compare tests each channel against its own key channel.
  const __m512i keyLow = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_load_si512(place), key);
  const __m512i keyHigh =
      _mm512_maskz_permutexvar_epi8(~__mmask64{0}, _mm512_maskz_loadu_epi8(0xFFFFFFFFu, place + 64), key);
  using Bits = unsigned __int128;
  const Bits firsts = Bits{0x9249249249249249u} | (Bits{0x24924924u} << 64);  // bit 3k for pixel k
  for (int i = 0; i < count; i += 32, s += 96, d += 96) {
    // A full batch has 32 pixels. The last batch has only what remains, and the masks below follow
    // from its byte count.
    const int pixels = count - i < 32 ? count - i : 32;
    const int bytes = pixels * 3;
    const __mmask64 lowMask = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
    const __mmask64 highMask = bytes > 64 ? (__mmask64{1} << (bytes - 64)) - 1 : 0;
    const __m512i low = _mm512_maskz_loadu_epi8(lowMask, s);
    const __m512i high = _mm512_maskz_loadu_epi8(highMask, s + 64);
    // The cast keeps only the compare bits for bytes 64 to 95. Higher bits would compare bytes
    // outside the batch.
    const Bits equal = Bits{_mm512_cmpeq_epi8_mask(low, keyLow)} |
                       (Bits{static_cast<uint32_t>(_mm512_cmpeq_epi8_mask(high, keyHigh))} << 64);
    // Example: if pixel 2 equals the key, bits 6, 7 and 8 of `equal` are set. Bit 6 survives the
    // ANDs and `firsts`, and `write` then clears bits 6 to 8.
    const Bits key = equal & (equal >> 1) & (equal >> 2) & firsts;
    const Bits write = ~(key | (key << 1) | (key << 2));
    // ANDing with the load masks keeps the last batch from writing any byte past the row.
    _mm512_mask_storeu_epi8(d, static_cast<__mmask64>(write) & lowMask, low);
    _mm512_mask_storeu_epi8(d + 64, static_cast<__mmask64>(write >> 64) & highMask, high);
  }
}
#endif  // SALTRUN_X86

}  // namespace

bool copyRowKeyed(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count, COLORREF key,
                  uint16_t) {
  if (destinationBytes != 3 || sourceBytes != 3) return false;
  // COLORREF keeps red in its low byte. Example: red 1, green 2, blue 3 is 0x030201, which becomes
  // keyBytes 0x010203, with blue lowest as in memory.
  const uint32_t keyBytes = ((key >> 16) & 0xFF) | (key & 0xFF00) | ((key & 0xFF) << 16);
#if SALTRUN_X86
  // The kernel follows the current level, so selectKernels also decides which keyed copy runs.
  if (currentLevel >= 2) {
    copyRowKeyedAvx512(d, s, count, keyBytes);
    return true;
  }
  if (currentLevel >= 1) {
    copyRowKeyedAvx2(d, s, count, keyBytes);
    return true;
  }
#endif
  copyRowKeyedScalar(d, s, count, keyBytes);
  return true;
}

bool blendRow(int destinationBytes, int sourceBytes, uint8_t* d, const uint8_t* s, int count, uint32_t weight) {
  if (destinationBytes != 3 || sourceBytes != 3) return false;
  // Example: weight 64 with source 200 and destination 100 gives (200 * 64 + 100 * 64) >> 7 = 150.
  const uint16_t a = static_cast<uint16_t>(weight);
  const uint16_t b = static_cast<uint16_t>(128 - weight);
  const int bytes = count * 3;
  for (int i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>((s[i] * a + d[i] * b) >> 7);
  return true;
}

void fillRow(int bytes, uint8_t* d, int count, uint8_t red, uint8_t green, uint8_t blue) {
  // 24-bit pixels are stored as blue, green, red. Otherwise the colour is packed once into RGB565
  // and that word is repeated.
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
  // A step of ±3 bytes between destination rows means the rows walk along a source row, which
  // happens for a quarter turn. Any other row step is a half turn.
  if (rowStep != 3 && rowStep != -3) {  // turned by 180: rows stay rows
    for (int j = 0; j < rows; ++j, d += destinationStride, s += rowStep) {
      const uint8_t* p = s;
      for (int i = 0; i < count; ++i, p += step) store16(d + i * 2, pimPack565(p[2], p[1], p[0]));
    }
    return;
  }
  // Turned by 90 or -90: destination columns are source rows. Eight source
  // rows at a time are packed with the row kernel, then 8 x 8 blocks are
  // transposed into eight destination rows.
  const bool reversed = rowStep < 0;  // destination row j reads packed column rows - 1 - j
  // The buffer holds up to 8 packed runs of `rows` words. packed[k * rows + c] is destination
  // column i0 + k at destination row destinationRow(c).
  std::vector<uint16_t> packed(static_cast<size_t>(rows) * 8);
  auto destinationRow = [&](int column) { return reversed ? rows - 1 - column : column; };
  for (int i0 = 0; i0 < count; i0 += 8) {
    const int band = count - i0 < 8 ? count - i0 : 8;
    for (int k = 0; k < band; ++k) {
      // For -90 the run starts at the pixel of the last destination row, so packRow reads forward
      // through destination rows rows - 1 down to 0.
      const uint8_t* first = s + (i0 + k) * step + (reversed ? (rows - 1) * rowStep : 0);
      packRow(reinterpret_cast<uint8_t*>(packed.data() + static_cast<size_t>(k) * rows), first, rows);
    }
    int c0 = 0;
#if SALTRUN_X86
    // The transpose needs all 8 runs, so a narrower last band uses only the scalar loop below.
    if (band == 8) {
      for (; c0 + 8 <= rows; c0 += 8) {
        __m128i in[8], out[8];
        for (int k = 0; k < 8; ++k) {
          in[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed.data() + static_cast<size_t>(k) * rows + c0));
        }
        transpose8x8(in, out);
        for (int m = 0; m < 8; ++m) {
          // out[m] holds the 8 pixels of packed column c0 + m, which are 16 bytes of one
          // destination row starting at column i0.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + destinationRow(c0 + m) * destinationStride + i0 * 2), out[m]);
        }
      }
    }
#endif
    // This covers the columns that did not fill an 8 x 8 block, and every column of a band
    // narrower than 8.
    for (int c = c0; c < rows; ++c) {
      uint8_t* row = d + destinationRow(c) * destinationStride + i0 * 2;
      for (int k = 0; k < band; ++k) store16(row + k * 2, packed[static_cast<size_t>(k) * rows + c]);
    }
  }
}

void doubleRow(uint16_t* upper, uint16_t* lower, const uint16_t* s, int first, int count) {
  int c = first;
  const int end = first + count;
  // An odd first column takes the second copy of its source pixel. After it, every pair of columns
  // shares one source pixel.
  if ((c & 1) != 0 && c < end) {
    upper[c] = lower[c] = s[c >> 1];
    ++c;
  }
#if SALTRUN_X86
  // Each step reads 8 source words and writes 16 words to each row. Example: with c = 4, s[2..9]
  // fill columns 4 to 19.
  for (; c + 16 <= end; c += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + (c >> 1)));
    const __m128i left = _mm_unpacklo_epi16(v, v), right = _mm_unpackhi_epi16(v, v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + c), left);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + c + 8), right);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + c), left);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + c + 8), right);
  }
#endif
  // This covers the columns after the last full group of 16, and the whole row without x86.
  for (; c < end; ++c) upper[c] = lower[c] = s[c >> 1];
}

}  // namespace pimraster
