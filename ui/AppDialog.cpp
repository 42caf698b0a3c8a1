/*
 * Implements a modal overlay screen. paint veils the whole painter in white, draws the box unless
 * a layer 1 exists, then the children. doModal arms timer 1 for a time-out around runModal and
 * always clears it afterwards; handleMessage takes that timer's tick before any subclass code.
 * onMessage ends the run on pen or key messages per closeMode_, repaints on paint messages, and
 * passes anything unhandled to the owner screen once, guarded by forwarding_.
 */
#include "ui/AppDialog.h"

#include "graphics/PimPainter.h"
#include "platform/window.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"

uint32_t AppDialog::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  painter->beginUpdate(nullptr, nullptr);
  // The veil covers the entire painter, not just the dialog's rectangle.
  painter->fillRect(0, 0, painter->width() - 1, painter->height() - 1, 0xFFFFFF, 0xFFFFFF, veilOpacity_);
  if (!findLayer(1)) {
    POINT position;
    getScreenPos(&position);
    painter->fillRect(position.x, position.y, getWidth() - 1, getHeight() - 1, boxFill_, boxBorder_, boxOpacity_);
  }
  PimCompositor::paint(painter);
  painter->endUpdate(nullptr);
  return 1;
}

bool AppDialog::routedFromOwner() {
  auto* owner = dynamic_cast<PimCompositor*>(parent_);
  return owner && owner->routingToOverlay();
}

int32_t AppDialog::doModal(uint32_t timeoutMs) {
  if (timeoutMs != 0xFFFFFFFF) {
    // The flag holds setElementTimer's result, so a timer that fails to start is never killed
    // later.
    timeOutRunning_ = setElementTimer(this, 1, timeoutMs);
  }
  int32_t result = runModal();
  if (timeOutRunning_) {
    killElementTimer(this, 1);
    timeOutRunning_ = false;
  }
  return result;
}

uint32_t AppDialog::handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (message == PIM_WM_ELEMENT_TIMER && wParam == 1 && timeOutRunning_) {
    killElementTimer(this, 1);
    timeOutRunning_ = false;
    // A time-out ends the run with result 0.
    endModal(0, 1);
    *handled = 1;
    return 0;
  }
  return PimCompositor::handleMessage(app, message, wParam, lParam, handled);
}

uint32_t AppDialog::onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (message == PIM_WM_ELEMENT_TIMER) {
    // A timer tick that handleMessage didn't take, with no doModal time-out running, still ends
    // the run with 0.
    killElementTimer(this, 1);
    endModal(0, 1);
    *handled = 1;
  } else if ((closeMode_ == 1 && pimIsPenMessage(message)) ||
             (closeMode_ == 2 && message >= WM_KEYFIRST && message <= WM_KEYLAST)) {
    endModal(0, 1);
    *handled = 1;
  } else if (message == WM_PAINT || message == 0x0014) {  // WM_ERASEBKGND
    paint(pimPainter());
    // Validating the window stops the same paint request from arriving again.
    plat::validateRect(pimMainWindow(), nullptr);
    *handled = 1;
  } else if (!*handled && parent_ && !forwarding_ && !routedFromOwner()) {
    // The owner's routing hands messages back to this dialog first; without this flag the two
    // would pass a message back and forth without end.
    forwarding_ = true;
    LRESULT result = pimSendToElement(parent_, message, wParam, lParam, handled);
    forwarding_ = false;
    return static_cast<uint32_t>(result);
  }
  return 0;
}
