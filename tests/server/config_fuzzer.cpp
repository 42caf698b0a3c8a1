// Any config file text must parse without crashing, and every error names
// its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/ServerConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ServerConfig config;
  std::vector<std::string> errors;
  bool ok = config.ParseText(std::string(reinterpret_cast<const char*>(data), size), &errors);
  if (ok != errors.empty()) std::abort();
  for (const auto& error : errors) {
    if (error.rfind("line ", 0) != 0) std::abort();
  }
  if (config.partSize < 1 || config.partSize > 1728) std::abort();
  return 0;
}
