/*
 * Looks up the win-table row that reports a spin result and its coin amounts for bets of one, two
 * and three, then picks the amount for the bet.
 */
#include "game/Payout.h"

Payout payout(SpinResult result, int32_t coinsBet) {
  // Columns: coins for a bet of 1, 2 and 3. TwoWildsOnLine is deliberately
  // not a multiple of its one-coin amount.
  struct Entry {
    WinTableRow row;
    int32_t coins[3];
  };
  Entry entry{0, {0, 0, 0}};
  switch (result) {
    case ThreeWildsOnLine: entry = {1, {1000, 2500, 4000}}; break;
    case ThreeWildsAnywhere: entry = {2, {200, 500, 1000}}; break;
    case ThreeSymbol4: entry = {3, {100, 200, 300}}; break;
    case ThreeSymbol3: entry = {4, {50, 100, 150}}; break;
    case ThreeSymbol2: entry = {5, {20, 40, 60}}; break;
    case ThreeSymbol1: entry = {6, {10, 20, 30}}; break;
    case AnyThreeMixed: entry = {7, {2, 4, 6}}; break;
    case TwoWildsOnLine: entry = {8, {5, 15, 20}}; break;
    case OneWildOnLine: entry = {9, {2, 4, 6}}; break;
    default: break;
  }
  int32_t coins = 0;
  // Example: OneWildOnLine with a bet of 2 gives row 9 and 4 coins; a bet of 5 keeps row 9 but
  // pays 0.
  switch (coinsBet) {
    case 1: coins = entry.coins[0]; break;
    case 2: coins = entry.coins[1]; break;
    case 3: coins = entry.coins[2]; break;
    default: break;
  }
  return {entry.row, coins};
}
