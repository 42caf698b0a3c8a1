// PimReceiver: all the application knows of the element tree it drives. The
// current screen, the holder of the pen capture and the targets of element
// timers are receivers; the tree (ui/) implements the interface, so the shell
// never needs the tree's own headers.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class PimApp;

class PimReceiver {
public:
  // Tells the application, which then stops the receiver's timers and lets
  // go of a pen capture it holds.
  virtual ~PimReceiver();

  // The element's own identifier (element timers are kept by receiver, not
  // by this number, which two elements may share).
  virtual uint32_t getId() = 0;
  // Entry point of every message for this receiver; *handled is set to 1 when
  // the result is to be used.
  virtual uint32_t handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) = 0;
  // A pen message of the main window while `owner` holds the pen capture;
  // this receiver is the current screen and hands the message to `owner` in
  // the coordinates the owner expects.
  virtual uint32_t routeCapturedPen(PimApp* app, PimReceiver* owner, UINT message, WPARAM wParam, LPARAM lParam,
                                    uint32_t* handled) = 0;
  // The receiver's own pen capture: what it captured, and letting go of it.
  virtual PimReceiver* getPenCapture() = 0;
  virtual void releasePenCapture() = 0;

protected:
  PimReceiver() = default;
  PimReceiver(const PimReceiver&) = default;
  PimReceiver& operator=(const PimReceiver&) = default;
};
