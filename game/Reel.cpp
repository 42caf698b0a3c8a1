#include "game/Reel.h"

#include <cstddef>

Reel::Reel() : strip{4, 1, -1, 2, -1, 3, -1, 4, -1, 1, -1, 2, -1, 1, -1, 3, 1, -1, 2, -1, 0, -1} {}

Reel::~Reel() = default;

ReelSymbol Reel::symbolAt(int position) const {
  // Wrap both ways without relying on the sign of the remainder.
  int index = (position - 1) % StripLength;
  if (index < 0) index += StripLength;
  return strip[static_cast<size_t>(index)];
}
