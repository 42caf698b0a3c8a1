/*
 * Finds a program's path beside the running test binary, through /proc/self/exe.
 */
#include "tests/support/SiblingProgram.h"

#include <filesystem>

namespace saltrun_testing {

std::string siblingProgram(const std::string& name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

}  // namespace saltrun_testing
