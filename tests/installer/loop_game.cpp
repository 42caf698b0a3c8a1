// The game, headless, playing its user for the update loop: started through
// the launcher (so with no command line), it learns what to do from the
// environment and appends what it saw to a report file, one line each:
//   SALTRUN_LOOP_MODE=update   OPTIONS, CHECK UPDATES, every offer accepted:
//                                box <button set> <text>
//                                end closed-by-game | conversation-over | timed-out
//   SALTRUN_LOOP_MODE=help     HELP, then the build the first page names:
//                                help <build>
//                                end help
// SALTRUN_LOOP_REPORT names the report file. It trusts the TEST update key.
// Built twice, as build 31 and as build 32: only the string table differs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/GameDriver.h"

int main() {
  const char* mode = std::getenv("SALTRUN_LOOP_MODE");
  const char* path = std::getenv("SALTRUN_LOOP_REPORT");
  if (!mode || !path) {
    std::fprintf(stderr, "loop game: SALTRUN_LOOP_MODE and SALTRUN_LOOP_REPORT must be set\n");
    return 2;
  }
  GameDriverPlan plan;
  plan.path = std::string(mode) == "help" ? GameDriverPlan::Path::Help : GameDriverPlan::Path::CheckUpdates;
  plan.realLimit = std::chrono::seconds(150);
  plan.updateKey = minisign::parsePublicKey(SALTRUN_LOOP_TEST_KEY);
  plan.report = [reportPath = std::string(path)](const std::string& line) {
    if (FILE* file = std::fopen(reportPath.c_str(), "a")) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
  };
  return runDrivenGame(std::move(plan));
}
