// The server's log: one line per event on stderr, with a UTC time stamp.
#pragma once

namespace serverlog {

void SetVerbose(bool verbose);
bool Verbose();
// printf-style; Debug lines appear only when verbose.
void Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace serverlog
