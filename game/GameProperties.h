// The money side of the game: coin value, credit, bet, wins and the
// statistics. Money is single-precision dollars, bets and wins whole coins;
// a win becomes dollars at the coin value current when it is settled.
#pragma once

#include <cstdint>

#include "game/ReelSymbol.h"

class GameProperties {
public:
  static constexpr float StartingCredit = 500.0f;

  // Credit 500, no bet, coin value 0.25, one spin, no wins or statistics.
  GameProperties();
  // `lastWin` also starts totalWinCoins and counts as won at `coinValue`;
  // `averageWin` over `spinsPlayed` is the money won before. The row starts
  // at -1 (none settled).
  GameProperties(float credit, int32_t bet, float coinValue, int32_t spinsCount, int32_t lastWin,
                 int32_t spinsPlayed, float highestWin, float averageWin);
  virtual ~GameProperties();
  GameProperties(const GameProperties&) = default;
  GameProperties& operator=(const GameProperties&) = default;

  // Row of the win table reported by the last settlement: 0 none, -1 before
  // the first.
  WinTableRow row() const { return row_; }
  float coinValue() const { return coinValue_; }
  float credit() const { return credit_; }
  int32_t bet() const { return bet_; }
  int32_t lastWin() const { return lastWin_; }
  int32_t totalWinCoins() const { return totalWinCoins_; }
  int32_t spinsCount() const { return spinsCount_; }
  int32_t spinsPlayed() const { return spinsPlayed_; }
  float highestWin() const { return highestWin_; }
  // The average loaded at start-up (or 0 after a reset); never recomputed.
  float averageWin() const { return averageWin_; }

  void setCredit(float credit) { credit_ = credit; }
  void setBet(int32_t bet) { bet_ = bet; }
  void setCoinValue(float coinValue) { coinValue_ = coinValue; }
  void setSpinsCount(int32_t spinsCount) { spinsCount_ = spinsCount; }

  // 0 -> 1 -> 2 -> 3 -> 1.
  void cycleBet();
  void addSpinsPlayed(int32_t count) { spinsPlayed_ += count; }
  // Lowers the credit by bet x coin value; nothing refuses a bet the credit
  // cannot cover, so the credit may become negative.
  void takeBet();
  // Counts `coins` as the last win and raises the highest win when this win,
  // in dollars at the current coin value, is above it.
  void recordWin(int32_t coins);
  // Pays `result` for the current bet at the current coin value, stores the
  // row and returns the new credit.
  float settleWin(SpinResult result);
  // A new game screen: coin value 0.25, one spin, no bet, no wins; credit and
  // statistics stay.
  void resetForNewScreen();
  // Credit 500 and no statistics.
  void resetStatistics();
  // Credit 500 and no statistics, compared exactly.
  bool isFresh() const;

  // The average win the statistics store: the money won over all spins
  // played, the runs before this one included; 0 when no spin has been
  // played.
  float averageWinForStatistics() const;
  // The money won over all spins played: the stored average times the stored
  // spins, then every win at the coin value it was played with.
  double moneyWon() const { return moneyWon_; }

private:
  WinTableRow row_ = -1;
  float coinValue_ = 0.25f;
  float credit_ = StartingCredit;
  int32_t bet_ = 0;
  int32_t lastWin_ = 0;
  int32_t totalWinCoins_ = 0;
  int32_t spinsCount_ = 1;
  int32_t spinsPlayed_ = 0;
  float highestWin_ = 0.0f;
  float averageWin_ = 0.0f;
  // Double: a long record of quarter-dollar wins stays exact.
  double moneyWon_ = 0.0;
};
