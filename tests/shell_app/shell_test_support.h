// Shared by the shell tests: an application and a screen that record what
// reaches them, and a child process for the two-process tests.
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
      setPainter(new PimPainterDisplay(display));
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

// A program running beside the test, its standard output read line by line.
class Child {
public:
  Child(const std::string& program, const std::vector<std::string>& arguments);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // The next line, without its newline; empty at the end of the output.
  std::string readLine();
  // The exit status, or 128 + signal.
  int wait();

private:
  int pid_ = -1;
  int output_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

// A program built beside the test binary.
std::string siblingProgram(const std::string& name);

}  // namespace shell_testing
