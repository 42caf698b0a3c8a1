/*
 * Draws installer progress on a stdio stream, either as one bar line redrawn in place with a
 * carriage return or as one plain line per new stage. update skips calls that change nothing.
 * open_ records a bar line not yet ended, so fail and finish end it before anything else is
 * written.
 */
#include "installer/TerminalProgress.h"

#include <algorithm>

namespace {
constexpr int kBarWidth = 30;
}  // namespace

TerminalProgress::TerminalProgress(std::FILE* stream, bool bar) : stream_(stream), bar_(bar) {}

void TerminalProgress::update(int percent, const std::string& stage) {
  percent = std::clamp(percent, 0, 100);
  if (percent == percent_ && stage == stage_) return;
  if (!bar_) {
    if (stage != stage_) std::fprintf(stream_, "saltrun-install: %s\n", stage.c_str());
  } else {
    // Integer division rounds down: at 45% the bar fills 45 * 30 / 100 = 13 cells and leaves 17
    // blanks.
    int filled = percent * kBarWidth / 100;
    // Blanks after the stage wipe a longer one drawn before.
    std::fprintf(stream_, "\r[%s%s] %3d%% %-24s", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kBarWidth - filled), ' ').c_str(), percent, stage.c_str());
    open_ = true;
  }
  std::fflush(stream_);
  percent_ = percent;
  stage_ = stage;
}

void TerminalProgress::fail(const std::string& message) {
  if (open_) std::fputc('\n', stream_);
  open_ = false;
  std::fprintf(stream_, "saltrun-install: %s\n", message.c_str());
  std::fflush(stream_);
}

void TerminalProgress::finish() {
  if (open_) std::fputc('\n', stream_);
  open_ = false;
  std::fflush(stream_);
}
