/*
 * Formats each trace text as one time-stamped line and writes it to the trace file. The file is
 * opened and closed on every write while holding the mutex, so lines from the client's threads
 * never interleave.
 */
#include "transport/TraceFile.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"

TraceFile::TraceFile() : path_(plat::cacheDirectory() + "/TransportDbg.txt") {}

TraceFile::TraceFile(std::string path) : path_(std::move(path)) {}

std::string TraceFile::Line(const char* text, const std::tm& when) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%.2d/%.2d/%.4d %.2d:%.2d:%.2d  ", when.tm_mday, when.tm_mon + 1,
                when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
  std::string line = "NetClient >> ";
  line += stamp;
  if (text) line.append(text, strnlen(text, MaxText));
  // Cutting to MaxLine - 2 leaves room for the CR LF, so a written line is never longer than
  // MaxLine bytes.
  if (line.size() > MaxLine - 2) line.resize(MaxLine - 2);
  line += "\r\n";
  return line;
}

void TraceFile::Write(const char* text, bool newFile) {
  std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  std::string line = Line(text, when);
  std::lock_guard hold(lock_);
  std::FILE* file = std::fopen(path_.c_str(), newFile ? "wb" : "ab");
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}
