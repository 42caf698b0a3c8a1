// Loading a container shaped like the game's main one (a few full screens,
// many button-sized pictures, font strips), converted at load or on first
// use, beside zlib inflating the same streams alone.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "graphics/PimSkinStore.h"
#include "tools/skintool/SkinContainerWriter.h"

namespace {

// Builds an opaque RGBA picture: red rises across the width, green down the height, and blue
// follows x ^ y. The seed shifts red and blue so pictures differ. At width 240 and x = 120, red is
// 120 * 255 / 240 = 127 plus the seed, wrapping at 256.
skintool::RgbaPicture gradientPicture(int width, int height, int seed) {
  skintool::RgbaPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &picture.pixels[(static_cast<size_t>(y) * width + x) * 4];
      pixel[0] = static_cast<uint8_t>(x * 255 / width + seed);
      pixel[1] = static_cast<uint8_t>(y * 255 / height);
      pixel[2] = static_cast<uint8_t>((x ^ y) + seed);
      pixel[3] = 255;
    }
  return picture;
}

// Built once by the static initializer and shared by every benchmark. It holds 4 pictures of 240 x
// 320, 140 of 60 x 40 and 22 of 400 x 16, 166 in all, named picture0 to picture165 in that order.
const std::vector<uint8_t>& mainLikeContainer() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<skintool::RgbaPicture> pictures;
    std::vector<skintool::ContainerEntry> entries;
    auto add = [&](int count, int width, int height) {
      for (int i = 0; i < count; ++i) {
        // pictures.size() is read before the push on the next line, so each entry's index points
        // at its own picture.
        entries.push_back({"picture" + std::to_string(pictures.size()), pictures.size(), 0, 0, 0x00F800F8});
        pictures.push_back(gradientPicture(width, height, static_cast<int>(pictures.size())));
      }
    };
    add(4, 240, 320);
    add(140, 60, 40);
    add(22, 400, 16);
    std::string error;
    return *skintool::buildContainer(entries, pictures, error);
  }();
  return bytes;
}

void BM_LoadConvertingAtLoad(benchmark::State& state) {
  const auto& bytes = mainLikeContainer();
  for (auto _ : state) {
    PimSkinStore store;
    benchmark::DoNotOptimize(store.load(bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadConvertingAtLoad)->Unit(benchmark::kMillisecond);

void BM_LoadDeferred(benchmark::State& state) {
  const auto& bytes = mainLikeContainer();
  for (auto _ : state) {
    PimSkinStore store;
    // Set on the fresh store before load, so the timed load is the deferred one.
    store.setDeferredConversion(true);
    benchmark::DoNotOptimize(store.load(bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadDeferred)->Unit(benchmark::kMillisecond);

void BM_LoadDeferredThenEveryImage(benchmark::State& state) {
  const auto& bytes = mainLikeContainer();
  for (auto _ : state) {
    PimSkinStore store;
    store.setDeferredConversion(true);
    store.load(bytes);
    // Requesting every name afterwards pays the deferred conversions, so this time minus
    // BM_LoadDeferred is their cost.
    for (const auto& name : store.names()) benchmark::DoNotOptimize(store.getImage(name));
  }
}
BENCHMARK(BM_LoadDeferredThenEveryImage)->Unit(benchmark::kMillisecond);

// The floor: inflating every stream of the container into RGB565, nothing else.
void BM_InflateOnly(benchmark::State& state) {
  const auto& bytes = mainLikeContainer();
  PimSkinStore probe;
  probe.load(bytes);
  struct Stream {
    const uint8_t* data;
    uLong size;
    uLongf rawSize;
  };
  std::vector<Stream> streams;
  // Reads a 16-bit little-endian count from bytes 8 and 9. Entry i then starts at 12 + 108 * i,
  // and its 32-bit little-endian word at byte 68 locates that entry's stream header.
  const uint32_t count = bytes[8] | bytes[9] << 8;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + 12 + 108 * i;
    uint32_t offset = entry[68] | entry[69] << 8 | entry[70] << 16 | static_cast<uint32_t>(entry[71]) << 24;
    const uint8_t* header = bytes.data() + offset;
    auto read = [](const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; };
    // The compressed data starts 44 bytes into the header and its size is the word at +24. The
    // output size is the product of the words at +4 and +8, times 2 bytes per RGB565 pixel.
    streams.push_back({header + 44, read(header + 24), static_cast<uLongf>(read(header + 4)) * read(header + 8) * 2});
  }
  // Sized for the largest pictures: 240 * 320 * 2 = 153,600 bytes. Smaller streams reuse the start
  // of the buffer.
  std::vector<uint8_t> target(240 * 320 * 2);
  for (auto _ : state)
    for (const auto& stream : streams) {
      uLongf size = stream.rawSize;
      benchmark::DoNotOptimize(uncompress(target.data(), &size, stream.data, stream.size));
    }
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

void BM_GetImageCached(benchmark::State& state) {
  PimSkinStore store;
  store.load(mainLikeContainer());
  for (const auto& name : store.names()) store.getImage(name);
  // picture100 is one of the 60 x 40 pictures (indices 4 to 143). Every image was requested once
  // before the loop, so only the repeated lookup is timed.
  for (auto _ : state) benchmark::DoNotOptimize(store.getImage("picture100"));
}
BENCHMARK(BM_GetImageCached);

}  // namespace

BENCHMARK_MAIN();
