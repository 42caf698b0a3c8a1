// AppDialog: a screen shown over another one with a translucent white veil
// and a filled box; it can end itself on a time-out, on any tap or on any key.
#pragma once

#include "ui/PimCompositor.h"

class AppDialog : public PimCompositor {
public:
  AppDialog(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
      : PimCompositor(id, x, y, width, height, parent) {}

  uint32_t paint(PimPainter* painter) override;
  // Takes the tick of a running doModal's time-out before anything else, so
  // the time-out works whatever a subclass's onMessage does.
  uint32_t handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  // Runs modally; with a time-out other than -1 (0xFFFFFFFF) the run ends
  // with 0 after that many milliseconds unless something ends it first.
  // The time-out's timer stops when the run ends, however it ends.
  virtual int32_t doModal(uint32_t timeoutMs);

  void setVeilOpacity(int32_t percent) { veilOpacity_ = percent; }
  // 0: none; 1: any pen message ends the dialog; 2: any key message does.
  void setCloseMode(uint32_t mode) { closeMode_ = mode; }
  void setBox(COLORREF fill, COLORREF border, int32_t opacity) {
    boxFill_ = fill;
    boxBorder_ = border;
    boxOpacity_ = opacity;
  }

protected:
  COLORREF boxFill_ = 0xC0C0C0;
  COLORREF boxBorder_ = 0xC0C0C0;
  int32_t boxOpacity_ = 100;
  int32_t veilOpacity_ = 30;
  uint32_t closeMode_ = 0;

private:
  // True when the owner screen handed this message over and goes on with it
  // itself should the dialog leave it unhandled.
  bool routedFromOwner();
  // Set while a message is passed on to the owner screen, whose own routing
  // hands it back to this dialog first.
  bool forwarding_ = false;
  // Set while doModal's time-out (timer 1) runs.
  bool timeOutRunning_ = false;
};
