/*
 * Test helpers: onPath and run go through the shell via system and popen, startXvfb learns the
 * display Xvfb picks from a pipe, and readPng decodes with libpng's simplified API.
 */
#include "XvfbSession.h"

#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace e2e {

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      output += buffer;
    }
    ::pclose(pipe);
  }
  return output;
}

void startXvfb(std::unique_ptr<saltrun_testing::ChildProcess>* server, std::string* display) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  saltrun_testing::ChildOptions options;
  // The write end becomes the child's descriptor 3, matching -displayfd 3; closing the parent's
  // copy lets the read below see end-of-file if Xvfb dies without writing.
  options.descriptor3 = pipe[1];
  options.connectStdio = false;
  ASSERT_NO_THROW(*server = std::make_unique<saltrun_testing::ChildProcess>(
                      "Xvfb", std::vector<std::string>{"-displayfd", "3", "-screen", "0", "800x800x24", "-nolisten",
                                                       "tcp"},
                      options));
  ::close(pipe[1]);
  std::string number;
  char c;
  // Reads up to the newline, so an output of "1\n" gives ":1".
  while (::read(pipe[0], &c, 1) == 1 && c != '\n') {
    number += c;
  }
  ::close(pipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
  *display = ":" + number;
}

bool readPng(const std::string& path, Image* image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    return false;
  }
  // Asking for RGB after begin_read makes the buffer width*height*3 tightly packed bytes (stride
  // 0), the layout Image::at expects.
  png.format = PNG_FORMAT_RGB;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  return png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
}

}  // namespace e2e
