// A file's whole content, for tests that look at what a program wrote.
#pragma once

#include <filesystem>
#include <string>

namespace saltrun_testing {

// The bytes of `path`; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace saltrun_testing
