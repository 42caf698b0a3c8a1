// WndStatistics: balance, spins played, highest and average win from the
// options record; RESET (while the game is not fresh) and BACK.
#pragma once

#include <string>

#include "game/screens/WndCompositor.h"

class WndStatistics : public WndCompositor {
public:
  enum Id : uint32_t {
    kBackground = 2,
    kBack = 5,
    kReset = 6,
    kBalance = 7,
    kSpins = 8,
    kHighestWin = 9,
    kAverageWin = 10,
    kBalanceLabel = 11,
    kSpinsLabel = 12,
    kHighestLabel = 13,
    kAverageLabel = 14,
    kTitle = 15,
  };

  WndStatistics(ScreenContext& context, PimElement* owner);
  ~WndStatistics() override;

  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onKeyBack(PimApp* app, bool pressed) override;

  void back();
  void reset();

  // "$%.2f" and "%d".
  static std::wstring money(float dollars);
  static std::wstring count(uint32_t spins);

private:
  static uint32_t clicked(void* target, PimApp* app, PimComponent* component, uint32_t code);
  void addValue(uint32_t id, const char* entry);
  void addLabel(uint32_t id, const char* entry, const wchar_t* caption, int32_t left, int32_t wider);
  void showValues();
  void setValue(uint32_t id, const std::wstring& text);
};
