// Payloads made in memory for the tests: a gzip-compressed tar whose entries
// may carry any name, type and link target, hostile ones included.
#pragma once

#include <string>
#include <vector>

class TarBuilder {
public:
  TarBuilder& file(const std::string& name, const std::string& content, unsigned mode = 0644);
  TarBuilder& directory(const std::string& name, unsigned mode = 0755);
  TarBuilder& symlink(const std::string& name, const std::string& target);
  TarBuilder& hardlink(const std::string& name, const std::string& target);
  // A character device or a named pipe.
  TarBuilder& device(const std::string& name);
  TarBuilder& pipe(const std::string& name);

  // The tar (GNU format) compressed with gzip.
  std::string gzip() const;

private:
  struct Entry {
    std::string name;
    unsigned type;  // AE_IF...
    unsigned mode;
    std::string content;
    std::string target;
    bool hard = false;
  };
  std::vector<Entry> entries_;
};
