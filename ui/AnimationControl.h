// AnimationControl: the three reels of the slot machine. One tall strip
// picture is rendered once from the 22 symbol pictures; each reel is a window
// onto it, darkened by a gradient so the reels look curved. spinTo scrolls the
// three windows through the strip, lets each reel overshoot and spring back,
// and draws every frame straight into the application's painter, so a spin
// runs to its end inside the call.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/PimComponent.h"

class PimBitmap;

class AnimationControl : public PimComponent {
public:
  static constexpr int32_t kSymbolCount = 22;
  static constexpr int32_t kReelOffsets[3] = {0, 67, 134};
  static constexpr int32_t kAreaWidth = 200;
  static constexpr int32_t kScrollStep = 15;
  static constexpr int32_t kOvershootStep = 7;
  // Effects played through the sound hook: spinning reels, a reel stopping.
  static constexpr int kEffectSpinning = 4;
  static constexpr int kEffectStop = 2;

  // Plays effect `index`; with `wait` the call returns once it has sounded.
  using SoundHook = std::function<void(int index, bool wait)>;

  // The rectangle covers the first reel's window.
  AnimationControl(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent);
  ~AnimationControl() override;

  uint32_t paint(PimPainter* painter) override;

  void setRepeatCount(int32_t count) { repeatCount_ = count; }
  void setKeyColour(COLORREF key) { keyColour_ = key; }
  void setOpacity(int32_t percent) { opacity_ = percent; }
  void setSoundHook(SoundHook hook) { sound_ = std::move(hook); }
  // The picture of the next strip position (1..22 in order); not owned. A
  // null picture is kept as a gap, drawn as nothing.
  void addSymbol(PimBitmap* picture) { symbols_.push_back(picture); }

  // A picture of the control's size holding `picture` at (0, 0), multiplied
  // into every reel window.
  void buildGradient(PimBitmap* picture);
  // The strip: position 1 at the bottom of each copy, so scrolling down the
  // strip shows the positions in rising order.
  void buildStrip();
  // Animates every reel to its stop (1..22) and returns once all rest; reel
  // k then shows strip row 23 - stopk.
  void spinTo(int32_t stop1, int32_t stop2, int32_t stop3);

  int32_t reelPosition(int reel) const { return reelPos_[static_cast<size_t>(reel)]; }
  bool spinning() const { return spinning_ != 0; }
  PimBitmap* strip() const { return strip_.get(); }
  PimBitmap* gradient() const { return gradient_.get(); }
  int32_t symbolHeight() const;
  // The strip row drawn at the top of each reel window in the frames of the
  // last spinTo, in order (for the frame counts and the scrolling path).
  static constexpr int32_t kNotDrawn = INT32_MIN;
  struct Frame {
    std::array<int32_t, 3> sourceY;  // kNotDrawn: the reel kept its picture
  };
  const std::vector<Frame>& lastFrames() const { return frames_; }
  void setRecordFrames(bool record) { recordFrames_ = record; }
  // Called after each spin frame is shown, with its number (screenshots).
  void setFrameHook(std::function<void(size_t frame)> hook) { frameHook_ = std::move(hook); }
  bool hasFrameHook() const { return static_cast<bool>(frameHook_); }

private:
  // One reel window at screen position `screenX` from strip row `sourceY`,
  // then the gradient multiply over it.
  void drawReel(PimPainter* painter, int32_t screenX, int32_t sourceY);
  void frame(const RECT& clip, const std::array<int32_t, 3>& sourceY);
  void play(int index, bool wait);

  int32_t repeatCount_ = 1;
  COLORREF keyColour_ = 0xFFFFFFFF;
  int32_t opacity_ = 100;
  std::vector<PimBitmap*> symbols_;
  std::array<int32_t, 3> reelPos_{22, 22, 22};
  uint8_t spinning_ = 0;
  std::unique_ptr<PimBitmap> strip_;
  std::unique_ptr<PimBitmap> gradient_;
  SoundHook sound_;
  bool recordFrames_ = false;
  std::vector<Frame> frames_;
  std::function<void(size_t)> frameHook_;
  size_t frameNumber_ = 0;
};
