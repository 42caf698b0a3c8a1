// Progress as a bar on a terminal, redrawn in place; or, for a log or a pipe,
// one line per stage.
#pragma once

#include <cstdio>
#include <string>

#include "installer/Progress.h"

class TerminalProgress : public Progress {
public:
  // `bar`: draw the bar (the stream is a terminal) rather than lines.
  TerminalProgress(std::FILE* stream, bool bar);

  void update(int percent, const std::string& stage) override;
  void fail(const std::string& message) override;
  void finish() override;

private:
  std::FILE* stream_;
  bool bar_;
  bool open_ = false;  // a bar is drawn and its line not yet ended
  std::string stage_;
  int percent_ = -1;
};
