// The slot machine: strip, stop table, classification and payout.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "game/Payout.h"
#include "game/Reel.h"
#include "game/Reelwork.h"

namespace {

// SetUp builds the reels before each test, because stopTable, spin and evaluate work on the reels
// createReels prepares.
class ReelworkTest : public ::testing::Test {
protected:
  void SetUp() override { reelwork.createReels(); }
  Reelwork reelwork;
};

TEST(ReelTest, SymbolAtWrapsAroundTheStrip) {
  struct Case {
    int position;
    ReelSymbol symbol;
  };
  // The cases show a period of 22: 23 and 45 read like 1, 0 reads like 22, and -1 reads like 21.
  const Case cases[] = {{1, 4}, {2, 1}, {3, -1}, {8, 4}, {21, 0}, {22, -1}, {0, -1}, {23, 4}, {-1, 0}, {45, 4}};
  Reel reel;
  for (const Case& c : cases) EXPECT_EQ(reel.symbolAt(c.position), c.symbol) << "position " << c.position;
}

TEST_F(ReelworkTest, StopTableGivesThePayLineWeights) {
  std::map<ReelSymbol, int> weights;
  for (int32_t stop : reelwork.stopTable()) {
    ASSERT_GE(stop, 1);
    ASSERT_LE(stop, Reel::StripLength);
    ++weights[reelwork.displaySymbolAt(stop)];
  }
  // The weights add up to 64 stops, matching the modulo 64 that spin applies to each draw. For
  // example, 27 of the 64 stops show a blank on the pay line.
  const std::map<ReelSymbol, int> expected{{SymbolWild, 1}, {Symbol4, 6}, {Symbol3, 7},
                                           {Symbol2, 8},    {Symbol1, 15}, {SymbolBlank, 27}};
  EXPECT_EQ(weights, expected);
}

TEST_F(ReelworkTest, SpinDrawsReelOneTwoThreeFromTheGenerator) {
  for (unsigned seed : {1u, 7u, 2026u}) {
    // Reseeding replays the same rand() sequence. The first three values must therefore decide
    // reels one, two and three in that order, each as an index into the stop table.
    std::srand(seed);
    const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
    std::srand(seed);
    int32_t stop1 = 0, stop2 = 0, stop3 = 0;
    reelwork.spin(stop1, stop2, stop3);
    EXPECT_EQ(stop1, reelwork.stopTable()[static_cast<size_t>(r1 % 64)]) << "seed " << seed;
    EXPECT_EQ(stop2, reelwork.stopTable()[static_cast<size_t>(r2 % 64)]) << "seed " << seed;
    EXPECT_EQ(stop3, reelwork.stopTable()[static_cast<size_t>(r3 % 64)]) << "seed " << seed;
  }
}

TEST_F(ReelworkTest, ClassifiesStopTriples) {
  struct Case {
    std::array<int32_t, 3> stops;
    SpinResult result;
    WinTableRow row;
    std::array<int32_t, 3> coins;  // for a bet of 1, 2, 3
  };
  // A wild at a stop next to the pay line still counts toward ThreeWildsAnywhere, as 20,20,20
  // shows. The two top rows grow faster than the bet (1000, 2500, 4000); the other rows grow in
  // step with it.
  const Case cases[] = {
      {{21, 21, 21}, ThreeWildsOnLine, 1, {1000, 2500, 4000}},
      {{22, 21, 20}, ThreeWildsAnywhere, 2, {200, 500, 1000}},
      {{21, 21, 20}, ThreeWildsAnywhere, 2, {200, 500, 1000}},
      {{20, 20, 20}, ThreeWildsAnywhere, 2, {200, 500, 1000}},
      {{21, 21, 1}, TwoWildsOnLine, 8, {5, 15, 20}},
      {{1, 21, 21}, TwoWildsOnLine, 8, {5, 15, 20}},
      {{21, 1, 21}, TwoWildsOnLine, 8, {5, 15, 20}},
      {{21, 1, 8}, OneWildOnLine, 9, {2, 4, 6}},
      {{21, 3, 3}, OneWildOnLine, 9, {2, 4, 6}},
      {{3, 3, 21}, OneWildOnLine, 9, {2, 4, 6}},
      {{2, 10, 14}, ThreeSymbol1, 6, {10, 20, 30}},
      {{4, 12, 19}, ThreeSymbol2, 5, {20, 40, 60}},
      {{6, 16, 6}, ThreeSymbol3, 4, {50, 100, 150}},
      {{1, 8, 1}, ThreeSymbol4, 3, {100, 200, 300}},
      {{2, 4, 6}, AnyThreeMixed, 7, {2, 4, 6}},
      {{1, 2, 4}, NoWin, 0, {0, 0, 0}},
      {{1, 1, 2}, NoWin, 0, {0, 0, 0}},
      {{2, 2, 3}, NoWin, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto [stop1, stop2, stop3] = c.stops;
    SCOPED_TRACE(testing::Message() << "stops " << stop1 << ", " << stop2 << ", " << stop3);
    EXPECT_EQ(reelwork.evaluate(stop1, stop2, stop3), c.result);
    EXPECT_EQ(reelwork.getLastResult(), c.result);
    for (int32_t bet = 1; bet <= 3; ++bet) {
      const Payout paid = payout(c.result, bet);
      EXPECT_EQ(paid.row, c.row) << "bet " << bet;
      EXPECT_EQ(paid.coins, c.coins[static_cast<size_t>(bet - 1)]) << "bet " << bet;
    }
  }
}

// Every equally likely draw, classified: the distribution the payout table
// was designed for.
std::map<SpinResult, int> classifyAllDraws(Reelwork& reelwork) {
  // Walks all 64 × 64 × 64 = 262144 stop triples, each equally likely. The expected counts add up
  // to exactly that. The three-of-a-kind counts are the cubes of the stop weights, for example 15³
  // = 3375.
  std::map<SpinResult, int> counts;
  for (int32_t stop1 : reelwork.stopTable())
    for (int32_t stop2 : reelwork.stopTable())
      for (int32_t stop3 : reelwork.stopTable()) ++counts[reelwork.evaluate(stop1, stop2, stop3)];
  return counts;
}

TEST_F(ReelworkTest, AllDrawsGiveTheDesignedDistribution) {
  const std::map<SpinResult, int> expected{
      {ThreeWildsOnLine, 1},  {ThreeWildsAnywhere, 215}, {TwoWildsOnLine, 174}, {OneWildOnLine, 11832},
      {ThreeSymbol1, 3375},   {ThreeSymbol2, 512},       {ThreeSymbol3, 343},   {ThreeSymbol4, 216},
      {AnyThreeMixed, 22770}, {NoWin, 222706}};
  EXPECT_EQ(classifyAllDraws(reelwork), expected);
}

TEST_F(ReelworkTest, ReturnToPlayerPerBet) {
  const std::map<SpinResult, int> counts = classifyAllDraws(reelwork);
  constexpr double draws = 64.0 * 64.0 * 64.0;
  // Pinned to four decimals: a change to the table or the classification
  // changes the game's economy and must be deliberate.
  const double expected[] = {0.7508, 0.7944, 0.8625};
  // The return for a bet is the coins won summed over all draws, divided by 262144 × bet. For a
  // bet of 1 the coins total 196814, which gives 0.75078. The tolerance is half the last pinned
  // digit.
  for (int32_t bet = 1; bet <= 3; ++bet) {
    double coinsWon = 0;
    for (const auto& [result, count] : counts) coinsWon += static_cast<double>(payout(result, bet).coins) * count;
    const double returned = coinsWon / (draws * bet);
    std::printf("return to player, bet %d: %.6f (%.4f%%)\n", bet, returned, returned * 100.0);
    RecordProperty("rtp_bet" + std::to_string(bet), std::to_string(returned));
    EXPECT_NEAR(returned, expected[bet - 1], 0.00005) << "bet " << bet;
  }
}

TEST(PayoutTest, OutOfRangeBetsAndResults) {
  struct Case {
    int32_t result;
    int32_t bet;
    WinTableRow row;
  };
  // Bets outside 1 to 3 still name the result's row but pay nothing. Result values outside the
  // table, such as 10, -1 or 1000, give row 0.
  const Case cases[] = {{ThreeWildsOnLine, 0, 1}, {ThreeWildsOnLine, 4, 1}, {TwoWildsOnLine, -1, 8},
                        {NoWin, 1, 0},            {NoWin, 3, 0},            {10, 2, 0},
                        {-1, 1, 0},               {1000, 3, 0}};
  for (const Case& c : cases) {
    const Payout paid = payout(static_cast<SpinResult>(c.result), c.bet);
    EXPECT_EQ(paid.row, c.row) << "result " << c.result << " bet " << c.bet;
    EXPECT_EQ(paid.coins, 0) << "result " << c.result << " bet " << c.bet;
  }
}

TEST_F(ReelworkTest, BigWinsAreTheWildAndThreeOfAKindResults) {
  // Only the wild results shown true here and the four three-of-a-kind results are big wins. Two
  // wilds, one wild and mixed triples pay without being big.
  const std::map<SpinResult, bool> cases{
      {ThreeWildsOnLine, true}, {ThreeWildsAnywhere, true}, {TwoWildsOnLine, false}, {OneWildOnLine, false},
      {ThreeSymbol1, true},     {ThreeSymbol2, true},       {ThreeSymbol3, true},    {ThreeSymbol4, true},
      {AnyThreeMixed, false},   {NoWin, false}};
  for (const auto& [result, big] : cases) EXPECT_EQ(reelwork.isBigWin(result), big) << "result " << result;
}

}  // namespace
