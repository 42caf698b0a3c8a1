// The headless stand-in for the desktop window: no native events, no surface;
// the frame buffer stays in memory (display_common.cpp) for tests to inspect.
#include <utility>

#include "platform/window_internal.h"

namespace plat::detail {
namespace {

PresentObserver& presentObserver() {
  static PresentObserver observer;
  return observer;
}

class HeadlessWindow final : public NativeWindow {
public:
  bool active() const override { return false; }
  void pumpEvents() override {}
  void waitEvents(int) override {}
  void wake() override {}
  bool openDisplay(HWND, const ScreenGeometry&) override { return true; }
  void closeDisplay() override {}
  void present(const uint16_t* pixels, const FrameDamage& changed) override {
    if (presentObserver()) presentObserver()(pixels, changed);
  }
  void show(int) override {}
  void raise() override {}
  void setCapture(bool) override {}
  void rotationChanged(DWORD) override {}
  std::optional<int> messageBox(const std::string&, const std::string&, UINT) override { return std::nullopt; }
  std::string presentation() const override { return ""; }
};

}  // namespace

void setHeadlessPresentObserver(PresentObserver observer) { presentObserver() = std::move(observer); }

NativeWindow* makeHeadlessWindow() {
  static HeadlessWindow window;
  return &window;
}

}  // namespace plat::detail
