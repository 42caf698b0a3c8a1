// Progress in a small window of its own, for an installer started from a menu
// or by the game, with no terminal to draw on. On the headless backend the
// window exists only in memory.
#pragma once

#include <string>

#include "installer/Progress.h"
#include "platform/wintypes.h"

class WindowProgress : public Progress {
public:
  WindowProgress();
  ~WindowProgress() override;
  WindowProgress(const WindowProgress&) = delete;
  WindowProgress& operator=(const WindowProgress&) = delete;

  // False when no window could be shown (the caller falls back to text).
  bool shown() const { return window_ != nullptr && displayOpen_; }

  void update(int percent, const std::string& stage) override;
  void fail(const std::string& message) override;
  void finish() override;

private:
  void close();

  HWND window_ = nullptr;
  bool displayOpen_ = false;
  int percent_ = -1;
};
