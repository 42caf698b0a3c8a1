/*
 * Tells whether standard input, output or error is a terminal, by descriptor 0, 1 or 2.
 */
#include "platform/console.h"

#include <unistd.h>

namespace plat {

bool isTerminal(StandardStream stream) {
  int descriptor = stream == StandardStream::Input ? 0 : stream == StandardStream::Output ? 1 : 2;
  return ::isatty(descriptor) == 1;
}

}  // namespace plat
