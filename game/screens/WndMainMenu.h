// WndMainMenu: the hub. RESUME (once a game screen has been shown), NEW GAME,
// STATISTICS, OPTIONS, HELP and EXIT.
#pragma once

#include "game/screens/WndCompositor.h"

class WndMainMenu : public WndCompositor {
public:
  enum Id : uint32_t {
    kBackground = 1,
    kResume = 2,
    kNewGame = 7,
    kStatistics = 8,
    kOptions = 9,
    kHelp = 10,
    kExit = 11,
    kTitle = 14,
  };
  // The message box identifier of the NEW GAME and EXIT questions.
  static constexpr uint32_t kQuestionBox = 12;

  explicit WndMainMenu(ScreenContext& context);
  ~WndMainMenu() override;

  uint32_t paint(PimPainter* painter) override;
  uint32_t onShowing(PimApp* app) override;
  uint32_t onShown(PimApp* app) override;
  uint32_t onKeyUp(PimApp* app, bool pressed) override;
  uint32_t onKeyDown(PimApp* app, bool pressed) override;
  uint32_t onKeyBack(PimApp* app, bool pressed) override;

  void resume();
  void newGame();
  void statistics();
  void options();
  void help();
  void exitGame();

  // The menu's appearances and actions so far in this process.
  static uint32_t actionCount();
  // For tests that start more than one application in a process.
  static void resetRun();

private:
  static uint32_t clicked(void* target, PimApp* app, PimComponent* component, uint32_t code);
  void addButton(uint32_t id, const char* entry, const wchar_t* caption, bool withDisabled);
  // The question box; true on YES.
  bool confirm(unsigned stringId);
};
