// Loopback ports for tests that start a server of their own.
#pragma once

#include <cstdint>

namespace saltrun_testing {

// A loopback port nobody holds right now; throws std::runtime_error when
// none can be had.
uint16_t freeLoopbackPort();

// Whether something accepts connections on the loopback port.
bool acceptingOnLoopback(uint16_t port);

}  // namespace saltrun_testing
