// The slot machine: three reels, the weighted stop table and the
// classification of three stop positions into a SpinResult.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/Reel.h"
#include "game/ReelSymbol.h"

class Reelwork {
public:
  static constexpr int StopTableSize = 64;

  // Fills the stop table; the reels do not exist until createReels.
  Reelwork();
  virtual ~Reelwork();
  Reelwork(const Reelwork&) = delete;
  Reelwork& operator=(const Reelwork&) = delete;

  // Creates reel 1, 2 and 3. Must run before spin, evaluate or
  // displaySymbolAt.
  void createReels();

  // Draws a stop position (1..22) for reel 1, 2 and 3 in that order, each
  // from stopTable[rand() mod 64] of the C library's generator. Does not
  // evaluate.
  void spin(int32_t& stop1, int32_t& stop2, int32_t& stop3) const;

  // Classifies the three stops, remembers the result and returns it.
  SpinResult evaluate(int32_t stop1, int32_t stop2, int32_t stop3);

  // True when a wild is visible on every reel (rows stop - 1, stop, stop + 1)
  // in some choice of rows other than all three on the pay line.
  bool hasThreeWildsOffLine(int32_t stop1, int32_t stop2, int32_t stop3) const;
  // True when any pay-line symbol is blank.
  bool hasBlankOnLine(int32_t stop1, int32_t stop2, int32_t stop3) const;

  // The result of the last evaluate; meaningful only after one.
  SpinResult getLastResult() const { return lastResult; }

  // Whether `result` earns the big-win animation: the wild and three-of-a-kind
  // results, not the mixed or partial-wild ones.
  bool isBigWin(SpinResult result) const;

  // The symbol at `position` of reel 1, for drawing the strip.
  ReelSymbol displaySymbolAt(int position) const;

  const std::array<int32_t, StopTableSize>& stopTable() const { return stops; }

private:
  std::array<std::unique_ptr<Reel>, 3> reels;
  std::array<int32_t, StopTableSize> stops;
  SpinResult lastResult = NoWin;
};
