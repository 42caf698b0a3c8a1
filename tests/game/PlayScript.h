// A scripted play session for the game tests: on an application timer, each
// step waits until it is ready, may take a screenshot, then acts. The timer
// fires inside whatever modal loop is current, so a script also answers
// message boxes and modal pages.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/G2App.h"
#include "platform/clock.h"
#include "platform/input.h"

namespace play_script {

struct Step {
  const char* name;
  std::function<bool(G2App*)> ready;
  std::function<void(G2App*)> act;
  const char* shot = nullptr;
};

inline constexpr uint32_t kTimer = 0x76;
inline std::vector<Step>* script = nullptr;
inline size_t at = 0;
// Takes the screenshot a step names.
inline std::function<void(const std::string&)> shooter;

// The timer callback: start it with app->setAppTimer(kTimer, 20, drive).
inline void drive(PimApp* self, uint32_t, uint32_t) {
  auto* game = static_cast<G2App*>(self);
  if (!script || at >= script->size()) {
    self->killAppTimer(kTimer);
    return;
  }
  Step& step = (*script)[at];
  if (!step.ready(game)) {
    return;
  }
  if (step.shot && shooter) {
    shooter(step.shot);
  }
  ++at;
  step.act(game);
}

// Runs `steps` in the application's own loop until the program ends. Whatever
// happens, the session ends: a stuck script closes the window after ten
// minutes of virtual time and fails instead of hanging.
inline void run(G2App* app, std::vector<Step>& steps) {
  script = &steps;
  at = 0;
  app->setAppTimer(kTimer, 20, drive);
  const uint64_t deadline = plat::nowMs() + 600000;
  uint64_t guard = plat::addClockListener([deadline](uint64_t now) {
    if (now > deadline) {
      plat::injectClose();
    }
  });
  app->run();
  plat::removeClockListener(guard);
  script = nullptr;
  EXPECT_EQ(at, steps.size()) << "stopped before: " << (at < steps.size() ? steps[at].name : "");
}

}  // namespace play_script
