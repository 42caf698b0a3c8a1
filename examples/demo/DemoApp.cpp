// saltrun-demo: a small program on the application shell with the 240 x 320
// design surface. It answers the pen (a marker where tapped, a trail while
// dragging), the arrow keys (a cursor on a grid; Return changes its colour),
// an application timer (a clock bar that fills once a second, with a mark per
// second) and the device's rotation (the lit box of three at the top right).
// F1 to F6 play the game's sound effects (reel stop, spinning reels, click,
// win, big win, menu) and F7 starts the music or fades it out, through the
// real output device. Escape closes it.
//
// For tests and screenshots: SALTRUN_DEMO_LOG=<file> appends one line per
// event ("pen down 120 160", "key down 37", "rotation 1", "ready"), and
// SALTRUN_DEMO_FRAME=<file> writes the displayed frame as PNG after each
// handled pen release.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "game/SoundWrapper.h"
#include "graphics/PimPainter.h"
#include "graphics/PimPainterDisplay.h"
#include "platform/display.h"
#include "shell/PimApp.h"
#include "shell/PimMain.h"
#include "sound/PimSoundFragmentLoop.h"
#include "ui/PimCompositor.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr int kClockTimerId = 1;
constexpr uint32_t kClockTickMs = 100;
constexpr int kGrid = 20;
constexpr size_t kTrailLength = 24;

constexpr COLORREF kBackground = RGB(16, 32, 64);
constexpr COLORREF kPanel = RGB(32, 56, 104);
constexpr COLORREF kClockFill = RGB(240, 200, 40);
constexpr COLORREF kClockMark = RGB(255, 255, 255);
constexpr COLORREF kMarker = RGB(230, 40, 40);
constexpr COLORREF kTrail = RGB(250, 140, 140);
constexpr COLORREF kCursor = RGB(60, 220, 90);
constexpr COLORREF kCursorAlternate = RGB(80, 160, 255);
constexpr COLORREF kRotationOff = RGB(60, 70, 90);
constexpr COLORREF kRotationOn = RGB(250, 250, 250);

// Layout of the surface.
constexpr int kClockTop = 8;
constexpr int kClockHeight = 16;
constexpr int kClockWidth = 160;
constexpr int kRotationLeft = 180;
constexpr int kFieldTop = 40;

class EventLog {
public:
  EventLog() {
    if (const char* path = std::getenv("SALTRUN_DEMO_LOG"); path && *path) {
      file_ = std::fopen(path, "a");
    }
  }
  ~EventLog() {
    if (file_) {
      std::fclose(file_);
    }
  }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  void write(const std::string& line) {
    if (file_) {
      std::fprintf(file_, "%s\n", line.c_str());
      std::fflush(file_);
    }
  }

private:
  std::FILE* file_ = nullptr;
};

class DemoScreen : public PimCompositor {
public:
  explicit DemoScreen(EventLog& log) : PimCompositor(1, 0, 0, kWidth, kHeight, nullptr), log_(log) {}

  // One tick of the clock: only the bar is drawn and presented.
  void tick() {
    ++tenths_;
    PimPainter* painter = pimPainter();
    if (!painter) {
      return;
    }
    RECT bar{0, kClockTop, kClockWidth + 7, kClockTop + kClockHeight - 1};
    RECT saved{};
    painter->beginUpdate(&bar, &saved);
    drawClock(*painter);
    painter->endUpdate(&saved);
  }

  uint32_t paint(PimPainter* painter) override {
    if (!painter) {
      return 0;
    }
    painter->beginUpdate(nullptr, nullptr);
    drawAll(*painter);
    painter->endUpdate(nullptr);
    return 1;
  }

  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    switch (message) {
      case WM_PAINT:
        paint(pimPainter());
        *handled = 1;
        return 0;
      case WM_LBUTTONDOWN:
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP:
        onPen(message, static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
              static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
        *handled = 1;
        return 0;
      case WM_KEYDOWN:
      case WM_KEYUP:
        onKey(message == WM_KEYDOWN, static_cast<UINT>(wParam));
        *handled = 1;
        return 0;
      case PIM_WM_ROTATION_CHANGED:
        rotation_ = static_cast<uint32_t>(wParam);
        log_.write("rotation " + std::to_string(rotation_));
        *handled = 1;
        return 0;
      case PIM_WM_SETFOCUS:
        log_.write("focus gained");
        pimRepaint(nullptr);  // nothing was drawn while in the background
        return 0;
      case PIM_WM_KILLFOCUS:
        log_.write("focus lost");
        return 0;
      default:
        (void)app;
        return 0;
    }
  }

  void setRotation(uint32_t code) { rotation_ = code; }

private:
  void onPen(UINT message, int x, int y) {
    const char* kind = message == WM_LBUTTONDOWN ? "down" : message == WM_MOUSEMOVE ? "move" : "up";
    log_.write(std::string("pen ") + kind + " " + std::to_string(x) + " " + std::to_string(y));
    if (message == WM_LBUTTONDOWN) {
      trail_.clear();
    }
    trail_.push_back(POINT{x, y});
    if (trail_.size() > kTrailLength) {
      trail_.pop_front();
    }
    marker_ = POINT{x, y};
    hasMarker_ = true;
    pimRepaint(nullptr);
    if (message == WM_LBUTTONUP) {
      if (const char* path = std::getenv("SALTRUN_DEMO_FRAME"); path && *path) {
        bool saved = plat::saveFramePng(path);
        log_.write(saved ? "frame saved" : "frame not saved");
      }
    }
  }

  void onKey(bool down, UINT key) {
    log_.write(std::string("key ") + (down ? "down " : "up ") + std::to_string(key));
    if (!down) {
      return;
    }
    int columns = kWidth / kGrid;
    int rows = (kHeight - kFieldTop) / kGrid;
    switch (key) {
      case VK_LEFT:
        cursorColumn_ = (cursorColumn_ + columns - 1) % columns;
        break;
      case VK_RIGHT:
        cursorColumn_ = (cursorColumn_ + 1) % columns;
        break;
      case VK_UP:
        cursorRow_ = (cursorRow_ + rows - 1) % rows;
        break;
      case VK_DOWN:
        cursorRow_ = (cursorRow_ + 1) % rows;
        break;
      case VK_RETURN:
        alternate_ = !alternate_;
        break;
      case VK_ESCAPE:
        pimRequestClose();
        return;
      case VK_F1:
      case VK_F2:
      case VK_F3:
      case VK_F4:
      case VK_F5:
      case VK_F6:
      case VK_F7:
        if (soundKey_) {
          soundKey_(key);
        }
        return;
      default:
        return;
    }
    pimRepaint(nullptr);
  }

  // A solid rectangle of width x height at (x, y).
  static void fill(PimPainter& painter, int x, int y, int width, int height, COLORREF color) {
    painter.fillRect(x, y, width - 1, height - 1, color, color, 100);
  }

  void drawClock(PimPainter& painter) {
    fill(painter, 0, kClockTop, kClockWidth + 8, kClockHeight, kBackground);
    fill(painter, 4, kClockTop, kClockWidth, kClockHeight, kPanel);
    int tenthsOfSecond = static_cast<int>(tenths_ % 10);
    fill(painter, 4, kClockTop, kClockWidth * (tenthsOfSecond + 1) / 10, kClockHeight, kClockFill);
    int seconds = static_cast<int>((tenths_ / 10) % 10);
    for (int i = 0; i < seconds; ++i) {
      fill(painter, 4 + i * (kClockWidth / 10) + 6, kClockTop + kClockHeight - 5, 4, 3, kClockMark);
    }
  }

  void drawRotation(PimPainter& painter) {
    for (uint32_t code = 0; code < 3; ++code) {
      int left = kRotationLeft + static_cast<int>(code) * 18;
      fill(painter, left, kClockTop, 14, kClockHeight, code == rotation_ ? kRotationOn : kRotationOff);
    }
  }

  void drawAll(PimPainter& painter) {
    fill(painter, 0, 0, kWidth, kHeight, kBackground);
    drawClock(painter);
    drawRotation(painter);
    for (int x = 0; x < kWidth; x += kGrid) {
      fill(painter, x, kFieldTop, 1, kHeight - kFieldTop, kPanel);
    }
    for (int y = kFieldTop; y < kHeight; y += kGrid) {
      fill(painter, 0, y, kWidth, 1, kPanel);
    }
    COLORREF cursor = alternate_ ? kCursorAlternate : kCursor;
    fill(painter, cursorColumn_ * kGrid + 2, kFieldTop + cursorRow_ * kGrid + 2, kGrid - 3, kGrid - 3, cursor);
    for (size_t i = 1; i < trail_.size(); ++i) {
      painter.drawLine(trail_[i - 1].x, trail_[i - 1].y, trail_[i].x, trail_[i].y, 3, kTrail);
    }
    if (hasMarker_) {
      fill(painter, marker_.x - 8, marker_.y - 1, 17, 3, kMarker);
      fill(painter, marker_.x - 1, marker_.y - 8, 3, 17, kMarker);
    }
  }

public:
  std::function<void(UINT)> soundKey_;

private:
  EventLog& log_;
  uint64_t tenths_ = 0;
  uint32_t rotation_ = 0;
  int cursorColumn_ = 5;
  int cursorRow_ = 6;
  bool alternate_ = false;
  bool hasMarker_ = false;
  POINT marker_{0, 0};
  std::deque<POINT> trail_;
};

class DemoApp : public PimApp {
public:
  void configure(PimWindowSettings& settings, PimAppInfo& info) override {
    settings.title = L"Saltrun demo";
    settings.className = L"SaltrunDemo";
    settings.width = kWidth;
    settings.height = kHeight;
    std::swprintf(info.name, sizeof info.name / sizeof info.name[0], L"Saltrun demo");
  }

  void initialize(const PimDisplayProperties& display) override {
    if (!plat::gxBeginDraw()) {
      // Without a display there is nothing to show or touch: end at once, and
      // as a failure, so that whoever started us knows (the platform said why).
      std::fprintf(stderr, "%s: cannot run without a display\n", "saltrun-demo");
      std::exit(EXIT_FAILURE);
    }
    setPainter(new PimPainterDisplay(display, windowSettings().width, windowSettings().height,
                                     designOrientation()));
    auto* screen = new DemoScreen(log_);
    screen_ = screen;
    screen->setRotation(pimReadRotation());
    startSound();
    screen->soundKey_ = [this](UINT key) { onSoundKey(key); };
    screen->show();
    setAppTimer(kClockTimerId, kClockTickMs, [](PimApp* app, uint32_t, uint32_t) {
      static_cast<DemoApp*>(app)->screen_->tick();
    });
    log_.write("ready");
  }

  void shutdown() override {
    killAppTimer(kClockTimerId);
    if (music_) {
      music_->stop(false);
    }
    log_.write("shutdown");
  }

private:
  // The effects and the music come from the program's own "SOUND" resources,
  // as in the game. Without an output device they stay silent.
  void startSound() {
    sounds_ = std::make_unique<SoundWrapper>(instance(), [] { return true; });
    music_ = std::make_unique<PimSoundFragmentLoop>();
    if (music_->loadResource(instance(), 174, "SOUND", PimSoundFragmentLoop::KIND_OGG)) {
      music_->insertFragment(0, 19396);
      music_->appendFragment(0, 9698);
      music_->appendFragment(9698, 19396);
    }
  }

  void onSoundKey(UINT key) {
    static constexpr int effectForKey[] = {
        SoundWrapper::EFFECT_REEL_STOP, SoundWrapper::EFFECT_REELS_SPINNING, SoundWrapper::EFFECT_CLICK,
        SoundWrapper::EFFECT_WIN,       SoundWrapper::EFFECT_BIG_WIN,        SoundWrapper::EFFECT_MENU};
    if (key == VK_F7) {
      if (music_->isRunning()) {
        music_->stop(true);  // fades out over 1.6 s on the window thread
        log_.write("music fade");
      } else {
        log_.write(music_->start() ? "music start" : "music refused");
      }
      return;
    }
    int effect = effectForKey[key - VK_F1];
    log_.write("effect " + std::to_string(effect) + (sounds_->playEffect(effect) ? " played" : " dropped"));
  }

  EventLog log_;
  DemoScreen* screen_ = nullptr;  // owned by the shell as the current screen
  std::unique_ptr<SoundWrapper> sounds_;
  std::unique_ptr<PimSoundFragmentLoop> music_;
};

PimAppRegistration registration([]() -> PimApp* { return new DemoApp; });

}  // namespace
