// One short run of the game as the game screen drives it: load the options,
// build the game from the stored statistics, play some spins, saving the
// statistics after each, as the next run must find them.
// Usage: stats_run <spins> <seed>. Prints the statistics at start and end.
#include <cstdio>
#include <cstdlib>

#include "game/G2Game.h"
#include "game/G2Options.h"

namespace {

void print(const char* when, const G2Options& options) {
  // Hexadecimal floats, so the test compares the exact bits.
  std::printf("%s credit=%a highest=%a average=%a spins=%u\n", when, static_cast<double>(options.credit()),
              static_cast<double>(options.highestWin()), static_cast<double>(options.averageWin()),
              options.spinsPlayed());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <spins> <seed>\n", argv[0]);
    return 2;
  }
  const int spins = std::atoi(argv[1]);
  std::srand(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));

  G2Options options;
  options.loadOrSave(true);
  print("start", options);

  G2Game game(G2Game::startingProperties(options));
  game.getProperties()->resetForNewScreen();
  game.getProperties()->setCoinValue(1.0f);
  game.betMax();
  for (int i = 0; i < spins; ++i) {
    game.getProperties()->takeBet();
    int32_t stop1 = 0, stop2 = 0, stop3 = 0;
    game.getReelwork()->spin(stop1, stop2, stop3);
    game.evaluate(stop1, stop2, stop3);
    game.getProperties()->addSpinsPlayed(1);
    game.saveStatistics(options);
  }
  print("end", options);
  return 0;
}
