// Module resources compiled into each executable from assets/ by the build
// (cmake function saltrun_add_resources): typed binary resources such as
// "SKINDAT" 101 or "SOUND" 153, and the string table. An executable built
// without resources has none: every lookup reports a miss.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/wintypes.h"

namespace plat {

// The bytes of resource (type, id), or an empty span when the module has none.
// Types compare without regard to ASCII case. The bytes live as long as the
// process, aligned to 16 bytes.
std::span<const uint8_t> findResource(const std::string& type, int id);

// String-table entry `id` as UTF-8; empty when missing. `found` tells the two apart.
std::string loadString(UINT id, bool* found = nullptr);

// The running executable's own path (/proc/self/exe) and its folder; empty
// when the system cannot tell.
std::string modulePath();
std::string moduleDirectory();

}  // namespace plat
