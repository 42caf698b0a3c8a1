// saltrun-skintool: the manifest parser, and round trips from manifest and
// PNG pictures through the real tool into PimSkinStore.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/PimSkinStore.h"
#include "tests/support/SiblingProgram.h"
#include "tools/skintool/SkinManifest.h"

namespace fs = std::filesystem;

namespace {

// One parser case: manifest text and the substring its error must contain.
struct ManifestCase {
  const char* text;
  const char* error;  // substring of the message; null when it parses
};

TEST(SkinManifest, ParsesOrExplainsWithTheLine) {
  const ManifestCase cases[] = {
      {"version 7\nentry a a.png 1 -2 none\n", nullptr},
      {"# header\n\n  version 7 # seven\nentry a a.png +1 2 0x00F800F8\r\n", nullptr},
      {"version 7\n", nullptr},
      {"", "m:0: missing `version 7`"},
      {"entry a a.png 1 2 none\nversion 7\n", "m:1: entry before the version line"},
      {"version 6\n", "m:1: unsupported version 6"},
      {"version 7\nversion 7\n", "m:2: second version line"},
      {"version\n", "m:1: expected `version <number>`"},
      {"version 7\nentry a a.png 1 2\n", "m:2: expected `entry"},
      {"version 7\nentry a a.png 1 2 none extra\n", "m:2: expected `entry"},
      {"version 7\nentry a a.png 1.5 2 none\n", "m:2: x and y must be decimal"},
      {"version 7\nentry a a.png 1 99999999999 none\n", "m:2: x and y must be decimal"},
      {"version 7\nentry a a.png 1 2 red\n", "m:2: colour key must be"},
      {"version 7\nentry a a.png 1 2 0x\n", "m:2: colour key must be"},
      {"version 7\nentry a a.png 1 2 0x00FF00FF\n", "m:2: colour key 0x00FF00FF has bits"},
      {"version 7\nentry a a.png 1 2 0xFF000000\n", "m:2: colour key 0xFF000000 has bits"},
      {"version 7\n\nentry a a.png 1 2 none\nentry a b.png 1 2 none\n", "m:4: name 'a' already used on line 3"},
      {"version 7\nentry 0123456789012345678901234567890123456789012345678901234567890123 a.png 0 0 none\n",
       "longer than 63 bytes"},
      {"version 7\nimage a a.png 0 0 none\n", "m:2: unknown keyword 'image'"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    std::string error;
    // The result is tested as a bool, and error is filled only for the rows expected to fail.
    auto manifest = skintool::parseManifest(row.text, "m", error);
    if (!row.error) {
      // On an unexpected failure the message is printed to show why the row was refused.
      ASSERT_TRUE(manifest) << error;
      EXPECT_EQ(manifest->version, 7);
    } else {
      EXPECT_FALSE(manifest);
      // Only a substring is matched, so the wording after the quoted part may change without
      // breaking the row.
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
  }
  std::string error;
  // A separate parse checks the field values: a negative x, a picture path kept verbatim with its
  // slash, and a hexadecimal key.
  auto manifest = skintool::parseManifest("version 7\nentry n p/q.png -240 320 0x0000FC00\n", "m", error);
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->entries.size(), 1u);
  const auto& entry = manifest->entries[0];
  EXPECT_EQ(entry.name, "n");
  EXPECT_EQ(entry.picture, "p/q.png");
  EXPECT_EQ(entry.x, -240);
  EXPECT_EQ(entry.y, 320);
  EXPECT_EQ(entry.colorKey, 0x0000FC00u);
}

// RGBA, straight alpha.
struct Rgba {
  // Four bytes in the order of PNG_FORMAT_RGBA, so a vector of these can be handed straight to
  // libpng as its pixel buffer.
  uint8_t red, green, blue, alpha;
};

// Writes a width by height PNG through libpng's simplified API; pixels must hold width*height
// entries, row by row.
void writePng(const fs::path& path, int width, int height, const std::vector<Rgba>& pixels) {
  png_image image;
  // The simplified API needs a zeroed png_image before version and the sizes are set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 lets libpng use the tight stride for the width, and the null colormap fits a
  // non-palette format.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << image.message;
}

// The 24-bit bytes (blue, green, red) an 8-bit colour comes back as after
// the RGB565 round trip.
std::vector<uint8_t> quantised(uint8_t red, uint8_t green, uint8_t blue) {
  // The masks keep the top 5, 6 and 5 bits. For example, (0x12, 0x34, 0x56) gives {0x50, 0x34,
  // 0x10}, and (7, 3, 7) gives all zeros, so the conversion truncates rather than rounds.
  return {static_cast<uint8_t>(blue & 0xF8), static_cast<uint8_t>(green & 0xFC), static_cast<uint8_t>(red & 0xF8)};
}

// Gives each test its own temporary tree, named by process id and test name, which holds the
// manifest, the pictures, the container and the tool's stderr.
class SkinToolRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fs::temp_directory_path() /
                ("skintool-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears any leftover directory of the same name so that old pictures or output cannot leak
    // into this run.
    fs::remove_all(directory);
    // The sub folder is there for entries whose picture path has a directory part.
    fs::create_directories(directory / "pictures" / "sub");
  }
  void TearDown() override { fs::remove_all(directory); }

  // Writes the manifest, then runs the sibling saltrun-skintool through the shell with
  // single-quoted paths and stderr captured for errors(). The extra arguments are appended as
  // given, so callers quote their own paths.
  int runTool(const std::string& manifest, const std::string& extra = "") {
    // The temporary stream is closed at the end of this statement, so the manifest is complete on
    // disk before the tool starts.
    std::ofstream(directory / "skin.txt") << manifest;
    std::string command = "'" + saltrun_testing::siblingProgram("saltrun-skintool") + "' --manifest '" +
                          (directory / "skin.txt").string() + "' --pictures '" + (directory / "pictures").string() +
                          "' --output '" + output().string() + "' " + extra + " 2>'" +
                          (directory / "stderr.txt").string() + "'";
    // Tests compare this only with 0: any nonzero status counts as a failed run.
    return std::system(command.c_str());
  }
  fs::path output() const { return directory / "skin.skd"; }
  // If the tool wrote nothing, the stream fails and the result is an empty vector.
  std::vector<uint8_t> readOutput() const {
    std::ifstream in(output(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The '2>' redirect truncates the file on every run, so this holds only the last run's messages.
  std::string errors() const {
    std::ifstream in(directory / "stderr.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path directory;
};

TEST_F(SkinToolRoundTrip, EveryEntryComesBackWithPositionKeyAndPixels) {
  // clear has colour bytes but zero alpha, and faint is white at alpha 100; both become the key
  // where one is set.
  const Rgba magenta{255, 0, 255, 255}, clear{12, 34, 56, 0}, faint{255, 255, 255, 100};
  // (0xF8, 0xFC, 0xF8) already fits RGB565 and comes back unchanged, while (7, 3, 7) drops to
  // black.
  writePng(directory / "pictures" / "colours.png", 3, 2,
           {{0x12, 0x34, 0x56, 255}, {255, 255, 255, 255}, {0, 0, 0, 255},
            {0xF8, 0xFC, 0xF8, 255}, {7, 3, 7, 255}, {0x80, 0x40, 0x20, 255}});
  // The pixel at alpha 200 keeps its own colour unblended, while faint at alpha 100 becomes the
  // key.
  writePng(directory / "pictures" / "sub" / "keyed.png", 2, 2, {clear, magenta, {10, 200, 30, 200}, faint});
  // Three entries share this picture: its opaque green quantises to the key itself and its clear
  // pixel is replaced by the key, so both pixels read as keyGreen.
  writePng(directory / "pictures" / "any.png", 1, 2, {{0, 255, 0, 255}, {9, 9, 9, 0}});
  // Without a key, alpha 128 scales each channel by 128/255: 200 gives 100, 100 gives 50 and 50
  // gives 25. The fully clear pixel becomes black.
  writePng(directory / "pictures" / "halo.png", 2, 1, {{200, 100, 50, 128}, {255, 255, 255, 0}});
  ASSERT_EQ(runTool("version 7\n"
                    "entry wndOpaque colours.png -5 7 none\n"
                    "entry wndKeyed sub/keyed.png 0 0 0x00F800F8\n"
                    "entry Any2 any.png 20 21 0x0000FC00\n"
                    "entry Any1 any.png 10 11 0x0000FC00\n"
                    "entry Any3 any.png 30 31 0x0000FC00\n"
                    "entry halo halo.png 239 319 none\n"),
            0)
      << errors();

  PimSkinStore store;
  ASSERT_TRUE(store.load(readOutput()));
  // Names come back sorted bytewise whatever the manifest order, so the upper-case "Any" names
  // precede "halo".
  EXPECT_EQ(store.names(), (std::vector<std::string>{"Any1", "Any2", "Any3", "halo", "wndKeyed", "wndOpaque"}));
  EXPECT_TRUE(store.damagedNames().empty());

  struct Expected {
    const char* name;
    POINT position;
    COLORREF key;
    int32_t width, height;
    std::vector<std::vector<uint8_t>> pixels;
  };
  // Key bytes in stored order (blue, green, red): 0x00F800F8 has blue and red at 0xF8, and
  // 0x0000FC00 has green at 0xFC.
  const std::vector<uint8_t> keyMagenta = {0xF8, 0x00, 0xF8}, keyGreen = {0x00, 0xFC, 0x00};
  // 0xFFFFFFFF is the key reported for entries declared with none.
  const Expected expected[] = {
      {"wndOpaque", {-5, 7}, 0xFFFFFFFF, 3, 2,
       {quantised(0x12, 0x34, 0x56), quantised(255, 255, 255), quantised(0, 0, 0), quantised(0xF8, 0xFC, 0xF8),
        quantised(7, 3, 7), quantised(0x80, 0x40, 0x20)}},
      // Keyed: see-through pixels become the key, the rest keep their colour.
      {"wndKeyed", {0, 0}, 0x00F800F8, 2, 2, {keyMagenta, keyMagenta, quantised(10, 200, 30), keyMagenta}},
      {"Any1", {10, 11}, 0x0000FC00, 1, 2, {keyGreen, keyGreen}},
      {"Any2", {20, 21}, 0x0000FC00, 1, 2, {keyGreen, keyGreen}},
      {"Any3", {30, 31}, 0x0000FC00, 1, 2, {keyGreen, keyGreen}},
      // Without a key, alpha is composited over black.
      {"halo", {239, 319}, 0xFFFFFFFF, 2, 1, {quantised(100, 50, 25), quantised(0, 0, 0)}},
  };
  for (const auto& row : expected) {
    SCOPED_TRACE(row.name);
    POINT position{};
    ASSERT_TRUE(store.getPosition(row.name, position));
    EXPECT_EQ(position.x, row.position.x);
    EXPECT_EQ(position.y, row.position.y);
    COLORREF key = 0;
    ASSERT_TRUE(store.getColorKey(row.name, key));
    EXPECT_EQ(key, row.key);
    int32_t width = 0, height = 0;
    uint8_t* pixels = store.getPixels(row.name, width, height);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, row.width);
    ASSERT_EQ(height, row.height);
    // Pixels are read as packed 3-byte triples in PNG order, which for these widths means no
    // padding between rows.
    for (size_t i = 0; i < row.pixels.size(); ++i)
      EXPECT_EQ(std::vector<uint8_t>(pixels + 3 * i, pixels + 3 * i + 3), row.pixels[i]) << "pixel " << i;
  }
  int32_t width = 0, height = 0;
  // Entries that name the same picture must share one pixel block, so the two pointers are equal.
  EXPECT_EQ(store.getPixels("Any1", width, height), store.getPixels("Any3", width, height))
      << "one picture, one block";
}

TEST_F(SkinToolRoundTrip, DepfileNamesTheManifestAndEveryPicture) {
  writePng(directory / "pictures" / "a.png", 1, 1, {{1, 2, 3, 255}});
  writePng(directory / "pictures" / "sub" / "b.png", 1, 1, {{1, 2, 3, 255}});
  // a.png is named by two entries, but the check below only asks that it appear.
  ASSERT_EQ(runTool("version 7\nentry x a.png 0 0 none\nentry y sub/b.png 0 0 none\nentry z a.png 0 0 none\n",
                    "--depfile '" + (directory / "skin.d").string() + "'"),
            0)
      << errors();
  std::ifstream in(directory / "skin.d");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rfind from position 0 tests a prefix: the depfile must start with the output path and a colon.
  EXPECT_EQ(text.rfind(output().string() + ":", 0), 0u) << text;
  for (const char* path : {"skin.txt", "pictures/a.png", "pictures/sub/b.png"})
    EXPECT_NE(text.find((directory / path).string()), std::string::npos) << path << " in " << text;
}

// Builds a good container first; each bad manifest must then fail, name the manifest and line
// where one applies, and leave the container byte for byte as it was.
TEST_F(SkinToolRoundTrip, FailuresExplainAndLeaveTheOldContainer) {
  writePng(directory / "pictures" / "a.png", 1, 1, {{1, 2, 3, 255}});
  writePng(directory / "pictures" / "clear.png", 1, 1, {{1, 2, 3, 0}});
  // Text with a .png name, so the picture fails to decode rather than being missing.
  std::ofstream(directory / "pictures" / "broken.png") << "not a png";
  ASSERT_EQ(runTool("version 7\nentry x a.png 0 0 none\n"), 0) << errors();
  const auto good = readOutput();
  struct Case {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"version 7\nentry x missing.png 0 0 none\n", "skin.txt:2: picture"},
      {"version 7\nentry x broken.png 0 0 none\n", "skin.txt:2: picture"},
      {"version 7\nentry x a.png 0 0 0x00FF00FF\n", "skin.txt:2: colour key"},
      {"version 7\nentry x clear.png 0 0 none\nentry y clear.png 0 0 0x00F800F8\n", "different colour keys"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.manifest);
    EXPECT_NE(runTool(row.manifest), 0);
    EXPECT_NE(errors().find(row.message), std::string::npos) << errors();
    // The failed run must leave the earlier output untouched.
    EXPECT_EQ(readOutput(), good);
  }
}

}  // namespace
