// What the tests under a virtual X server share: looking for the programs
// they need, running a shell command, starting Xvfb on a display of its own
// choosing, and reading the screenshots ImageMagick's import takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace e2e {

// Whether `program` is on PATH.
bool onPath(const std::string& program);

// Everything `command` wrote to standard output, run by the shell.
std::string run(const std::string& command);

// Starts Xvfb (800x800, 24 bits, no TCP) and sets `display` to its ":N";
// a failure fails the test.
void startXvfb(std::unique_ptr<saltrun_testing::ChildProcess>* server, std::string* display);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Reads the PNG file at `path` as 8-bit RGB; false when it cannot.
bool readPng(const std::string& path, Image* image);

}  // namespace e2e
