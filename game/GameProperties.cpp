/*
 * Keeps the money record's arithmetic. The constructor rebuilds the money won from the stored
 * average, bets are taken from the credit and wins settled into it, and the resets and the
 * statistics average read the same fields.
 */
#include "game/GameProperties.h"

#include <cmath>

#include "game/Payout.h"

GameProperties::GameProperties() = default;

GameProperties::GameProperties(float credit, int32_t bet, float coinValue, int32_t spinsCount,
                               int32_t lastWin, int32_t spinsPlayed, float highestWin, float averageWin)
    : row_(-1),
      coinValue_(coinValue),
      credit_(credit),
      bet_(bet),
      lastWin_(lastWin),
      totalWinCoins_(lastWin),
      spinsCount_(spinsCount),
      spinsPlayed_(spinsPlayed),
      highestWin_(highestWin),
      averageWin_(averageWin),
      moneyWon_(static_cast<double>(lastWin) * coinValue) {
  // A damaged record's average (not a number, infinite, negative) counts as
  // nothing won before rather than spoiling every average after it.
  const double before = static_cast<double>(averageWin) * spinsPlayed;
  // Example: an average of 2.5 over 40 spins adds 100; with lastWin 4 at coin value 0.25,
  // moneyWon_ starts at 101.
  if (std::isfinite(before) && before > 0) moneyWon_ += before;
}

GameProperties::~GameProperties() = default;

// A negative bet, or one of 3 or more, starts again at 1.
void GameProperties::cycleBet() { bet_ = (bet_ >= 0 && bet_ < 3) ? bet_ + 1 : 1; }

void GameProperties::takeBet() { credit_ = credit_ - static_cast<float>(bet_) * coinValue_; }

void GameProperties::recordWin(int32_t coins) {
  totalWinCoins_ += coins;
  lastWin_ = coins;
  moneyWon_ += static_cast<double>(coins) * coinValue_;
  // A NaN highest win also fails the greater test below and is replaced.
  const float dollars = static_cast<float>(coins) * coinValue_;
  // Written as "not greater" so an equal win rewrites the same value.
  if (!(highestWin_ > dollars)) highestWin_ = dollars;
}

float GameProperties::settleWin(SpinResult result) {
  const Payout paid = payout(result, bet_);
  row_ = paid.row;
  recordWin(paid.coins);
  // Example: 10 coins at coin value 0.25 add 2.5 to the credit.
  credit_ = static_cast<float>(paid.coins) * coinValue_ + credit_;
  return credit_;
}

void GameProperties::resetForNewScreen() {
  coinValue_ = 0.25f;
  spinsCount_ = 1;
  bet_ = 0;
  lastWin_ = 0;
  totalWinCoins_ = 0;
}

void GameProperties::resetStatistics() {
  credit_ = StartingCredit;
  bet_ = 0;
  totalWinCoins_ = 0;
  spinsPlayed_ = 0;
  highestWin_ = 0.0f;
  averageWin_ = 0.0f;
  moneyWon_ = 0.0;
}

bool GameProperties::isFresh() const {
  return credit_ == StartingCredit && spinsPlayed_ == 0 && highestWin_ == 0.0f && averageWin_ == 0.0f;
}

float GameProperties::averageWinForStatistics() const {
  if (spinsPlayed_ == 0) return 0.0f;
  // spinsPlayed_ grows only through addSpinsPlayed, which settleWin does not call.
  return static_cast<float>(moneyWon_ / spinsPlayed_);
}
