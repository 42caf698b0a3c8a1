// The built skin containers against what the screens need: every name the
// game looks up resolves, fixed-size pictures have their sizes, and every
// caption lays out in its rectangle with its font. The containers are
// embedded in this test as the game embeds them and loaded the same way.
#include <gtest/gtest.h>


#include "tools/preview/PreviewLayout.h"

namespace {

class SkinContentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    skins = new preview::SkinSet;
    // The game converts the large container on first use, the others at load.
    skins->main.setDeferredConversion(true);
    for (int id : {101, 102, 131, 165}) loaded[id] = skins->byId(id)->load(nullptr, id);
  }
  static void TearDownTestSuite() {
    delete skins;
    skins = nullptr;
  }
  static preview::SkinSet* skins;
  static std::map<int, bool> loaded;
};

preview::SkinSet* SkinContentTest::skins = nullptr;
std::map<int, bool> SkinContentTest::loaded;

TEST_F(SkinContentTest, EveryNameTheGameUsesResolves) {
  for (const auto& [id, names] : preview::requiredNames()) {
    SCOPED_TRACE("container " + std::to_string(id));
    ASSERT_TRUE(loaded[id]);
    PimSkinStore& store = *skins->byId(id);
    EXPECT_TRUE(store.damagedNames().empty());
    for (const auto& name : names) {
      int32_t width = 0, height = 0;
      EXPECT_NE(store.getPixels(name, width, height), nullptr) << "'" << name << "' missing";
    }
  }
}

TEST_F(SkinContentTest, MissingResourceLeavesTheStoreEmpty) {
  PimSkinStore store;
  EXPECT_FALSE(store.load(nullptr, 999));
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.resourceId(), 999);
  ASSERT_TRUE(store.load(nullptr, 131));
  EXPECT_EQ(store.size(), 6u);
  EXPECT_FALSE(store.load(nullptr, 998)) << "a failed load empties a loaded store";
  EXPECT_EQ(store.size(), 0u);
}

TEST_F(SkinContentTest, FixedSizePicturesHaveTheirSizes) {
  struct Case {
    int id;
    const char* name;
    int32_t width, height;
  } cases[] = {
      {101, "wndSplash", 240, 320},        {102, "GameBackground", 240, 320},
      {102, "wndGameStandalone", 240, 320}, {102, "WinBackground", 240, 320},
      {131, "-1", 62, 40},                  {131, "0", 62, 40},
      {131, "4", 62, 40},                   {165, "0", 19, 19},
      {165, "4", 19, 19},                   {165, "flash0", 42, 43},
      {165, "flash2", 42, 43},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.id) + " '" + row.name + "'");
    int32_t width = 0, height = 0;
    ASSERT_NE(skins->byId(row.id)->getPixels(row.name, width, height), nullptr);
    EXPECT_EQ(width, row.width);
    EXPECT_EQ(height, row.height);
  }
}

TEST_F(SkinContentTest, WinTableAnyLabelsShareOneImage) {
  int32_t width = 0, height = 0;
  uint8_t* first = skins->main.getPixels("Any1", width, height);
  ASSERT_NE(first, nullptr);
  for (const char* name : {"Any2", "Any3", "Any4", "Any5"}) {
    EXPECT_EQ(skins->main.getPixels(name, width, height), first) << name;
    POINT one{}, other{};
    skins->main.getPosition("Any1", one);
    skins->main.getPosition(name, other);
    EXPECT_TRUE(one.x != other.x || one.y != other.y) << name << " has its own position";
  }
}

TEST_F(SkinContentTest, EveryCaptionFitsItsRectangle) {
  // Two-line captions count as one word across their line feed: both lines
  // together must be narrower than the rectangle.
  auto fonts = preview::buildFonts(skins->main);
  for (const auto& screen : preview::screens()) {
    for (const auto& item : screen.items) {
      if (item.caption.empty()) continue;
      SCOPED_TRACE(screen.name + ": '" + item.entry + "' caption \"" + item.caption + "\" in " + item.font);
      auto font = fonts.find(item.font);
      ASSERT_NE(font, fonts.end());
      RECT rect{};
      ASSERT_TRUE(preview::itemRect(*skins, item, rect));
      if (item.kind == preview::Item::Kind::Button) rect = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
      std::string problem = preview::captionProblem(*font->second, item.caption, preview::captionRect(item, rect));
      EXPECT_EQ(problem, "");
    }
  }
}

// The fit check itself, on a font with known glyph widths: a 2 x 2 strip
// per glyph, so every glyph is 2 pixels wide and 2 high.
TEST(CaptionLayout, FollowsTheBitmapFontRules) {
  const std::wstring alphabet = L"AB ";
  std::vector<uint8_t> pixels(3 * 9 * 2, 0);
  for (int marker : {2, 5, 8}) pixels[3 * marker + 1] = 0xFC;  // green markers in row 0
  PimBitmap strip(pixels.data(), PimStorage::Heap, 9, 2, 3);
  PimFontBuffer font(&strip, std::wstring_view(alphabet), 0x0000FC00, 0x00F800F8);
  struct Case {
    const char* caption;
    RECT rect;
    bool fits;
  } cases[] = {
      {"AB", {0, 0, 4, 1}, true},           // 4 px in 5
      {"AB", {0, 0, 3, 1}, false},          // 4 px in 4: broken between characters
      {"A\nB", {0, 0, 4, 3}, true},         // two lines; the word is 4 px without the line feed
      {"A\nB", {0, 0, 4, 2}, false},        // ... in a rectangle one row too short
      {"A\nBB", {0, 0, 5, 3}, false},       // the whole word is 6 px: broken, line feed lost
      {"AA BB", {0, 0, 6, 3}, true},        // wraps into two lines of 2 px
      {"AA BB", {0, 0, 6, 1}, false},       // ... which need 4 rows
      {"AA BB", {0, 0, 10, 1}, true},       // one line: 4 + 2 + 4 < 11
      {"AX", {0, 0, 20, 20}, false},        // no glyph
      {"", {0, 0, 0, 0}, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string("\"") + row.caption + "\" in " + std::to_string(row.rect.right + 1) + "x" +
                 std::to_string(row.rect.bottom + 1));
    EXPECT_EQ(preview::captionProblem(font, row.caption, row.rect).empty(), row.fits)
        << preview::captionProblem(font, row.caption, row.rect);
  }
}

}  // namespace
