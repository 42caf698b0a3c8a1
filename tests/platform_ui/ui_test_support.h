// Shared by the window and shell tests: a private SALTRUN_HOME per test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ui_testing {

class TempHome {
public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "saltrun-ui-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    ::setenv("SALTRUN_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    ::unsetenv("SALTRUN_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

}  // namespace ui_testing
