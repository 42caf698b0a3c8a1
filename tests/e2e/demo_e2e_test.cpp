// saltrun-demo on the real backend under a virtual X server: a click reaches
// the program at design coordinates, the window shows the frame buffer, and
// the panel turns with Ctrl+R. Needs Xvfb, xdotool and ImageMagick's import.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "XvfbSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SiblingProgram.h"

namespace {

namespace fs = std::filesystem;

using e2e::Image;
using e2e::onPath;
using e2e::readPng;
using e2e::run;

class DemoEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "import"}) {
      if (!onPath(program)) {
        GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
      }
    }
    std::string pattern = (fs::temp_directory_path() / "saltrun-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    startServer();
  }
  void TearDown() override {
    demo_.reset();
    server_.reset();
    if (!folder_.empty()) {
      std::error_code ignored;
      fs::remove_all(folder_, ignored);
    }
  }

  void startServer() { e2e::startXvfb(&server_, &display_); }

  void startDemo() {
    std::string program = saltrun_testing::siblingProgram("saltrun-demo");
    saltrun_testing::ChildOptions options;
    options.connectStdio = false;
    options.environment = {{"DISPLAY", display_},
                           {"SALTRUN_BACKEND", "real"},
                           {"SALTRUN_HOME", folder_ + "/home"},
                           {"SALTRUN_DISPLAY", "480x640"},
                           {"SALTRUN_DEMO_LOG", logPath()},
                           {"SALTRUN_DEMO_FRAME", framePath()},
                           // The desktop libraries SDL2 loads keep allocations
                           // past exit; the shell's own leaks are checked by
                           // the headless tests.
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    ASSERT_NO_THROW(demo_ = std::make_unique<saltrun_testing::ChildProcess>(program, std::vector<std::string>{},
                                                                             options));
    ASSERT_TRUE(waitForLog("ready")) << log();
  }

  std::string logPath() const { return folder_ + "/demo.log"; }
  std::string framePath() const { return folder_ + "/frame.png"; }
  std::string log() const {
    std::ifstream file(logPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool waitForLog(const std::string& line, int count = 1) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      std::string text = log();
      int found = 0;
      for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
        if (at == 0 || text[at - 1] == '\n') {
          ++found;
        }
      }
      if (found >= count) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string xdotool(const std::string& arguments) {
    return run("DISPLAY=" + display_ + " xdotool " + arguments + " 2>&1");
  }
  // The demo window's position and size on the screen.
  std::map<std::string, int> geometry() {
    std::map<std::string, int> values;
    std::istringstream lines(xdotool("search --sync --name 'Saltrun demo' getwindowgeometry --shell"));
    std::string line;
    while (std::getline(lines, line)) {
      auto equals = line.find('=');
      if (equals != std::string::npos) {
        values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
      }
    }
    return values;
  }
  void click(int x, int y) { xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }
  bool screenshot(Image* image) {
    std::string path = folder_ + "/screen.png";
    run("DISPLAY=" + display_ + " import -window root " + path + " 2>&1");
    return readPng(path, image);
  }

  std::string folder_;
  std::string display_;
  std::unique_ptr<saltrun_testing::ChildProcess> server_;
  std::unique_ptr<saltrun_testing::ChildProcess> demo_;
};

TEST_F(DemoEndToEnd, ClickReachesTheProgramAndTheWindowShowsTheFrameDoubled) {
  startDemo();
  auto window = geometry();
  ASSERT_EQ(window["WIDTH"], 480);
  ASSERT_EQ(window["HEIGHT"], 640);
  int left = window["X"];
  int top = window["Y"];

  click(left + 101, top + 301);  // window pixel (101, 301) is design (50, 150)
  ASSERT_TRUE(waitForLog("frame saved")) << log();
  EXPECT_NE(log().find("pen down 50 150\npen up 50 150\n"), std::string::npos) << log();

  Image frame;
  ASSERT_TRUE(readPng(framePath(), &frame));
  ASSERT_EQ(frame.width, 480);
  ASSERT_EQ(frame.height, 640);
  Image screen;
  ASSERT_TRUE(screenshot(&screen));
  ASSERT_GE(screen.width, left + 480);
  ASSERT_GE(screen.height, top + 640);

  // Below the ticking clock bar the screen shows the saved frame, and every
  // design pixel covers a 2 x 2 block.
  int differing = 0;
  int brokenBlocks = 0;
  for (int y = 80; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      const uint8_t* shown = screen.at(left + x, top + y);
      const uint8_t* expected = frame.at(x, y);
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(shown[channel] - expected[channel]) > 8) {
          ++differing;
          break;
        }
      }
      const uint8_t* blockOrigin = frame.at(x & ~1, y & ~1);
      if (std::memcmp(blockOrigin, expected, 3) != 0) {
        ++brokenBlocks;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(brokenBlocks, 0);
  const uint8_t* marker = screen.at(left + 100, top + 300);
  EXPECT_GT(marker[0], 200) << "the tap marker is red where the pen went down";
  EXPECT_LT(marker[1], 80);

  xdotool("key Escape");
  EXPECT_EQ(demo_->waitFor(std::chrono::seconds(10)), 0);
  EXPECT_TRUE(waitForLog("shutdown")) << log();
}

TEST_F(DemoEndToEnd, CtrlRTurnsThePanelAndThePenWithIt) {
  startDemo();
  auto window = geometry();
  xdotool("mousemove --sync " + std::to_string(window["X"] + 10) + " " + std::to_string(window["Y"] + 10));
  xdotool("key ctrl+r");
  ASSERT_TRUE(waitForLog("rotation 1")) << log();
  for (int attempt = 0; attempt < 100 && geometry()["WIDTH"] != 640; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  window = geometry();
  ASSERT_EQ(window["WIDTH"], 640);
  ASSERT_EQ(window["HEIGHT"], 480);
  // The device turned by 90 degrees delivers (20, 10) on its 320 x 240 screen;
  // in the design's orientation that is (10, 320 - 20 - 1).
  click(window["X"] + 41, window["Y"] + 21);
  ASSERT_TRUE(waitForLog("frame saved")) << log();
  EXPECT_NE(log().find("pen down 10 299\n"), std::string::npos) << log();
  xdotool("key Left");
  ASSERT_TRUE(waitForLog("key down 40")) << "left on the turned device is down in the design\n" << log();
  xdotool("key ctrl+r");
  ASSERT_TRUE(waitForLog("rotation 2")) << log();
  xdotool("key ctrl+r");
  ASSERT_TRUE(waitForLog("rotation 0")) << log();
  xdotool("key Escape");
  EXPECT_EQ(demo_->waitFor(std::chrono::seconds(10)), 0);
}

// The game in the real window, driven by clicks at twice the design
// coordinates: menu -> NEW GAME -> BET MAX (one spin) -> BACK -> EXIT -> YES.
class GameEndToEnd : public DemoEndToEnd {
protected:
  void TearDown() override {
    game_.reset();
    DemoEndToEnd::TearDown();
  }
  void startGame() {
    std::string program = saltrun_testing::siblingProgram("saltrun");
    saltrun_testing::ChildOptions options;
    options.connectStdio = false;
    options.environment = {{"DISPLAY", display_},
                           {"SALTRUN_BACKEND", "real"},
                           {"SALTRUN_HOME", folder_ + "/home"},
                           {"SALTRUN_DISPLAY", "480x640"},
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    ASSERT_NO_THROW(game_ = std::make_unique<saltrun_testing::ChildProcess>(program, std::vector<std::string>{},
                                                                             options));
    std::istringstream lines(xdotool("search --sync --onlyvisible --name '^Saltrun$' getwindowgeometry --shell"));
    std::string line;
    while (std::getline(lines, line)) {
      auto equals = line.find('=');
      if (equals != std::string::npos) {
        window_[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
      }
    }
    ASSERT_EQ(window_["WIDTH"], 480);
    // Without a window manager the window starts without the focus.
    xdotool("windowfocus " + std::to_string(window_["WINDOW"]));
  }
  // A click at a point of the window (twice the design coordinates).
  void tap(int x, int y) {
    click(window_["X"] + x, window_["Y"] + y);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Whether a screen pixel shows the frame buffer's colour: RGB565 widened to
  // 24 bits by rounding or by repeating the top bits differs by one or two.
  static bool sameColour(const uint8_t* at, uint8_t red, uint8_t green, uint8_t blue) {
    return std::abs(at[0] - red) <= 2 && std::abs(at[1] - green) <= 2 && std::abs(at[2] - blue) <= 2;
  }
  // Waits until the window's pixel (x, y) has the colour; false on time-out.
  bool waitForPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue, const char* shotName) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      Image image;
      if (screenshot(&image)) {
        const uint8_t* at = image.at(window_["X"] + x, window_["Y"] + y);
        if (sameColour(at, red, green, blue)) {
          keep(shotName);
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Copies the last screenshot, cut to the window, to SALTRUN_GAME_SHOTS.
  void keep(const char* name) {
    const char* folder = std::getenv("SALTRUN_GAME_SHOTS");
    if (!folder || !name) {
      return;
    }
    run("convert " + folder_ + "/screen.png -crop 480x640+" + std::to_string(window_["X"]) + "+" +
        std::to_string(window_["Y"]) + " +repage " + std::string(folder) + "/" + name + " 2>&1");
  }

  std::unique_ptr<saltrun_testing::ChildProcess> game_;
  std::map<std::string, int> window_;
};

TEST_F(GameEndToEnd, NewGameBetMaxSpinAndExitInTheRealWindow) {
  startGame();
  // The cream panel behind the menu's buttons.
  ASSERT_TRUE(waitForPixel(30, 560, 230, 198, 148, "real-window-menu.png")) << "the main menu did not come up";
  tap(240, 268);  // NEW GAME
  // The game's table: the "1000" cell's dark background replaces the menu.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Image game;
  ASSERT_TRUE(screenshot(&game));
  const uint8_t* panel = game.at(window_["X"] + 30, window_["Y"] + 560);
  EXPECT_FALSE(sameColour(panel, 230, 198, 148)) << "still on the menu";
  tap(178, 588);  // BET MAX: one spin of three coins
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  Image spun;
  ASSERT_TRUE(screenshot(&spun));
  keep("real-window-after-spin.png");
  tap(60, 18);  // BACK
  ASSERT_TRUE(waitForPixel(30, 560, 230, 198, 148, nullptr)) << "BACK did not bring the menu";
  tap(240, 532);  // EXIT
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  Image question;
  ASSERT_TRUE(screenshot(&question));
  keep("real-window-exit-question.png");
  tap(120, 440);  // YES
  EXPECT_EQ(game_->waitFor(std::chrono::seconds(20)), 0) << "the game did not end on EXIT";
}

}  // namespace
