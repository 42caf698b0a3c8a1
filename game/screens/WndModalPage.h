// WndModalPage: a full-screen page run modally over its owner with a title
// and a BACK button; the options, statistics and help screens are built on
// it. BACK (or the back key) ends the run with its result.
#pragma once

#include <string>

#include "game/screens/WndCompositor.h"

class WndModalPage : public WndCompositor {
public:
  enum Id : uint32_t { kBackground = 1, kTitle = 2, kBack = 3 };

  // `titleEntry` and `backEntry` name the skin entries of the title bar and
  // the BACK button; `result` and `cascade` are what BACK ends the run with.
  WndModalPage(uint32_t id, PimElement* owner, const wchar_t* title, const char* titleEntry, const char* backEntry,
               int32_t result, bool cascade);
  ~WndModalPage() override;

  uint32_t onKeyBack(PimApp* app, bool pressed) override;
  void back();

private:
  static uint32_t clicked(void* target, PimApp* app, PimComponent* component, uint32_t code);

  int32_t result_;
  bool cascade_;
};
