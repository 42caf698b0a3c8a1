// The process's standard streams: whether a person is watching them.
#pragma once

namespace plat {

enum class StandardStream { Input, Output, Error };

// True when the stream is a terminal (not a file, a pipe or closed).
bool isTerminal(StandardStream stream);

}  // namespace plat
