// Score parser on arbitrary text: it must report faults, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/music/Score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  music::Score score;
  std::string error;
  music::parseScore(std::string_view(reinterpret_cast<const char*>(data), size), &score, &error);
  return 0;
}
