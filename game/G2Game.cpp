/*
 * Joins the reels and the money record: the constructor creates the reels, evaluate hands the
 * three stops' result to settleWin, and saveStatistics copies the statistics out and writes all
 * options.
 */
#include "game/G2Game.h"

#include "game/G2Options.h"

G2Game::G2Game(const GameProperties& start) : reelwork(std::make_unique<Reelwork>()), properties(start) {
  reelwork->createReels();
}

G2Game::~G2Game() = default;

// No bet, coin value 0.25, one spin and no last win; everything else comes from the options.
GameProperties G2Game::startingProperties(const G2Options& options) {
  return GameProperties(options.credit(), 0, 0.25f, 1, 0, static_cast<int32_t>(options.spinsPlayed()),
                        options.highestWin(), options.averageWin());
}

float G2Game::evaluate(int32_t stop1, int32_t stop2, int32_t stop3) {
  return properties.settleWin(reelwork->evaluate(stop1, stop2, stop3));
}

void G2Game::saveStatistics(G2Options& options) const {
  options.setCredit(properties.credit());
  options.setSpinsPlayed(static_cast<uint32_t>(properties.spinsPlayed()));
  options.setHighestWin(properties.highestWin());
  options.setAverageWin(properties.averageWinForStatistics());
  options.loadOrSave(false);
}
