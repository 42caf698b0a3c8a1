// PimSkinStore: pixel formats, shared blocks, deferred conversion, look-ups
// and damaged containers.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "graphics/PimSkinStore.h"
#include "tests/support/SkinContainerBytes.h"
#include "tools/skintool/SkinContainerWriter.h"

using skintest::RawBlock;
using skintest::RawEntry;

namespace {

// Copies the width × height × 3 bytes that getPixels exposes, so tests can compare whole images by
// value; a missing or undrawable name gives an empty vector.
std::vector<uint8_t> pixelsOf(PimSkinStore& store, const std::string& name) {
  int32_t width = 0, height = 0;
  uint8_t* pixels = store.getPixels(name, width, height);
  if (!pixels) return {};
  return std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width) * height * 3);
}

// One row per pixel format code: the stored data and the 24-bit pixels
// (blue, green, red) it must expand to.
struct FormatCase {
  // Container format code; the ones digit 1 marks the zlib twin of the code below it.
  uint32_t format;
  uint32_t width, height;
  std::vector<uint8_t> stored;
  std::vector<uint8_t> expected;
};

// Builds five plain rows, then one compressed twin per row, ten in all.
std::vector<FormatCase> formatCases() {
  // 1 bit: 9 pixels cross a byte boundary, most significant bit first.
  std::vector<uint8_t> bitsExpected;
  // 0xA0 0x80 reads as bits 1,0,1,0,0,0,0,0 then 1, and each set bit expands to three 0xFF bytes.
  for (int bit : {1, 0, 1, 0, 0, 0, 0, 0, 1})
    for (int c = 0; c < 3; ++c) bitsExpected.push_back(bit ? 0xFF : 0x00);
  // 1 bit, two rows of 3: each row starts on its own byte.
  std::vector<uint8_t> bitsRowsExpected;
  // 0xC0 gives row 0 as 1,1,0 and 0x20 gives row 1 as 0,0,1, because the second row skips the
  // unused bits of the first byte.
  for (int bit : {1, 1, 0, 0, 0, 1})
    for (int c = 0; c < 3; ++c) bitsRowsExpected.push_back(bit ? 0xFF : 0x00);
  // Format 40 data is already 24-bit, so the stored and expected bytes are the same.
  std::vector<uint8_t> twentyFour = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // RGB565: red, green, blue, white, and 0x51A2 (red 0x50, green 0x34, blue 0x10).
  std::vector<uint8_t> words = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0xA2, 0x51};
  // The words are little-endian. Each 5- or 6-bit field is shifted up with no low-bit fill: 0x51A2
  // has red 0x0A<<3 = 0x50, green 0x0D<<2 = 0x34 and blue 0x02<<3 = 0x10.
  std::vector<uint8_t> wordsExpected = {0x00, 0x00, 0xF8, 0x00, 0xFC, 0x00, 0xF8, 0x00, 0x00,
                                        0xF8, 0xFC, 0xF8, 0x10, 0x34, 0x50};
  std::vector<FormatCase> cases = {
      {10, 9, 1, {0xA0, 0x80}, bitsExpected},
      {10, 3, 2, {0xC0, 0x20}, bitsRowsExpected},
      {20, 3, 1, {0x00, 0x7F, 0xFF}, {0, 0, 0, 0x7F, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF}},
      {30, 5, 1, words, wordsExpected},
      {40, 2, 2, twentyFour, twentyFour},
  };
  // The zlib twin of every code except 40 (41 is 24-bit in a stream).
  size_t plain = cases.size();
  // The bound is taken before the loop, so the twins appended here are not copied again.
  for (size_t i = 0; i < plain; ++i) {
    // Only the storage changes, so the twin keeps the plain row's expected pixels.
    FormatCase compressed = cases[i];
    compressed.format += 1;
    cases.push_back(compressed);
  }
  return cases;
}

}  // namespace

TEST(SkinStoreFormats, EveryCodeExpandsTo24Bit) {
  for (const auto& row : formatCases()) {
    for (bool deferred : {false, true}) {
      SCOPED_TRACE("format " + std::to_string(row.format) + " " + std::to_string(row.width) + "x" +
                   std::to_string(row.height) + (deferred ? " deferred" : " at load"));
      // The last field is true only for the twin codes ending in 1.
      RawBlock block{row.format, row.width, row.height, row.stored, row.format % 10 == 1};
      // One entry named "image" at (3, 4) points to block 0, which holds this row's data.
      auto bytes = skintest::buildContainer({{"image", 0, 0xFFFFFFFF, 3, 4}}, {block});
      PimSkinStore store;
      store.setDeferredConversion(deferred);
      ASSERT_TRUE(store.load(bytes));
      // Starting at -1 means a call that left the outputs untouched would fail the size checks.
      int32_t width = -1, height = -1;
      ASSERT_NE(store.getPixels("image", width, height), nullptr);
      EXPECT_EQ(width, static_cast<int32_t>(row.width));
      EXPECT_EQ(height, static_cast<int32_t>(row.height));
      EXPECT_EQ(pixelsOf(store, "image"), row.expected);
      EXPECT_TRUE(store.damagedNames().empty());
    }
  }
}

TEST(SkinStoreFormats, ConvertAtLoadFlagClearDefersThatImage) {
  // Block 0 has its convert-at-load flag cleared and backs "lazy"; block 1 keeps the default and
  // backs "eager".
  RawBlock lazy{31, 2, 1, {0x00, 0xF8, 0x1F, 0x00}, true};
  lazy.convertAtLoad = 0;
  RawBlock eager{31, 2, 1, {0x00, 0xF8, 0x1F, 0x00}, true};
  auto bytes = skintest::buildContainer({{"eager", 1}, {"lazy", 0}}, {lazy, eager});
  PimSkinStore store;
  ASSERT_TRUE(store.load(bytes));
  EXPECT_TRUE(store.converted("eager"));
  EXPECT_FALSE(store.converted("lazy"));
  // 0xF800 expands to blue 0, green 0, red 0xF8, and 0x001F to 0xF8, 0, 0. Reading the pixels is
  // what converts the image.
  EXPECT_EQ(pixelsOf(store, "lazy"), (std::vector<uint8_t>{0, 0, 0xF8, 0xF8, 0, 0}));
  EXPECT_TRUE(store.converted("lazy"));
}

class SharedBlockTest : public ::testing::Test {
 protected:
  // "Any1" ... "Any5" name one block (share count 5), "Other" its own.
  std::vector<uint8_t> container() {
    std::vector<RawEntry> entries;
    // Every Any entry points to block 0, with a position of its own (10·i, −i) so the sharers can
    // be told apart.
    for (int i = 1; i <= 5; ++i) entries.push_back({"Any" + std::to_string(i), 0, 0xFFFFFFFF, 10 * i, -i});
    entries.push_back({"Other", 1, 0x0000FC00, 7, 8});
    // Block 0 is a 2 × 2 RGB565 stream, and block 1 holds one green pixel (0x07E0) for "Other".
    return skintest::buildContainer(
        entries, {RawBlock{31, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, true}, RawBlock{31, 1, 1, {0xE0, 0x07}, true}});
  }
};

TEST_F(SharedBlockTest, NamesShareOnePixelBufferWithTheirOwnPositions) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "at load");
    PimSkinStore store;
    store.setDeferredConversion(deferred);
    ASSERT_TRUE(store.load(container()));
    std::set<PimBitmap*> bitmaps;
    std::set<uint8_t*> pixels;
    for (int i = 1; i <= 5; ++i) {
      std::string name = "Any" + std::to_string(i);
      PimBitmap* image = store.getImage(name);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->width(), 2);
      EXPECT_EQ(image->height(), 2);
      EXPECT_EQ(image->bytesPerPixel(), 3);
      bitmaps.insert(image);
      pixels.insert(image->pixels());
      POINT point{};
      ASSERT_TRUE(store.getPosition(name, point));
      EXPECT_EQ(point.x, 10 * i);
      EXPECT_EQ(point.y, -i);
    }
    EXPECT_EQ(bitmaps.size(), 5u) << "each name has its own bitmap";
    EXPECT_EQ(pixels.size(), 1u) << "over one shared buffer";
    // A block with a single user gets its own buffer, apart from the shared one.
    EXPECT_NE(store.getImage("Other")->pixels(), *pixels.begin());
  }
}

TEST_F(SharedBlockTest, FirstUseConvertsTheBlockForEverySharer) {
  PimSkinStore store;
  store.setDeferredConversion(true);
  ASSERT_TRUE(store.load(container()));
  int32_t width = 0, height = 0;
  // Asking for any one sharer converts the shared block.
  uint8_t* first = store.getPixels("Any3", width, height);
  ASSERT_NE(first, nullptr);
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(store.converted("Any" + std::to_string(i))) << i;
  EXPECT_FALSE(store.converted("Other"));
  // A second sharer gets the same pointer back, so the block was not converted twice.
  EXPECT_EQ(store.getPixels("Any5", width, height), first) << "converted once, not again";
}

TEST_F(SharedBlockTest, DestroyingAndReloadingReleasesSharedBlocksOnce) {
  // Leaks and double frees show up under the sanitizer build.
  auto bytes = container();
  {
    PimSkinStore store;
    ASSERT_TRUE(store.load(bytes));
    // Every sharer's bitmap is created before the reload, so the reload has to release them along
    // with the one shared buffer.
    for (int i = 1; i <= 5; ++i) store.getImage("Any" + std::to_string(i));
    ASSERT_TRUE(store.load(bytes)) << "loading again empties the store first";
    // Six names, not twelve: the first load's entries are gone before the second load adds its
    // own.
    EXPECT_EQ(store.size(), 6u);
    // 2 × 2 pixels at 3 bytes each.
    EXPECT_EQ(pixelsOf(store, "Any1").size(), 12u);
  }
  PimSkinStore deferred;
  deferred.setDeferredConversion(true);
  ASSERT_TRUE(deferred.load(bytes));
  // This store is destroyed with one sharer converted and four not, which exercises the release
  // path for a partly converted block.
  deferred.getImage("Any2");
}

TEST(SkinStoreDeferred, LookupsDoNotConvertFirstImageDoes) {
  // "a" is a 0xFFFF RGB565 pixel whose key equals white's expansion. "b" is an 8-bit zlib pixel
  // that stays unconverted throughout.
  auto bytes = skintest::buildContainer({{"a", 0, 0x00F8FCF8, 5, 6}, {"b", 1}},
                                        {RawBlock{31, 1, 1, {0xFF, 0xFF}, true}, RawBlock{21, 1, 1, {9}, true}});
  PimSkinStore store;
  store.setDeferredConversion(true);
  ASSERT_TRUE(store.load(bytes));
  POINT point{};
  COLORREF key = 0;
  // Reading the position or the colour key uses only the entry, so "a" stays unconverted.
  EXPECT_TRUE(store.getPosition("a", point));
  EXPECT_TRUE(store.getColorKey("a", key));
  EXPECT_EQ(key, 0x00F8FCF8u);
  EXPECT_FALSE(store.converted("a"));
  EXPECT_FALSE(store.converted("b"));
  PimBitmap* image = store.getImage("a");
  EXPECT_TRUE(store.converted("a"));
  EXPECT_FALSE(store.converted("b"));
  // Shows the packed value for white: red and blue 0xF8, green 0xFC.
  EXPECT_EQ(image->pixel(0, 0), 0x00F8FCF8u) << "white expands with low bits clear";
  EXPECT_EQ(store.getImage("a"), image) << "cached";
}

TEST(SkinStoreLookup, MissingNamesLeaveOutputsAlone) {
  auto bytes = skintest::buildContainer({{"present", 0}}, {RawBlock{30, 1, 1, {0, 0}}});
  PimSkinStore store;
  ASSERT_TRUE(store.load(bytes));
  // Sentinel values show that a miss writes nothing to the outputs.
  int32_t width = 77, height = 88;
  EXPECT_EQ(store.getPixels("absent", width, height), nullptr);
  EXPECT_EQ(width, 77);
  EXPECT_EQ(height, 88);
  POINT point{-5, -6};
  EXPECT_FALSE(store.getPosition("absent", point));
  EXPECT_EQ(point.x, -5);
  EXPECT_EQ(point.y, -6);
  COLORREF key = 123;
  EXPECT_FALSE(store.getColorKey("absent", key));
  EXPECT_EQ(key, 123u);
  // Only an exact match counts, so "presen" misses even though it is a prefix of "present".
  EXPECT_FALSE(store.getPosition("presen", point)) << "no prefix matches";

  // A miss from getImage still returns a bitmap, one that is empty and cannot be drawn, so callers
  // can use the result without a null check.
  PimBitmap* empty = store.getImage("absent");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->width(), 0);
  EXPECT_EQ(empty->height(), 0);
  EXPECT_FALSE(empty->drawable());
  EXPECT_EQ(store.getImage("absent"), empty) << "cached under the name";
}

TEST(SkinStoreLookup, NamesAreByteOrderedAndLaterDuplicatesWin) {
  // Two entries are named "b": the first points to block 0 at (1, 1), the last to block 1 at (2,
  // 2).
  auto bytes = skintest::buildContainer(
      {{"b", 0, 0xFFFFFFFF, 1, 1}, {"B", 0}, {"\xC3\xA9", 0}, {"b", 1, 0xFFFFFFFF, 2, 2}},
      {RawBlock{30, 1, 1, {0, 0}}, RawBlock{30, 1, 1, {0xFF, 0xFF}}});
  PimSkinStore store;
  ASSERT_TRUE(store.load(bytes));
  // Sorted by unsigned byte: 'B' (0x42) before 'b' (0x62) before the two-byte sequence starting at
  // 0xC3. The duplicate "b" appears only once.
  EXPECT_EQ(store.names(), (std::vector<std::string>{"B", "b", "\xC3\xA9"}));
  POINT point{};
  ASSERT_TRUE(store.getPosition("b", point));
  EXPECT_EQ(point.x, 2);
  // Block 1's 0xFFFF gives the later duplicate's pixels.
  EXPECT_EQ(pixelsOf(store, "b"), (std::vector<uint8_t>{0xF8, 0xFC, 0xF8}));
}

TEST(SkinStoreHeader, OnlySdVersion7Loads) {
  auto good = skintest::buildContainer({{"a", 0}}, {RawBlock{30, 1, 1, {0, 0}}});
  struct Case {
    const char* label;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool loads;
  } cases[] = {
      {"intact", [](auto&) {}, true},
      {"version 6", [](auto& b) { b[2] = 6; }, false},
      {"version 0x0107", [](auto& b) { b[3] = 1; }, false},
      {"magic", [](auto& b) { b[0] = 'X'; }, false},
      {"empty", [](auto& b) { b.clear(); }, false},
      {"11 bytes", [](auto& b) { b.resize(11); }, false},
      {"header only, no entries", [](auto& b) { b.resize(12); skintest::put32(b, 8, 0); }, true},
  };
  // Each row damages its own copy of the intact bytes.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    auto bytes = good;
    row.damage(bytes);
    PimSkinStore store;
    EXPECT_EQ(store.load(bytes), row.loads);
    // A rejected container leaves the store empty, and a name lookup then gets the empty bitmap.
    if (!row.loads) {
      EXPECT_EQ(store.size(), 0u);
      EXPECT_EQ(store.getImage("a")->width(), 0);
    }
  }
}

// A small container as the tool writes it: "Alpha" and "Beta" share one
// picture, "Gamma" has its own; then one damage per row.
class DamagedContainerTest : public ::testing::Test {
 protected:
  // A 12-byte header whose entry count sits at offset 8, followed by fixed 108-byte entries.
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kEntrySize = 108;
  size_t entryAt(size_t index) const { return kHeaderSize + kEntrySize * index; }
  // Reads the 32-bit block offset stored 68 bytes into the entry, after its 64-byte name field.
  size_t blockOf(size_t index) const { return skintest::get32(intact, entryAt(index) + 68); }

  void SetUp() override {
    // A 3 × 2 all-white picture, used by "Alpha" and "Beta".
    skintool::RgbaPicture shared{3, 2, std::vector<uint8_t>(3 * 2 * 4, 0xFF)};
    skintool::RgbaPicture own{4, 4, {}};
    // A 4 × 4 picture whose red alternates between 0 and 0xFF, with green 0x80, blue 0x10 and full
    // alpha.
    for (int i = 0; i < 16; ++i) own.pixels.insert(own.pixels.end(), {uint8_t(i % 2 * 0xFF), 0x80, 0x10, 0xFF});
    std::string error;
    auto built = skintool::buildContainer(
        {{"Alpha", 0, 1, 2, 0xFFFFFFFF}, {"Beta", 0, 3, 4, 0xFFFFFFFF}, {"Gamma", 1, 5, 6, 0x00F800F8}},
        {shared, own}, error);
    ASSERT_TRUE(built) << error;
    intact = *built;
  }
  std::vector<uint8_t> intact;
};

TEST_F(DamagedContainerTest, EachDamageLosesOnlyWhatItTouches) {
  const std::set<std::string> all = {"Alpha", "Beta", "Gamma"};
  const std::set<std::string> gammaOnly = {"Gamma"};
  const std::set<std::string> sharedOnly = {"Alpha", "Beta"};
  // Block field offsets used below: +0 share count, +4 width, +8 height, +12 format code, +20
  // conversion flag, +24 stored size, and the stream from about +44.
  const size_t sharedBlock = blockOf(0), gammaBlock = blockOf(2);
  struct Case {
    const char* label;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::set<std::string> survivors;
  };
  using skintest::put32;
  // Survivors are the names whose image stays drawable. The out-of-range entry counts still yield
  // all three names, while share counts of 0 and 1000 and a third name pointing at the shared
  // block all lose nothing.
  const Case cases[] = {
      {"intact", [](auto&) {}, all},
      {"entry count far too large", [](auto& b) { put32(b, 8, 0xFFFFFFFF); }, all},
      {"entry count one more than the table", [](auto& b) { put32(b, 8, 4); }, all},
      {"entry count 1", [](auto& b) { put32(b, 8, 1); }, {"Alpha"}},
      {"Gamma's offset past the end", [&](auto& b) { put32(b, entryAt(2) + 68, uint32_t(b.size())); }, sharedOnly},
      {"Gamma's offset 0xFFFFFFFF", [&](auto& b) { put32(b, entryAt(2) + 68, 0xFFFFFFFF); }, sharedOnly},
      {"Gamma's offset 40 bytes before the end",
       [&](auto& b) { put32(b, entryAt(2) + 68, uint32_t(b.size() - 40)); }, sharedOnly},
      {"Beta's offset into the entry table", [&](auto& b) { put32(b, entryAt(1) + 68, 12); }, {"Alpha", "Gamma"}},
      {"shared width 0", [&](auto& b) { put32(b, sharedBlock + 4, 0); }, gammaOnly},
      {"shared width 0x7FFFFFFF", [&](auto& b) { put32(b, sharedBlock + 4, 0x7FFFFFFF); }, gammaOnly},
      {"shared height -1", [&](auto& b) { put32(b, sharedBlock + 8, 0xFFFFFFFF); }, gammaOnly},
      {"shared 8192 x 8192", [&](auto& b) { put32(b, sharedBlock + 4, 8192); put32(b, sharedBlock + 8, 8192); },
       gammaOnly},
      {"shared width one more than the data", [&](auto& b) { put32(b, sharedBlock + 4, 4); }, gammaOnly},
      {"shared height one less than the data", [&](auto& b) { put32(b, sharedBlock + 8, 1); }, gammaOnly},
      {"unknown format code", [&](auto& b) { put32(b, sharedBlock + 12, 99); }, gammaOnly},
      {"format 40 larger than the rest", [&](auto& b) { put32(b, sharedBlock + 12, 40); put32(b, sharedBlock + 4, 64); },
       gammaOnly},
      {"uncompressed code over a short stream", [&](auto& b) { put32(b, gammaBlock + 12, 30); }, sharedOnly},
      {"stored size past the end", [&](auto& b) { put32(b, gammaBlock + 24, 0x7FFFFFF0); }, sharedOnly},
      {"stored size cuts the stream", [&](auto& b) { put32(b, gammaBlock + 24, 4); }, sharedOnly},
      {"stream bytes flipped", [&](auto& b) { for (size_t i = gammaBlock + 46; i < b.size(); ++i) b[i] ^= 0x5A; },
       sharedOnly},
      {"stream header broken", [&](auto& b) { b[sharedBlock + 44] = 0; }, gammaOnly},
      {"unconverted flag 0 on compressed data", [&](auto& b) { put32(b, sharedBlock + 20, 0); }, gammaOnly},
      {"share count 0", [&](auto& b) { put32(b, sharedBlock, 0); }, all},
      {"share count 1000", [&](auto& b) { put32(b, sharedBlock, 1000); }, all},
      {"Gamma shares the shared block", [&](auto& b) { put32(b, entryAt(2) + 68, uint32_t(sharedBlock)); }, all},
      {"name without terminator",
       [&](auto& b) { std::fill(b.begin() + entryAt(0), b.begin() + entryAt(0) + 64, 'x'); }, {"Beta", "Gamma"}},
  };
  for (const auto& row : cases) {
    for (bool deferred : {false, true}) {
      SCOPED_TRACE(std::string(row.label) + (deferred ? " (deferred)" : " (at load)"));
      auto bytes = intact;
      row.damage(bytes);
      PimSkinStore store;
      store.setDeferredConversion(deferred);
      // The header is never damaged here, so every load succeeds and only entries can be lost.
      ASSERT_TRUE(store.load(bytes));
      std::set<std::string> survivors;
      for (const auto& name : {"Alpha", "Beta", "Gamma"}) {
        PimBitmap* image = store.getImage(name);
        if (image->drawable()) {
          survivors.insert(name);
          // Every pixel of a survivor is readable (the sanitizer build checks).
          uint32_t sum = 0;
          // Reads every pixel through pixel(x, y), so a survivor whose size disagrees with its
          // buffer would be caught.
          for (int32_t y = 0; y < image->height(); ++y)
            for (int32_t x = 0; x < image->width(); ++x) sum += image->pixel(x, y);
          (void)sum;
        }
      }
      EXPECT_EQ(survivors, row.survivors);
      // A lost image takes its name with it: position and key read as missing.
      for (const auto& name : all) {
        POINT point{};
        // getPosition succeeds exactly for the drawable names, so a damaged image takes its whole
        // entry with it.
        EXPECT_EQ(store.getPosition(name, point), survivors.count(name) == 1) << name;
      }
    }
  }
}

TEST_F(DamagedContainerTest, EveryTruncationLoadsOnlyWholeImages) {
  PimSkinStore reference;
  ASSERT_TRUE(reference.load(intact));
  // Tries every length from 0 up to one byte short of the intact container.
  for (size_t length = 0; length < intact.size(); ++length) {
    SCOPED_TRACE("truncated to " + std::to_string(length) + " bytes");
    std::vector<uint8_t> bytes(intact.begin(), intact.begin() + length);
    PimSkinStore store;
    if (!store.load(bytes)) {
      // Only cuts inside the 12-byte header reject the whole container.
      EXPECT_LT(length, 12u);
      continue;
    }
    for (const auto& name : store.names()) {
      auto pixels = pixelsOf(store, name);
      if (!pixels.empty()) {
        // Any image that loads from a truncated container must equal the intact one byte for byte.
        EXPECT_EQ(pixels, pixelsOf(reference, name)) << name;
      }
    }
  }
}

TEST_F(DamagedContainerTest, DamagedNamesAreReported) {
  auto bytes = intact;
  // Gamma's width set to 0 is caught during the load itself.
  skintest::put32(bytes, blockOf(2) + 4, 0);
  PimSkinStore store;
  ASSERT_TRUE(store.load(bytes));
  EXPECT_EQ(store.damagedNames(), std::vector<std::string>{"Gamma"});

  PimSkinStore deferred;
  deferred.setDeferredConversion(true);
  bytes = intact;
  // The flipped last byte breaks the stream only once it is decompressed, and a deferred store
  // decompresses on first use.
  bytes.back() ^= 0xFF;  // the stream's checksum
  ASSERT_TRUE(deferred.load(bytes));
  EXPECT_TRUE(deferred.damagedNames().empty()) << "found only on first use";
  int32_t width = 0, height = 0;
  // The first use fails and records the name as damaged.
  EXPECT_EQ(deferred.getPixels("Gamma", width, height), nullptr);
  EXPECT_EQ(deferred.damagedNames(), std::vector<std::string>{"Gamma"});
  POINT point{};
  EXPECT_FALSE(deferred.getPosition("Gamma", point)) << "then reads as missing";
}
