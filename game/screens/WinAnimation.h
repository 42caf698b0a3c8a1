// WinAnimation: the big-win animation. Small symbol pictures fall over the
// win background with random sparkles, then the background fades out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/PimComponent.h"

class PimBitmap;
class PimSkinStore;
class ScreenContext;

class WinAnimation : public PimComponent {
public:
  static constexpr int kSymbolPictures = 5;
  static constexpr int kFlashPictures = 3;
  static constexpr uint32_t kFadeFrameMs = 10;

  // Placed at the skin entry "WinBackground" of the main skin, its pictures
  // from `skin` (the big-win container), which must outlive it.
  WinAnimation(ScreenContext& context, uint32_t id, PimSkinStore* skin, PimElement* parent);
  ~WinAnimation() override;

  uint32_t paint(PimPainter* painter) override;
  // One frame of the falling pictures at the given opacity of the background.
  virtual void paint(PimPainter* painter, int32_t opacity);
  // The whole animation: `frames` frames of falling pictures, twenty more
  // without new ones, then the fade-out.
  void run(int32_t frames, PimPainter* painter);

  struct Particle {
    int32_t x;
    int32_t y;
  };
  const std::vector<Particle>& particles() const { return particles_; }
  size_t pictureCount() const { return pictures_.size(); }
  // Frames drawn by the last run, fade included.
  int32_t framesDrawn() const { return framesDrawn_; }
  // Called after each frame is shown, with its number (screenshots, tests).
  void setFrameHook(std::function<void(int32_t frame)> hook) { frameHook_ = std::move(hook); }

private:
  void addPicture(PimBitmap* picture);
  void place(Particle& particle) const;
  void flash(PimPainter* painter);

  ScreenContext& context_;
  std::vector<PimBitmap*> pictures_;
  std::vector<Particle> particles_;
  bool stopRespawning_ = false;
  bool fading_ = false;
  int32_t opacity_ = 100;
  COLORREF key_ = 0xFFFFFFFF;
  int32_t framesDrawn_ = 0;
  std::function<void(int32_t)> frameHook_;
};
