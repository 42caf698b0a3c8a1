// Money and statistics: bets, settlement, coin values and the fresh state.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "game/G2Game.h"
#include "game/G2Options.h"
#include "game/GameProperties.h"
#include "tests/support/TemporaryHome.h"

namespace {

// Default options give the starting record: 500 credit, no spins, no wins, coin value 0.25, no
// bet, a spin count of 1 and row -1 before any spin, and both that state and a default-built
// GameProperties count as fresh.
TEST(GamePropertiesTest, AFreshInstallationStartsAtFiveHundred) {
  const G2Options options;
  const G2Game game(G2Game::startingProperties(options));
  const GameProperties& properties = *game.getProperties();
  EXPECT_EQ(properties.credit(), 500.0f);
  EXPECT_EQ(properties.spinsPlayed(), 0);
  EXPECT_EQ(properties.highestWin(), 0.0f);
  EXPECT_EQ(properties.averageWin(), 0.0f);
  EXPECT_EQ(properties.coinValue(), 0.25f);
  EXPECT_EQ(properties.bet(), 0);
  EXPECT_EQ(properties.spinsCount(), 1);
  EXPECT_EQ(properties.row(), -1);
  EXPECT_TRUE(properties.isFresh());
  EXPECT_TRUE(GameProperties().isFresh());
}

// Only the four stored statistics come from the options; bet, last win and won coins still start
// at zero, and a credit other than 500 is enough to make the state not fresh.
TEST(GamePropertiesTest, StartsFromTheStoredStatistics) {
  G2Options options;
  options.setCredit(123.5f);
  options.setSpinsPlayed(42);
  options.setHighestWin(250.0f);
  options.setAverageWin(1.75f);
  const GameProperties properties = G2Game::startingProperties(options);
  EXPECT_EQ(properties.credit(), 123.5f);
  EXPECT_EQ(properties.spinsPlayed(), 42);
  EXPECT_EQ(properties.highestWin(), 250.0f);
  EXPECT_EQ(properties.averageWin(), 1.75f);
  EXPECT_EQ(properties.bet(), 0);
  EXPECT_EQ(properties.lastWin(), 0);
  EXPECT_EQ(properties.totalWinCoins(), 0);
  EXPECT_FALSE(properties.isFresh());
}

// The credit falls from 500 to 485, so a max bet is 3 coins at 5.00 each; three 21s pay 4000
// coins, and 4000 × 5 = 20000 is added to give 20485, while the highest win is kept in money and
// last win in coins.
TEST(GameTest, MaxBetAtFiveDollarsAndThreeWildsOnTheLine) {
  G2Game game{GameProperties()};
  GameProperties& properties = *game.getProperties();
  properties.setCoinValue(5.0f);
  game.betMax();
  properties.takeBet();
  EXPECT_EQ(properties.credit(), 485.0f);
  EXPECT_EQ(game.evaluate(21, 21, 21), 20485.0f);
  EXPECT_EQ(game.getReelwork()->getLastResult(), ThreeWildsOnLine);
  EXPECT_EQ(properties.row(), 1);
  EXPECT_EQ(properties.lastWin(), 4000);
  EXPECT_EQ(properties.totalWinCoins(), 4000);
  EXPECT_EQ(properties.highestWin(), 20000.0f);
}

// A 2-coin bet at 0.25 costs 0.5, and a losing line returns the credit unchanged with row 0.
TEST(GameTest, ALostSpinSettlesRowZeroAndKeepsTheCredit) {
  G2Game game{GameProperties()};
  game.setBet(2);
  game.getProperties()->takeBet();
  EXPECT_EQ(game.evaluate(1, 2, 4), 499.5f);
  EXPECT_EQ(game.getProperties()->row(), 0);
  EXPECT_EQ(game.getProperties()->lastWin(), 0);
}

// The constructor takes credit, bet and coin value first; takeBet subtracts 3 × 5 = 15 from 10
// with no check, leaving -5.
TEST(GameTest, NothingRefusesABetTheCreditCannotCover) {
  G2Game game{GameProperties(10.0f, 3, 5.0f, 1, 0, 0, 0.0f, 0.0f)};
  game.getProperties()->takeBet();
  EXPECT_EQ(game.getProperties()->credit(), -5.0f);
}

// Credit and highest win are money fixed when each win is settled, while totalWinCoins counts raw
// coins across both coin values: 10 + 10 = 20.
TEST(GameTest, ACoinValueChangeAffectsOnlyLaterWins) {
  G2Game game{GameProperties()};
  GameProperties& properties = *game.getProperties();
  game.setBet(1);
  properties.takeBet();                          // 500 - 0.25
  EXPECT_EQ(game.evaluate(2, 10, 14), 502.25f);  // 10 coins at 0.25
  properties.setCoinValue(5.0f);
  EXPECT_EQ(properties.credit(), 502.25f);
  EXPECT_EQ(properties.highestWin(), 2.5f);
  EXPECT_EQ(game.evaluate(2, 10, 14), 552.25f);  // the same 10 coins, now at 5
  EXPECT_EQ(properties.highestWin(), 50.0f);
  EXPECT_EQ(properties.totalWinCoins(), 20);
}

// Bets go up by one and wrap from 3 back to 1, never to 0.
TEST(GamePropertiesTest, CycleBet) {
  const int32_t cases[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}};
  for (const auto& c : cases) {
    GameProperties properties;
    properties.setBet(c[0]);
    properties.cycleBet();
    EXPECT_EQ(properties.bet(), c[1]) << "from " << c[0];
  }
}

// The highest win is compared in money, coins × coin value: 15 × 0.5 = 7.5 ties and keeps 7.5, 10
// × 1 = 10 raises it, 10 × 0.25 = 2.5 does not; the fifth constructor argument is the won-coin
// total, here 3.
TEST(GamePropertiesTest, RecordWinKeepsTheHighestWin) {
  struct Case {
    float highestBefore;
    float coinValue;
    int32_t coins;
    float highestAfter;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0, 0.0f},  {7.5f, 1.0f, 0, 7.5f},  {7.5f, 0.5f, 15, 7.5f},
      {7.5f, 1.0f, 10, 10.0f}, {7.5f, 0.25f, 10, 7.5f},
  };
  for (const Case& c : cases) {
    GameProperties properties(500.0f, 1, c.coinValue, 1, 3, 0, c.highestBefore, 0.0f);
    properties.recordWin(c.coins);
    EXPECT_EQ(properties.highestWin(), c.highestAfter)
        << "highest " << c.highestBefore << ", " << c.coins << " coins at " << c.coinValue;
    EXPECT_EQ(properties.lastWin(), c.coins);
    EXPECT_EQ(properties.totalWinCoins(), 3 + c.coins);
  }
}

// With no spins the average is 0 even when coins were won; otherwise 40 × 0.5 / 4 = 5.
TEST(GamePropertiesTest, AverageWinForStatistics) {
  struct Case {
    int32_t totalWinCoins;
    float coinValue;
    int32_t spinsPlayed;
    float average;
  };
  const Case cases[] = {{0, 0.25f, 0, 0.0f}, {40, 1.0f, 0, 0.0f}, {40, 0.5f, 4, 5.0f}, {3, 0.25f, 3, 0.25f}};
  for (const Case& c : cases) {
    const GameProperties properties(500.0f, 0, c.coinValue, 1, c.totalWinCoins, c.spinsPlayed, 0.0f, 0.0f);
    EXPECT_EQ(properties.averageWinForStatistics(), c.average)
        << c.totalWinCoins << " coins at " << c.coinValue << " over " << c.spinsPlayed << " spins";
  }
}

// The average goes on from the stored record: the stored average times the
// stored spins is what was won before, and each win counts at the coin value
// it was played with, whatever the coin value is later.
TEST(GamePropertiesTest, AverageWinContinuesTheStoredRecord) {
  struct Win {
    int32_t coins;
    float coinValue;
  };
  struct Case {
    const char* what;
    float storedAverage;
    int32_t storedSpins;
    std::vector<Win> spins;  // one entry a spin, 0 coins for a loss
    float coinValueAtSave;
    float average;
  } cases[] = {
      {"one loss after 100 spins at $1.00", 1.0f, 100, {{0, 0.25f}}, 0.25f, 100.0f / 101.0f},
      {"a new record", 0.0f, 0, {{10, 0.25f}, {0, 0.25f}}, 0.25f, 1.25f},
      {"coin value changed after the win", 0.0f, 0, {{10, 0.25f}}, 5.0f, 2.5f},
      {"wins at two coin values", 2.0f, 2, {{4, 5.0f}, {8, 0.5f}}, 1.0f, 28.0f / 4.0f},
      {"a damaged record's average", std::numeric_limits<float>::quiet_NaN(), 7, {{4, 0.25f}}, 0.25f, 1.0f / 8.0f},
      {"a damaged record's negative average", -3.0f, 1, {{4, 0.25f}}, 0.25f, 0.5f},
  };
  for (const Case& c : cases) {
    GameProperties properties(500.0f, 0, 0.25f, 1, 0, c.storedSpins, 0.0f, c.storedAverage);
    // The stored spins and average survive a new screen, so the record can continue after it.
    properties.resetForNewScreen();
    for (const Win& win : c.spins) {
      properties.setCoinValue(win.coinValue);
      properties.recordWin(win.coins);
      // The divisor grows here and not in recordWin, so a loss still counts as a spin.
      properties.addSpinsPlayed(1);
    }
    properties.setCoinValue(c.coinValueAtSave);
    EXPECT_FLOAT_EQ(properties.averageWinForStatistics(), c.average) << c.what;
  }
  // Without resetStatistics the 100 spins at an average of 1 would give 100/101 here, as in the
  // first case.
  GameProperties reset(500.0f, 0, 0.25f, 1, 0, 100, 0.0f, 1.0f);
  reset.resetStatistics();
  reset.recordWin(0);
  reset.addSpinsPlayed(1);
  EXPECT_EQ(reset.averageWinForStatistics(), 0.0f) << "a reset forgets the money won before";
}

TEST(GameTest, SaveStatisticsWithNoSpinsStoresAZeroAverage) {
  // The options write to a throwaway settings home, so the saved values cannot leak into other
  // cases.
  const saltrun_testing::TemporaryHome home;
  G2Game game{GameProperties(480.0f, 2, 1.0f, 1, 12, 0, 9.0f, 3.0f)};
  G2Options options;
  options.setAverageWin(99.0f);
  // With zero spins played the saved average is 0 and overwrites the 99 already set, while credit,
  // highest win and spins are copied across.
  game.saveStatistics(options);
  EXPECT_EQ(options.averageWin(), 0.0f);
  EXPECT_EQ(options.credit(), 480.0f);
  EXPECT_EQ(options.highestWin(), 9.0f);
  EXPECT_EQ(options.spinsPlayed(), 0u);
  // The game's own average is the start-up value; saving does not touch it.
  EXPECT_EQ(game.getProperties()->averageWin(), 3.0f);
}

// A new screen restores the coin value, spin count, bet and per-screen wins, but not credit, spins
// played or highest win; resetStatistics then brings back all four start values, since isFresh
// needs each of them.
TEST(GamePropertiesTest, ResetsKeepWhatTheyShould) {
  GameProperties properties(321.0f, 3, 5.0f, 50, 7, 12, 40.0f, 2.0f);
  properties.resetForNewScreen();
  EXPECT_EQ(properties.coinValue(), 0.25f);
  EXPECT_EQ(properties.spinsCount(), 1);
  EXPECT_EQ(properties.bet(), 0);
  EXPECT_EQ(properties.lastWin(), 0);
  EXPECT_EQ(properties.totalWinCoins(), 0);
  EXPECT_EQ(properties.credit(), 321.0f);
  EXPECT_EQ(properties.spinsPlayed(), 12);
  EXPECT_EQ(properties.highestWin(), 40.0f);
  EXPECT_FALSE(properties.isFresh());
  properties.resetStatistics();
  EXPECT_TRUE(properties.isFresh());
}

// Each case is off from the fresh state in only one value, by as little as 0.25 or one spin, so
// each of the four checks must hold on its own.
TEST(GamePropertiesTest, IsFreshNeedsAllFourStartValues) {
  struct Case {
    float credit;
    int32_t spinsPlayed;
    float highestWin;
    float averageWin;
  };
  const Case cases[] = {{500.25f, 0, 0.0f, 0.0f}, {500.0f, 1, 0.0f, 0.0f}, {500.0f, 0, 0.25f, 0.0f},
                        {500.0f, 0, 0.0f, 0.25f}};
  for (const Case& c : cases) {
    const GameProperties properties(c.credit, 0, 0.25f, 1, 0, c.spinsPlayed, c.highestWin, c.averageWin);
    EXPECT_FALSE(properties.isFresh()) << c.credit << " " << c.spinsPlayed << " " << c.highestWin << " "
                                       << c.averageWin;
  }
}

}  // namespace
