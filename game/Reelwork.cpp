/*
 * Picks three stops with spin and classifies them with evaluate, which reads each reel's pay-line
 * symbol at its stop and keeps the result for getLastResult. Stops come from a 64-entry table
 * indexed by rand() mod 64, so a position listed more often lands more often. createReels must run
 * first, because evaluate, its two helper tests and displaySymbolAt all read the reels.
 */
#include "game/Reelwork.h"

#include <cstdlib>

// Each entry is a stop position 1..22. Position 21, where the wild sits, appears once, and
// position 10 appears four times.
Reelwork::Reelwork()
    : stops{21, 13, 8,  8,  8,  1,  1,  1,  6,  6,  16, 16, 16, 6,  6,  4,
            4,  4,  19, 19, 12, 12, 12, 17, 17, 2,  2,  2,  2,  10, 10, 10,
            10, 14, 14, 14, 17, 17, 11, 13, 3,  5,  7,  9,  3,  5,  7,  9,
            11, 13, 20, 22, 18, 3,  3,  22, 7,  9,  11, 13, 15, 18, 20, 22} {}

Reelwork::~Reelwork() = default;

void Reelwork::createReels() {
  for (auto& reel : reels) reel = std::make_unique<Reel>();
}

void Reelwork::spin(int32_t& stop1, int32_t& stop2, int32_t& stop3) const {
  // Sequenced one after the other: the order of the draws is part of the
  // game's behaviour for a given seed.
  stop1 = stops[static_cast<size_t>(std::rand() % StopTableSize)];
  stop2 = stops[static_cast<size_t>(std::rand() % StopTableSize)];
  stop3 = stops[static_cast<size_t>(std::rand() % StopTableSize)];
}

// Each reel shows rows stop - 1, stop and stop + 1, and only the all-pay-line choice of the 27 is
// skipped. Each strip holds one wild, at position 21, so stops 20, 21 and 22 show it. Stops 21,
// 21, 21 give false here (ThreeWildsOnLine), while 22, 21, 21 give true.
bool Reelwork::hasThreeWildsOffLine(int32_t stop1, int32_t stop2, int32_t stop3) const {
  for (int offset1 = -1; offset1 <= 1; ++offset1) {
    if (reels[0]->symbolAt(stop1 + offset1) != SymbolWild) continue;
    for (int offset2 = -1; offset2 <= 1; ++offset2) {
      if (reels[1]->symbolAt(stop2 + offset2) != SymbolWild) continue;
      for (int offset3 = -1; offset3 <= 1; ++offset3) {
        if (offset1 == 0 && offset2 == 0 && offset3 == 0) continue;
        if (reels[2]->symbolAt(stop3 + offset3) == SymbolWild) return true;
      }
    }
  }
  return false;
}

bool Reelwork::hasBlankOnLine(int32_t stop1, int32_t stop2, int32_t stop3) const {
  return reels[0]->symbolAt(stop1) == SymbolBlank || reels[1]->symbolAt(stop2) == SymbolBlank ||
         reels[2]->symbolAt(stop3) == SymbolBlank;
}

SpinResult Reelwork::evaluate(int32_t stop1, int32_t stop2, int32_t stop3) {
  const ReelSymbol s1 = reels[0]->symbolAt(stop1);
  const ReelSymbol s2 = reels[1]->symbolAt(stop2);
  const ReelSymbol s3 = reels[2]->symbolAt(stop3);
  const bool wild1 = s1 == SymbolWild;
  const bool wild2 = s2 == SymbolWild;
  const bool wild3 = s3 == SymbolWild;
  auto isPlain = [](ReelSymbol symbol) { return symbol >= Symbol1 && symbol <= Symbol3; };

  // The first test that holds decides; the wild never stands in for a picture.
  SpinResult result;
  // Order matters: the off-line test comes first, and blanks are tested only after the wilds, so
  // one wild beside blanks still pays. Past the blank test every symbol is 1..4: 1,1,1 gives
  // ThreeSymbol1, 1,2,3 gives AnyThreeMixed and 1,2,4 gives NoWin, since isPlain leaves out
  // Symbol4.
  if (hasThreeWildsOffLine(stop1, stop2, stop3))
    result = ThreeWildsAnywhere;
  else if (wild1 && wild2 && wild3)
    result = ThreeWildsOnLine;
  else if ((wild1 && wild2) || (wild3 && wild2) || (wild3 && wild1))
    result = TwoWildsOnLine;
  else if (wild1 || wild2 || wild3)
    result = OneWildOnLine;
  else if (hasBlankOnLine(stop1, stop2, stop3))
    result = NoWin;
  else if (s1 == s2 && s2 == s3)
    result = s1 == Symbol1 ? ThreeSymbol1 : s1 == Symbol2 ? ThreeSymbol2 : s1 == Symbol3 ? ThreeSymbol3 : ThreeSymbol4;
  else if (isPlain(s1) && isPlain(s2) && isPlain(s3))
    result = AnyThreeMixed;
  else
    result = NoWin;
  lastResult = result;
  return result;
}

bool Reelwork::isBigWin(SpinResult result) const {
  switch (result) {
    case ThreeWildsOnLine:
    case ThreeWildsAnywhere:
    case ThreeSymbol1:
    case ThreeSymbol2:
    case ThreeSymbol3:
    case ThreeSymbol4:
      return true;
    default:
      return false;
  }
}

ReelSymbol Reelwork::displaySymbolAt(int position) const { return reels[0]->symbolAt(position); }
