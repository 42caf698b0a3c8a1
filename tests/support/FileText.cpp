/*
 * Reads the whole file in binary mode by streaming its buffer into a string.
 */
#include "tests/support/FileText.h"

#include <fstream>
#include <sstream>

namespace saltrun_testing {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace saltrun_testing
