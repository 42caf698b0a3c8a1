// Programs the build puts beside the test binary (every program lands in
// bin/): helpers, tools and the framework's programs.
#pragma once

#include <string>

namespace saltrun_testing {

// The path of `name` in the test binary's own folder.
std::string siblingProgram(const std::string& name);

}  // namespace saltrun_testing
