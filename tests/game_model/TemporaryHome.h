// A fresh SALTRUN_HOME for one test, removed afterwards, so every case
// starts from an empty settings store.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TemporaryHome {
public:
  TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "saltrun-game-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
    setenv("SALTRUN_HOME", path_.c_str(), 1);
  }
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::string& path() const { return path_; }

private:
  std::string path_;
};
