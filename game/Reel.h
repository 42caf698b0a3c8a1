// One reel: a circular strip of 22 symbols, the same on every reel.
#pragma once

#include <vector>

#include "game/ReelSymbol.h"

class Reel {
public:
  static constexpr int StripLength = 22;

  Reel();
  virtual ~Reel();

  // The symbol at `position`. Positions are 1-based and circular: position p
  // shows strip index (p - 1) mod 22, so 0 shows the last entry and 23 the
  // first. Callers pass 0..23; any other value wraps the same way.
  ReelSymbol symbolAt(int position) const;

private:
  std::vector<ReelSymbol> strip;
};
