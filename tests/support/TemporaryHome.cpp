/*
 * Gives one test its own SALTRUN_HOME. The constructor keeps any earlier value, makes a unique
 * folder with mkdtemp and points the variable at it. The destructor restores or unsets the
 * variable and removes the folder.
 */
#include "tests/support/TemporaryHome.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace saltrun_testing {

TemporaryHome::TemporaryHome() {
  if (const char* value = std::getenv("SALTRUN_HOME")) previous_ = value;
  std::string pattern = (std::filesystem::temp_directory_path() / "saltrun-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make a temporary SALTRUN_HOME from " + pattern + ": " + std::strerror(errno));
  }
  path_ = pattern;
  // When setenv fails, the folder is removed here because a throwing constructor gets no
  // destructor.
  if (::setenv("SALTRUN_HOME", pattern.c_str(), 1) != 0) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    throw std::runtime_error("cannot set SALTRUN_HOME");
  }
}

TemporaryHome::~TemporaryHome() {
  if (previous_) {
    ::setenv("SALTRUN_HOME", previous_->c_str(), 1);
  } else {
    ::unsetenv("SALTRUN_HOME");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace saltrun_testing
