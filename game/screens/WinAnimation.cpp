/*
 * Plays the big-win effect over the game screen: symbol pictures fall as particles through the top
 * half of the box, flash pictures appear at random spots, then the box fades out. run drives it
 * all synchronously and paints each frame itself; paint(painter) redraws the current state at the
 * stored opacity. The first kSymbolPictures pictures are symbols and the next kFlashPictures are
 * flashes. Each added picture brings two particles, so the eight named pictures give sixteen.
 */
#include "game/screens/WinAnimation.h"

#include <cstdlib>

#include "game/SoundWrapper.h"
#include "game/screens/GameDrawing.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/WndCompositor.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimPainter.h"
#include "graphics/PimSkinStore.h"
#include "platform/clock.h"
#include "shell/PimApp.h"

WinAnimation::WinAnimation(ScreenContext& context, uint32_t id, PimSkinStore* skin, PimElement* parent)
    : PimComponent(id, nullptr, parent), context_(context) {
  RECT at = WndCompositor::skinRect(context_, "WinBackground");
  PimElement::setBounds(RECT{at.left, at.top, at.right - 1, at.bottom});
  if (skin) {
    // Picture "0"'s colour key is used for every picture.
    skin->getColorKey("0", key_);
    for (const char* name : {"0", "1", "2", "3", "4", "flash0", "flash1", "flash2"}) {
      addPicture(skin->getImage(name));
    }
  }
}

WinAnimation::~WinAnimation() = default;

void WinAnimation::addPicture(PimBitmap* picture) {
  pictures_.push_back(picture);
  particles_.push_back(Particle{0, 0});
  particles_.push_back(Particle{0, 0});
}

void WinAnimation::place(Particle& particle) const {
  // x falls in 8 to 217; every particle restarts at y 10.
  particle.x = 8 + std::rand() % 210;
  particle.y = 10;
}

void WinAnimation::flash(PimPainter* painter) {
  // Without all symbol and flash pictures, no flash is drawn.
  if (pictures_.size() < static_cast<size_t>(kSymbolPictures + kFlashPictures)) {
    return;
  }
  PimBitmap* picture = pictures_[static_cast<size_t>(kSymbolPictures + std::rand() % kFlashPictures)];
  // x is 0 to 219 past the box's left edge; y is 35 to 114 from the screen top.
  const int32_t x = rect_.left + std::rand() % 220;
  const int32_t y = 35 + std::rand() % 80;
  if (picture) {
    painter->drawImage(x, y, picture->width(), picture->height(), picture, 0, 0, key_, 100, 1);
  }
}

uint32_t WinAnimation::paint(PimPainter* painter) {
  paint(painter, opacity_);
  return 1;
}

void WinAnimation::paint(PimPainter* painter, int32_t opacity) {
  if (!painter || !showing()) {
    return;
  }
  RECT saved;
  painter->beginUpdate(&rect_, &saved);
  if (PimBitmap* background = WndCompositor::skinImage(context_, "WinBackground")) {
    painter->drawImage(rect_.left, rect_.top, background->width(), background->height(), background, 0, 0,
                       0xFFFFFFFF, opacity, 1);
  }
  // half is an absolute screen row, so particles at or below it are hidden; a bottom of 259 gives
  // 129.
  const int32_t half = rect_.bottom / 2;
  if (pictures_.size() >= static_cast<size_t>(kSymbolPictures)) {
    for (const Particle& particle : particles_) {
      if (particle.y < half) {
        // A new random symbol is picked each frame, so a particle changes picture as it falls.
        PimBitmap* picture = pictures_[static_cast<size_t>(std::rand() % kSymbolPictures)];
        if (picture) {
          drawSmoothPicture(painter, picture, particle.x, particle.y, key_, 1);
        }
      }
    }
  }
  flash(painter);
  painter->endUpdate(&saved);
}

void WinAnimation::run(int32_t frames, PimPainter* painter) {
  framesDrawn_ = 0;
  stopRespawning_ = false;
  fading_ = false;
  opacity_ = 100;
  for (Particle& particle : particles_) {
    place(particle);
  }
  if (ScreenContext* app = &context_) {
    app->play(SoundWrapper::EFFECT_BIG_WIN);
  }
  // Each frame a particle drops 0 to fall-1 pixels; std::max keeps the modulus at least 1, and 19
  // is used when there is no first picture.
  const int32_t fall = !pictures_.empty() && pictures_[0] ? std::max(1, pictures_[0]->height()) : 19;
  const int32_t half = rect_.bottom / 2;
  // The loop runs frames+20 times; in the last 19, no particles respawn and those left fall out.
  // For example, frames 100 gives 120 steps.
  for (int32_t i = 0; i <= frames + 19; ++i) {
    if (i > frames) {
      stopRespawning_ = true;
    }
    for (Particle& particle : particles_) {
      particle.y += std::rand() % fall;
      if (particle.y >= half && !stopRespawning_) {
        place(particle);
      }
    }
    // With a null painter nothing is drawn, but the particles still move and the hook still counts
    // frames.
    paint(painter, opacity_);
    ++framesDrawn_;
    if (frameHook_) {
      frameHook_(framesDrawn_);
    }
  }
  fading_ = true;
  PimBitmap* screen = WndCompositor::skinImage(context_, "wndGameStandalone");
  PimBitmap* background = WndCompositor::skinImage(context_, "WinBackground");
  // Fades in 21 steps from 100 down to 0, each redrawing the whole game screen under the
  // background so the box dissolves into it; frameHook_ is not called here.
  for (opacity_ = 100; opacity_ >= 0; opacity_ -= 5) {
    if (painter) {
      RECT saved;
      painter->beginUpdate(&rect_, &saved);
      if (screen) {
        painter->drawImage(0, 0, screen->width(), screen->height(), screen, 0, 0, 0xFFFFFFFF, 100, 1);
      }
      if (background) {
        painter->drawImage(rect_.left, rect_.top, background->width(), background->height(), background, 0, 0,
                           0xFFFFFFFF, opacity_, 1);
      }
      flash(painter);
      painter->endUpdate(&saved);
    }
    ++framesDrawn_;
    plat::sleep(kFadeFrameMs);
  }
  // Restores full opacity so a later paint draws the box normally.
  opacity_ = 100;
  fading_ = false;
}
