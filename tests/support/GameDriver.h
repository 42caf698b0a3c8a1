// The game, headless, with a timer that plays its user: from the main menu
// it taps HELP and reports the build the first help page names, or taps
// OPTIONS, CHECK UPDATES and answers every box, reporting each one. The
// update test programs wrap it, each with its own way of reporting.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "online/Minisign.h"

struct GameDriverPlan {
  enum class Path { CheckUpdates, Help };
  Path path = Path::CheckUpdates;
  // The answer to an offer (a yes/no box).
  bool acceptOffer = true;
  // Report "download-from <part>" when the download starts and "parts <n>"
  // each time more parts are written.
  bool reportDownload = false;
  // Whatever the server does, the game is closed after this much real time.
  std::chrono::seconds realLimit{120};
  // Trusted for updates; without one the game keeps the key it was built with.
  std::optional<minisign::PublicKey> updateKey;
  // Gets each report line, without its line end:
  //   box <button set> <text>   a box came up or its text changed
  //   help <build>              the first help page names this build
  //   end help | conversation-over | timed-out | closed-by-game | not-started
  std::function<void(const std::string&)> report;
  // Runs before the game starts (to set its options, say).
  std::function<void()> beforeStart;
};

// Runs the game to its end; 0 once it ran, 1 if it did not start.
int runDrivenGame(GameDriverPlan plan);
