// The payout table: what a result pays for one, two or three coins bet, and
// which row of the win table reports it.
#pragma once

#include <cstdint>

#include "game/ReelSymbol.h"

struct Payout {
  WinTableRow row;
  int32_t coins;
};

// Row and coins for `result` with `coinsBet` coins. A bet outside 1..3 still
// reports the row but pays 0 coins; a result outside 0..8 gives row 0, 0 coins.
Payout payout(SpinResult result, int32_t coinsBet);
