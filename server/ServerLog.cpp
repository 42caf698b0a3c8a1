/*
 * Formats each printf-style message into one stderr line, stamped with UTC time to the
 * millisecond. Debug lines pass only while the atomic verbose flag is set.
 */
#include "server/ServerLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace serverlog {
namespace {

std::atomic<bool> verbose{false};
std::mutex lineLock;

void write(const char* format, va_list arguments) {
  char text[1024];
  // Messages longer than 1023 characters are cut.
  vsnprintf(text, sizeof text, format, arguments);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &parts);
  // Only the write itself is locked, so concurrent lines do not interleave.
  std::lock_guard lock(lineLock);
  std::fprintf(stderr, "%s.%03ldZ saltrun-server: %s\n", stamp, now.tv_nsec / 1000000, text);
}

}  // namespace

void SetVerbose(bool value) { verbose.store(value); }
bool Verbose() { return verbose.load(); }

void Info(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  write(format, arguments);
  va_end(arguments);
}

void Debug(const char* format, ...) {
  if (!verbose.load()) return;
  va_list arguments;
  va_start(arguments, format);
  write(format, arguments);
  va_end(arguments);
}

}  // namespace serverlog
