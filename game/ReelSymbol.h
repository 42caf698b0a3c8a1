// The symbol codes of the reels and the ten results a spin can have.
#pragma once

#include <cstdint>

// A picture on a reel: -1 blank, 0 the wild, 1..4 the four pictures.
using ReelSymbol = int32_t;

constexpr ReelSymbol SymbolBlank = -1;
constexpr ReelSymbol SymbolWild = 0;
constexpr ReelSymbol Symbol1 = 1;
constexpr ReelSymbol Symbol2 = 2;
constexpr ReelSymbol Symbol3 = 3;
constexpr ReelSymbol Symbol4 = 4;

// The classification of three stops. The numeric values are stored and
// compared by the screens, so they are fixed; a value outside 0..9 may reach
// `payout`, which must treat it as no win.
enum SpinResult : int32_t {
  ThreeWildsOnLine = 0,
  ThreeWildsAnywhere = 1,
  TwoWildsOnLine = 2,
  OneWildOnLine = 3,
  ThreeSymbol1 = 4,
  ThreeSymbol2 = 5,
  ThreeSymbol3 = 6,
  ThreeSymbol4 = 7,
  AnyThreeMixed = 8,
  NoWin = 9,
};

// Row of the win table on the game screen, 1 (top) to 9; 0 means no row.
using WinTableRow = int32_t;
