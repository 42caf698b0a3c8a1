// WndSplash: the first screen, a background with the logo and a turning
// progress streak, shown while the application finishes its start-up. On its
// first timer tick or a key (not the volume keys) it fades to black and hands
// over to the main menu.
#pragma once

#include <memory>

#include "game/screens/WndCompositor.h"

class PimSkinStore;

class WndSplash : public WndCompositor {
public:
  static constexpr int kSkin = 101;
  static constexpr uint16_t kTimer = 1;

  explicit WndSplash(ScreenContext& context);
  ~WndSplash() override;

  uint32_t paint(PimPainter* painter) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onShowing(PimApp* app) override;

  int32_t progress() const { return progress_; }
  // Frames drawn by the start-up animation so far.
  int32_t animationFrames() const { return animationFrames_; }
  // Whether the start-up animation has run in this process.
  static bool animationDone();
  // For tests that start more than one application in a process.
  static void resetRun();

private:
  void drawFrame(PimPainter* painter, float angle);
  void handOver();

  std::unique_ptr<PimSkinStore> skin_;
  int32_t progress_ = 0;
  float angle_ = 0.0f;
  float streakX_ = 0.0f;
  float streakY_ = 0.0f;
  PimBitmap* logo_ = nullptr;
  int32_t animationFrames_ = 0;
  bool handedOver_ = false;
};
