// A scripted play session for the game tests: on an application timer, each
// step waits until it is ready, may take a screenshot, then acts. The timer
// fires inside whatever modal loop is current, so a script also answers
// message boxes and modal pages.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/G2App.h"
#include "game/screens/WndGame.h"
#include "game/screens/WndMainMenu.h"
#include "game/screens/WndSplash.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "ui/PimElement.h"

namespace play_script {

// A headless start as every game test needs it: plenty of memory, no
// recorded system calls, the screens' once-per-run state forgotten, and a
// fixed random sequence for the reels.
inline void prepareHeadlessGame(unsigned seed) {
  plat::selectBackend(plat::Backend::Headless);
  plat::setMemoryStatus(plat::MemoryStatus{10, 1u << 30, 512u << 20, 1u << 30, 1u << 30, 1u << 30, 1u << 30});
  plat::clearSystemCalls();
  WndSplash::resetRun();
  WndMainMenu::resetRun();
  WndGame::resetRun();
  std::srand(seed);
}

// The centre of an element on the screen.
inline POINT centreOf(PimElement* element) {
  POINT at{};
  element->getScreenPos(&at);
  return POINT{at.x + element->getWidth() / 2, at.y + element->getHeight() / 2};
}

// A pen tap at the element's centre.
inline void tapElement(PimElement* element) {
  ASSERT_NE(element, nullptr);
  POINT at = centreOf(element);
  plat::injectPen(WM_LBUTTONDOWN, at.x, at.y);
  plat::injectPen(WM_LBUTTONUP, at.x, at.y);
}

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
