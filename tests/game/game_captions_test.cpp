// The two-line captions of the game's betting buttons, as the running game
// draws them: each line is its word drawn whole (never broken between
// letters), centred in the button's text rectangle, in its own band of the
// font's height, with nothing else over the button's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/G2App.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndMainMenu.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimFont.h"
#include "graphics/PimPainter.h"
#include "graphics/PimRaster.h"
#include "graphics/PimSkinStore.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/window.h"
#include "shell/PimMain.h"
#include "tests/game/PlayScript.h"
#include "tests/support/TemporaryHome.h"

namespace {

int instanceHandle;
PimApp* createGame() { return new G2App; }

struct CaptionCase {
  uint32_t id;
  const wchar_t* caption;
  const char* picture;  // the look the button has on a fresh game screen
  const char* font;
  int32_t left, right, top, bottom;  // text margins
};

class GameCaptionTest : public ::testing::Test {
 protected:
  void SetUp() override { play_script::prepareHeadlessGame(3); }
  void TearDown() override {
    if (pimApp()) pimFinishApplication();
  }
  void pump(uint32_t ms) {
    for (uint32_t done = 0; done < ms; done += 10) {
      plat::advanceClock(10);
      plat::pumpPendingMessages();
    }
  }

  saltrun_testing::TemporaryHome home;
};

std::vector<std::wstring> linesOf(const std::wstring& caption) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (true) {
    const size_t end = caption.find(L'\n', start);
    lines.push_back(caption.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return lines;
    start = end + 1;
  }
}

TEST_F(GameCaptionTest, TwoLineCaptionsShowEachWordWholeAndCentredOnItsLine) {
  pimRegisterAppFactory(createGame);
  ASSERT_TRUE(pimStartApplication(&instanceHandle, nullptr));
  G2App* app = g2App();
  pump(50);
  ASSERT_NE(app->mainMenu(), nullptr);
  play_script::tapElement(app->mainMenu()->findComponent(WndMainMenu::kNewGame));
  pump(50);
  ASSERT_EQ(app->currentScreen(), app->gameScreen());
  pump(3000);  // the screen's fade-in
  const std::string shots = std::getenv("SALTRUN_GAME_SHOTS") ? std::getenv("SALTRUN_GAME_SHOTS") : "";
  if (!shots.empty()) plat::saveFramePng(shots + "/captions.png");

  const CaptionCase cases[] = {
      // STOP SPIN starts disabled: nothing to stop without a bet.
      {WndGame::kStopSpin, L"STOP\nSPIN", "wndGameStandaloneStopSpinDisable", "GBbuttonsFontDisable", 11, 8, 11, 9},
      {WndGame::kBetOne, L"BET\nONE", "wndGameStandaloneOneBet", "GBbuttonsFont", 12, 11, 11, 9},
      {WndGame::kBetMax, L"BET\nMAX", "wndGameStandaloneMaxBet", "GBMaxBetbuttonsFont", 12, 8, 11, 9},
  };
  PimBitmap& canvas = pimPainter()->canvas();
  for (const CaptionCase& c : cases) {
    SCOPED_TRACE(c.picture);
    PimElement* button = app->gameScreen()->findComponent(c.id);
    ASSERT_NE(button, nullptr);
    PimBitmap* picture = app->skinMain()->getImage(c.picture);
    PimFont* font = app->font(c.font);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(font, nullptr);
    POINT at{};
    button->getScreenPos(&at);
    const int32_t width = button->getWidth() - c.left - c.right;
    const int32_t height = button->getHeight() - c.top - c.bottom;
    const int32_t lineHeight = font->image()->height();
    const std::vector<std::wstring> lines = linesOf(c.caption);
    const int32_t count = static_cast<int32_t>(lines.size());
    ASSERT_LE(count * lineHeight, height) << "every line has room";
    // The whole caption is one word for the layout: together its lines must
    // be narrower than the rectangle, or it is broken between letters.
    int32_t together = 0;
    for (const std::wstring& line : lines) {
      int32_t lineWidth = 0;
      ASSERT_TRUE(font->textWidth(line, &lineWidth));
      together += lineWidth;
    }
    EXPECT_LT(together, width) << "the lines together are " << together << " px";

    // The expected text rectangle: the picture, and each word drawn alone,
    // centred in its band; the bands sit as vertical centring places them.
    PimPainter expected(width, height);
    ASSERT_TRUE(pimCopy(expected.canvas(), 0, 0, width - 1, height - 1, *picture, c.left, c.top, kPimRotateNone));
    const int32_t gap = (height - count * lineHeight + 1) / (count + 1);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t top = gap * (k + 1) + k * lineHeight;
      expected.drawText(lines[static_cast<size_t>(k)], RECT{0, top, width - 1, top + lineHeight - 1}, 1, font, 100,
                        0xFFFFFF);
    }
    int mismatches = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const COLORREF shown = canvas.pixel(at.x + c.left + x, at.y + c.top + y);
        if (shown != expected.canvas().pixel(x, y) && ++mismatches <= 5) {
          ADD_FAILURE() << "text pixel (" << x << ", " << y << ") is " << std::hex << shown << ", expected "
                        << expected.canvas().pixel(x, y);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
