// Checks the rendered pictures against what the containers make of them:
// an opaque entry (key `none`) must cover its whole rectangle, since the
// container tool composites any transparency over black; a keyed entry must
// not contain a drawn colour that RGB565 turns into its key, or the program
// would punch a hole there.
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/skintool/SkinManifest.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

bool readPicture(const fs::path& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

uint16_t packRgb565(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
}

std::vector<skintool::ManifestEntry> readManifest(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto manifest = skintool::parseManifest(text, path.string(), error);
  EXPECT_TRUE(manifest) << error;
  return manifest ? manifest->entries : std::vector<skintool::ManifestEntry>{};
}

// One line per entry whose picture breaks `check`; empty when all pass.
template <typename Check>
std::string problemsInAllContainers(Check check) {
  std::ostringstream problems;
  for (const char* id : {"101", "102", "131", "165"}) {
    fs::path manifest = fs::path(SALTRUN_SKIN_SOURCE_DIR) / (std::string("manifest") + id + ".txt");
    for (const auto& entry : readManifest(manifest)) {
      Picture picture;
      fs::path path = fs::path(SALTRUN_SKIN_PICTURES_DIR) / entry.picture;
      if (!readPicture(path, picture)) {
        problems << id << ":" << entry.name << ": cannot read " << path << "\n";
        continue;
      }
      size_t bad = check(entry, picture);
      if (bad != 0) problems << id << ":" << entry.name << " (" << entry.picture << "): " << bad << " pixels\n";
    }
  }
  return problems.str();
}

TEST(SkinPictures, OpaqueEntriesCoverTheirWholeRectangle) {
  auto notOpaque = [](const skintool::ManifestEntry& entry, const Picture& picture) -> size_t {
    if (entry.colorKey != skintool::kNoColorKey) return 0;
    size_t count = 0;
    for (size_t i = 3; i < picture.rgba.size(); i += 4) count += picture.rgba[i] != 255;
    return count;
  };
  EXPECT_EQ(problemsInAllContainers(notOpaque), "") << "opaque entries with transparent pixels";
}

TEST(SkinPictures, KeyedEntriesDrawNoColourThatBecomesTheKey) {
  auto hitsKey = [](const skintool::ManifestEntry& entry, const Picture& picture) -> size_t {
    if (entry.colorKey == skintool::kNoColorKey) return 0;
    uint16_t key = packRgb565(entry.colorKey & 0xFF, (entry.colorKey >> 8) & 0xFF, (entry.colorKey >> 16) & 0xFF);
    size_t count = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
      count += picture.rgba[i + 3] >= 128 && packRgb565(picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]) == key;
    return count;
  };
  EXPECT_EQ(problemsInAllContainers(hitsKey), "") << "keyed entries with drawn pixels equal to the key";
}

TEST(SkinPictures, PicturesWithoutContentAreOnlyUsedForRectangles) {
  // A keyed picture that is entirely transparent draws nothing; that is right
  // only for entries that give a text or a tap zone its rectangle.
  auto empty = [](const skintool::ManifestEntry& entry, const Picture& picture) -> size_t {
    if (entry.colorKey == skintool::kNoColorKey) return 0;
    for (size_t i = 3; i < picture.rgba.size(); i += 4)
      if (picture.rgba[i] >= 128) return 0;
    static const char* const rectangleOnly[] = {"Win", "Bet", "Credit", "Coin", "Spins", "Any1", "Any2", "Any3",
                                                "Any4", "Any5", "GBWinTable3", "wndGameStandaloneWinValue",
                                                "wndGameStandaloneWinColumn1", "wndGameStandaloneWinColumn2",
                                                "wndGameStandaloneWinColumn3", "wndOptionsSound", "wndOptionsMusic",
                                                "wndStatisticsBalance", "wndStatisticsSpins", "wndStatisticsHighWin",
                                                "wndStatisticsAverageWin"};
    for (const char* name : rectangleOnly)
      if (entry.name == name) return 0;
    return picture.width * picture.height;
  };
  EXPECT_EQ(problemsInAllContainers(empty), "") << "entries whose picture is empty";
}

}  // namespace
