// Shared by the shell and toolkit tests: an application and a screen that
// record what reaches them.
#pragma once

#include <string>
#include <vector>

#include "graphics/PimPainterDisplay.h"
#include "shell/PimApp.h"
#include "ui/PimCompositor.h"

namespace shell_testing {

struct Delivered {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// A screen that records every message its onMessage sees; messages listed in
// `handledMessages` are marked handled with the result 42.
class RecordingScreen : public PimCompositor {
public:
  RecordingScreen(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
      : PimCompositor(id, x, y, width, height, parent) {}
  uint32_t onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    delivered.push_back({message, wParam, lParam});
    for (UINT handledMessage : handledMessages) {
      if (handledMessage == message) {
        *handled = 1;
        return 42;
      }
    }
    return 0;
  }
  std::vector<UINT> messages(UINT first, UINT last) const {
    std::vector<UINT> result;
    for (const Delivered& entry : delivered) {
      if (entry.message >= first && entry.message <= last) {
        result.push_back(entry.message);
      }
    }
    return result;
  }
  std::vector<Delivered> delivered;
  std::vector<UINT> handledMessages;
};

struct TestSettings {
  uint32_t designOrientation = 0;
  bool allowMultipleInstances = false;
  bool displayPainter = false;  // hand the shell a display painter in initialize
};

class TestApp : public PimApp {
public:
  explicit TestApp(const TestSettings& settings) : settings_(settings) {}
  void configure(PimWindowSettings& settings, PimAppInfo&) override {
    settings.title = L"Shell test";
    settings.className = L"shell test application";
    settings.designOrientation = settings_.designOrientation;
    settings.allowMultipleInstances = settings_.allowMultipleInstances;
  }
  void initialize(const PimDisplayProperties& display) override {
    openedDisplay = display;
    if (settings_.displayPainter) {
      setPainter(new PimPainterDisplay(display, windowSettings().width, windowSettings().height,
                                     designOrientation()));
    }
    screen = new RecordingScreen(0x12, 0, 0, 240, 320, nullptr);
    setCurrentScreen(screen);
  }
  void shutdown() override { ++shutdowns; }

  PimDisplayProperties openedDisplay{};
  RecordingScreen* screen = nullptr;  // owned by the application once current
  int shutdowns = 0;

private:
  TestSettings settings_;
};

}  // namespace shell_testing
