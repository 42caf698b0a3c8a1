// What a player can hold the game to: the money and statistics it expects
// from the bets and wins it saw, and the checks of the screens against them.
// The random player and the fixed sequences share it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "game/G2App.h"
#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndStatistics.h"
#include "ui/AppText.h"

namespace player {

struct Ledger {
  float credit = 500.0f;
  int32_t spins = 0;
  double moneyWon = 0.0;
  float highest = 0.0f;

  // Starts from a stored record, as the game does.
  void load(const G2Options& stored) {
    credit = stored.credit();
    spins = static_cast<int32_t>(stored.spinsPlayed());
    moneyWon = static_cast<double>(stored.averageWin()) * spins;
    highest = stored.highestWin();
  }
  void reset() { *this = Ledger{}; }
  // One spin: the bet taken and the win paid, both at the coin value of the
  // spin, in the game's own single-precision steps.
  void spin(int32_t bet, int32_t winCoins, float coinValue) {
    credit = credit - static_cast<float>(bet) * coinValue;
    credit = static_cast<float>(winCoins) * coinValue + credit;
    const float dollars = static_cast<float>(winCoins) * coinValue;
    moneyWon += static_cast<double>(winCoins) * coinValue;
    if (!(highest > dollars)) highest = dollars;
    ++spins;
  }
  float average() const { return spins == 0 ? 0.0f : static_cast<float>(moneyWon / spins); }
};

inline bool sameCents(float a, float b) { return std::fabs(static_cast<double>(a) - b) < 0.005; }
inline bool sameAverage(float a, float b) { return std::fabs(static_cast<double>(a) - b) <= 1e-4 * (1.0 + std::fabs(b)); }

inline std::string describe(const char* what, double seen, double expected) {
  return std::string(what) + ": " + std::to_string(seen) + " where " + std::to_string(expected) + " was due";
}

// The record against the ledger; empty when they agree.
inline std::string compareRecord(const char* whose, const G2Options& record, const Ledger& ledger) {
  const std::string prefix = std::string(whose) + " ";
  if (!sameCents(record.credit(), ledger.credit)) return describe((prefix + "credit").c_str(), record.credit(), ledger.credit);
  if (record.spinsPlayed() != static_cast<uint32_t>(ledger.spins))
    return describe((prefix + "spins").c_str(), record.spinsPlayed(), ledger.spins);
  if (!sameCents(record.highestWin(), ledger.highest))
    return describe((prefix + "highest win").c_str(), record.highestWin(), ledger.highest);
  if (!sameAverage(record.averageWin(), ledger.average()))
    return describe((prefix + "average win").c_str(), record.averageWin(), ledger.average());
  return {};
}

// The CREDIT text of an idle game screen: the credit in whole coins, or what
// is left of it after the bet, never below nothing.
inline std::string checkCreditText(WndGame* screen, const GameProperties& properties) {
  const std::wstring text = screen->textOf(WndGame::kCreditText);
  const int32_t coins = static_cast<int32_t>(properties.credit() / properties.coinValue());
  const int32_t afterBet = coins - properties.bet();
  const std::wstring plain = L" " + std::to_wstring(coins > 0 ? coins : 0);
  const std::wstring net = L" " + std::to_wstring(afterBet > 0 ? afterBet : 0);
  if (text == plain || text == net) return {};
  return "CREDIT shows \"" + std::string(text.begin(), text.end()) + "\" for $" + std::to_string(properties.credit()) +
         " at $" + std::to_string(properties.coinValue()) + " with a bet of " + std::to_string(properties.bet());
}

// The statistics page's values against the record it shows.
inline std::string checkStatisticsPage(WndStatistics* page, const G2Options& record) {
  struct Value {
    uint32_t id;
    std::wstring due;
  } values[] = {{WndStatistics::kBalance, WndStatistics::money(record.credit())},
                {WndStatistics::kSpins, WndStatistics::count(record.spinsPlayed())},
                {WndStatistics::kHighestWin, WndStatistics::money(record.highestWin())},
                {WndStatistics::kAverageWin, WndStatistics::money(record.averageWin())}};
  for (const Value& value : values) {
    auto* text = dynamic_cast<AppText*>(page->findComponent(value.id));
    if (!text || text->text() != value.due) {
      const std::wstring shown = text ? text->text() : L"(none)";
      return "the statistics page shows \"" + std::string(shown.begin(), shown.end()) + "\" where the record holds \"" +
             std::string(value.due.begin(), value.due.end()) + "\"";
    }
  }
  return {};
}

}  // namespace player
