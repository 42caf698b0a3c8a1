// SALTRUN_SERVER: a server for the update check other than the one in the
// options, for one run of the game ("host", "host:port" or
// "host:port:tunnel port"), so that an operator can point a game at a test
// server without touching the stored settings. Updates are still taken only
// when signed with the key the game trusts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/NetClientParams.h"

// The variable's name.
inline constexpr const char* kServerOverrideVariable = "SALTRUN_SERVER";

// `params` with the host and ports of `text`; nothing when `text` is not of
// that form (an empty or over-long host, a host with spaces, control
// characters, "/" or "@", a port outside 1..65535).
std::optional<NetClientParams> overrideServer(const NetClientParams& params, std::string_view text);
