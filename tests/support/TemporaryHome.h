// A fresh SALTRUN_HOME for one test, removed afterwards, so every case starts
// from an empty settings store. The constructor throws when the folder cannot
// be made: a test must never run against the user's own settings, which an
// empty or unset SALTRUN_HOME would mean.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace saltrun_testing {

class TemporaryHome {
public:
  TemporaryHome();
  // Removes the folder and puts SALTRUN_HOME back as it was.
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

}  // namespace saltrun_testing
