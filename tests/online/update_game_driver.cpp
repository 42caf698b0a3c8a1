// The game, headless, as a program of its own for the update tests that need
// a whole process (to kill it, or to see it close itself): it trusts the TEST
// key, talks to the server on the loopback port it is given, and a timer
// plays the user: OPTIONS, CHECK UPDATES, then every box is answered and
// reported on standard output, one line each:
//   box <button set> <text>      a box came up or its text changed
//   download-from <part>         the download starts with this part
//   parts <n>                    n parts are written
//   end closed-by-game           the game closed itself (after install)
//   end conversation-over        the check ended; the driver closed the game
//   end timed-out                two minutes went by; the driver closed the game
//
// online_update_game <port> [yes|no] [builtin-key]
// With builtin-key the game keeps the key it was built with (a default build
// has none) instead of trusting the TEST key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "tests/support/GameDriver.h"
#include "game/G2Options.h"
#include "tests/support/FileText.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: online_update_game <port> [yes|no] [builtin-key]\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  GameDriverPlan plan;
  plan.acceptOffer = argc < 3 || std::strcmp(argv[2], "no") != 0;
  plan.reportDownload = true;
  plan.realLimit = std::chrono::seconds(120);
  if (argc < 4 || std::strcmp(argv[3], "builtin-key") != 0) {
    plan.updateKey = minisign::parsePublicKey(saltrun_testing::readFile(SALTRUN_TEST_UPDATE_KEY));
  }
  plan.report = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  plan.beforeStart = [port] {
    // Loopback only, quiet, and a few quick reconnects.
    G2Options options;
    options.loadOrSave(true);
    options.setSoundOn(0);
    options.setMusicOn(0);
    NetClientParams& connection = options.connection();
    std::memset(&connection, 0, sizeof connection);
    std::strcpy(connection.dns, "127.0.0.1");
    std::strcpy(connection.ip, "127.0.0.1");
    std::strcpy(connection.browseUrl, "127.0.0.1");
    connection.port = static_cast<uint32_t>(port) | (static_cast<uint32_t>(port) << 16);
    connection.reconnectCount = 3;
    connection.reconnectDelay = 200;
    options.loadOrSave(false);
  };
  return runDrivenGame(std::move(plan));
}
