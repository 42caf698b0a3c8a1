// A program that other programs start in tests. It appends to the file named
// by SALTRUN_PROBE_OUTPUT one line: its own file (as the platform sees it),
// its argument count and its arguments, separated by "|". It then exits with
// the code in SALTRUN_PROBE_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/resources.h"

int main(int argc, char** argv) {
  std::string line = plat::modulePath() + "|" + std::to_string(argc);
  for (int i = 1; i < argc; ++i) line += std::string("|") + argv[i];
  if (const char* output = std::getenv("SALTRUN_PROBE_OUTPUT")) {
    if (std::FILE* file = std::fopen(output, "a")) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
  }
  const char* code = std::getenv("SALTRUN_PROBE_EXIT");
  return code ? std::atoi(code) : 0;
}
