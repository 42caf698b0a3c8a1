// How the installer shows how far it has come.
#pragma once

#include <string>

class Progress {
public:
  virtual ~Progress() = default;
  // `percent` from 0 to 100; `stage` says what is being done.
  virtual void update(int percent, const std::string& stage) = 0;
  // A message for the user when the installation ends early.
  virtual void fail(const std::string& message) = 0;
  // The end: a line break after a bar, the window closed.
  virtual void finish() = 0;
};
