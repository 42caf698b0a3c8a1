/*
 * Implements a screen. Each message goes first to the dialog overlaid on it, where pen and key
 * input stop, then to its children, and last to onMessage. Overlay links point both ways through
 * overlay_ and overlayOf_, so show, hide, runModal and the destructor can undo them from either
 * end. runModal pumps a nested message loop until running_ drops to 0, through endModal, a close
 * or an application quit, and then undoes what it set up.
 */
#include "ui/PimCompositor.h"

#include "graphics/PimPainter.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/PimComponent.h"

namespace {

// After this many milliseconds with no pen or key input, the next such input first forces a
// repaint.
constexpr DWORD kRepaintAfterIdleMs = 10000;

// One time stamp for all screens: the last pen or key message.
DWORD lastInputTick = 0;

// These messages go to the screen itself even while a dialog is linked, and the dialog never sees
// them.
bool bypassesOverlay(UINT message) {
  return message == PIM_WM_DIALOGOPENED || message == PIM_WM_DIALOGCLOSED || message == PIM_WM_ELEMENT_TIMER ||
         message == WM_PAINT || message == 0x0014;  // WM_ERASEBKGND
}

}  // namespace

LPARAM pimToLocal(LPARAM lParam, int32_t left, int32_t top) {
  // Each 16-bit half loses the corner and is packed back. A point left of or above the corner
  // wraps: x 5 with left 10 gives -5, which is stored as 65531.
  int32_t x = static_cast<int32_t>(LOWORD(static_cast<uintptr_t>(lParam))) - left;
  int32_t y = static_cast<int32_t>(HIWORD(static_cast<uintptr_t>(lParam))) - top;
  return static_cast<LPARAM>((static_cast<uint32_t>(x) & 0xFFFF) | (static_cast<uint32_t>(y) << 16));
}

PimCompositor::PimCompositor(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent)
    : PimElement(id, parent) {
  place(x, y, width, height);
}

PimCompositor::~PimCompositor() {
  // A dialog deleted while shown leaves its owner without an overlay (and
  // its picture to be painted over); an owner deleted first leaves its dialog
  // nothing to tell. No message goes to the owner: it may itself be halfway
  // through its destruction, holding this dialog as a member.
  if (overlayOf_) {
    overlayOf_->setOverlay(nullptr);
    pimPostMessage(WM_PAINT, 0, 0);
  }
  // This also unlinks any dialog overlaid on this screen, so that dialog's overlayOf_ is not left
  // pointing here.
  setOverlay(nullptr);
  children_.clear();
}

void PimCompositor::setOverlay(PimCompositor* dialog) {
  // Linking the same dialog again changes nothing.
  if (overlay_ == dialog) {
    return;
  }
  if (overlay_ && overlay_->overlayOf_ == this) {
    overlay_->overlayOf_ = nullptr;
  }
  overlay_ = nullptr;
  if (dialog) {
    // A dialog already over another screen is taken from it first, so each link stays one-to-one.
    if (dialog->overlayOf_) {
      dialog->overlayOf_->setOverlay(nullptr);
    }
    overlay_ = dialog;
    dialog->overlayOf_ = this;
  }
}

PimCompositor* PimCompositor::parentScreen() { return dynamic_cast<PimCompositor*>(parent_); }

uint32_t PimCompositor::isVisible() { return visible_ && shown_ ? 1 : 0; }

void PimCompositor::setPenCapture(PimElement* element) {
  // The mouse is captured only when the holder changes.
  if (element != children_.capture()) {
    children_.setCapture(element);
    if (PimApp* app = pimApp()) {
      app->captureMouse(this);
    }
  }
}

PimElement* PimCompositor::getPenCapture() { return children_.capture(); }

void PimCompositor::releasePenCapture() {
  PimElement* element = children_.takeCapture();
  // Cleared first: the element's release asks this screen again. A group
  // passes the release on to its own holder.
  if (element && element->getPenCapture()) {
    element->releasePenCapture();
  } else if (element) {
    element->penCaptureLost();
  }
  // The window's mouse capture is released even when no element held the pen.
  if (PimApp* app = pimApp()) {
    app->releaseMouse();
  }
}

uint32_t PimCompositor::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  painter->beginUpdate(nullptr, nullptr);
  if (isVisible()) {
    children_.paint(painter);
  }
  // The dialog is painted even when this screen is not visible, inside the same update.
  if (overlay_) {
    overlay_->paint(painter);
  }
  painter->endUpdate(nullptr);
  return 1;
}

uint32_t PimCompositor::handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  *handled = 0;
  bool pen = pimIsPenMessage(message);
  bool key = pimIsKeyMessage(message);
  if (pen) {
    // The overlay receives the point in this screen's coordinates and takes off its own corner.
    lParam = pimToLocal(lParam, rect_.left, rect_.top);
  }
  if (overlay_ && !bypassesOverlay(message)) {
    // The flag is saved and restored rather than cleared, so a chain of nested dialogs keeps the
    // outer call's value.
    bool wasRouting = routingToOverlay_;
    routingToOverlay_ = true;
    uint32_t result = overlay_->handleMessage(app, message, wParam, lParam, handled);
    routingToOverlay_ = wasRouting;
    if (*handled == 1 || pen || key) {
      return result;  // input never reaches a screen under a dialog
    }
  }
  // A close that arrives while a modal loop runs, or on a dialog, stops the loop, unlinks the
  // dialog and posts the close on. A top-level screen with no loop running destroys the main
  // window. Handled is set, yet the message still goes on to the children.
  if (message == PIM_WM_CLOSE) {
    PimCompositor* owner = parentScreen();
    if (running_ || owner) {
      running_ = 0;
      if (owner && owner->overlay_ == this) {
        owner->setOverlay(nullptr);
      }
      pimPostMessage(PIM_WM_CLOSE, 0, 0);
    } else {
      plat::destroyWindow(pimMainWindow());
    }
    *handled = 1;
  }
  if (pen || key) {
    DWORD now = plat::tickCount();
    // The unsigned subtraction keeps the gap right across a wrap of the tick counter.
    if (now - lastInputTick >= kRepaintAfterIdleMs) {
      pimSendMessage(WM_PAINT, 0, 0);
    }
    lastInputTick = now;
  }
  uint32_t result = 0;
  if (children_.route(app, message, wParam, lParam, handled, &result)) {
    return result;
  }
  return onMessage(app, message, wParam, lParam, handled);
}

uint32_t PimCompositor::routeCapturedPen(PimApp* app, PimReceiver* owner, UINT message, WPARAM wParam,
                                         LPARAM lParam, uint32_t* handled) {
  LPARAM point = lParam;
  // Each screen from this one down the overlay chain, up to the owner, takes off its corner, and
  // the owner's handleMessage takes off its own. For example, (100,80) on a screen at (0,0) with a
  // dialog at (20,10) reaches the dialog's holder as (80,70).
  for (PimCompositor* step = this; step && step != owner; step = step->overlay()) {
    point = pimToLocal(point, step->getBounds()->left, step->getBounds()->top);
  }
  return owner->handleMessage(app, message, wParam, point, handled);
}

uint32_t PimCompositor::show() {
  PimCompositor* owner = parentScreen();
  if (owner) {
    owner->setOverlay(this);
    // A shown screen runs no loop, so a close on a top-level screen shown this way destroys the
    // main window.
    running_ = 0;
    pimSendToElement(this, PIM_WM_SHOWING, 0, reinterpret_cast<LPARAM>(owner), nullptr);
    pimSendToElement(owner, PIM_WM_DIALOGOPENED, 0, reinterpret_cast<LPARAM>(this), nullptr);
    // shown_ is set only after PIM_WM_SHOWING, so that handler still finds isVisible returning 0.
    shown_ = 1;
  } else {
    PimApp* app = pimApp();
    if (app && app->currentScreen()) {
      pimSendToElement(app->currentScreen(), PIM_WM_HIDDEN, 0, 0, nullptr);
    }
    running_ = 0;
    if (app) {
      app->setCurrentScreen(this);
    }
    pimSendToElement(this, PIM_WM_SHOWING, 0, 0, nullptr);
    shown_ = 1;
  }
  pimSendToElement(this, PIM_WM_SHOWN, 0, reinterpret_cast<LPARAM>(owner), nullptr);
  pimSendMessage(WM_PAINT, 0, 0);
  return 1;
}

uint32_t PimCompositor::hide() {
  running_ = 0;
  shown_ = 0;
  // A pen gesture held inside the screen ends before the screen goes away.
  if (children_.capture()) {
    releasePenCapture();
  }
  if (PimCompositor* owner = parentScreen()) {
    if (owner->overlay_ == this) {
      owner->setOverlay(nullptr);
    }
    pimSendToElement(this, PIM_WM_HIDDEN, 0, 0, nullptr);
    pimSendToElement(owner, PIM_WM_DIALOGCLOSED, 0, 0, nullptr);
    pimSendMessage(WM_PAINT, 0, 0);
  } else {
    if (PimApp* app = pimApp()) {
      app->setCurrentScreen(nullptr);
    }
    pimSendToElement(this, PIM_WM_HIDDEN, 0, 0, nullptr);
  }
  return 1;
}

int32_t PimCompositor::runModal() {
  PimCompositor* owner = parentScreen();
  PimApp* app = pimApp();
  if (owner) {
    owner->setOverlay(this);
  } else if (app) {
    // The screen that was current is kept so it can be restored when the loop ends.
    previousScreen_ = app->setCurrentScreen(this);
  }
  result_ = 0;
  running_ = 1;
  pimSendToElement(this, PIM_WM_SHOWING, 0, reinterpret_cast<LPARAM>(owner), nullptr);
  if (owner) {
    pimSendToElement(owner, PIM_WM_DIALOGOPENED, 0, reinterpret_cast<LPARAM>(this), nullptr);
  }
  shown_ = 1;
  pimSendToElement(this, PIM_WM_SHOWN, 0, reinterpret_cast<LPARAM>(owner), nullptr);
  // The paint is posted rather than sent, so it is handled once the loop below is running.
  pimPostMessage(WM_PAINT, 0, 0);

  HWND window = pimMainWindow();
  bool idle = true;
  uint32_t idleCount = 0;
  MSG message;
  while (running_ == 1) {
    // While the queue is empty, PIM_WM_IDLE is sent with a rising count. A zero reply stops idle
    // calls until the next dispatched message turns them back on.
    while (idle && running_ == 1 && !plat::peekMessage(&message, nullptr, 0, 0, plat::PM_NOREMOVE)) {
      if (pimSendMessage(PIM_WM_IDLE, idleCount, 0) == 0) {
        idle = false;
      }
      ++idleCount;
    }
    // An endModal called from an idle handler ends the run here, without waiting for a message.
    if (running_ != 1) {
      break;
    }
    do {
      int got = plat::getMessage(&message, window, 0, 0);
      // A zero return means a quit message was read. It is posted again so that the outer loop
      // also ends.
      if (got == 0) {
        // The application is ending (its window closed under the dialog):
        // the quit belongs to the outermost loop, and this run is over.
        plat::postQuitMessage(static_cast<int>(message.wParam));
        running_ = 0;
        break;
      }
      // On -1 the message is dropped and the loop goes on.
      if (got != -1) {
        plat::translateMessage(&message);
        plat::dispatchMessage(&message);
        idle = true;
        idleCount = 0;
      }
    } while (running_ == 1 && plat::peekMessage(&message, nullptr, 0, 0, plat::PM_NOREMOVE));
  }

  shown_ = 0;
  if (owner) {
    if (owner->overlay_ == this) {
      owner->setOverlay(nullptr);
    }
  } else if (app) {
    // The previous screen stays owned by the application again; this one goes
    // back to whoever ran it.
    app->setCurrentScreen(previousScreen_);
    previousScreen_ = nullptr;
  }
  if (children_.capture()) {
    releasePenCapture();
  }
  if (owner) {
    // wParam 1 tells the owner that the dialog was closed by a modal run; hide sends 0.
    pimSendToElement(owner, PIM_WM_DIALOGCLOSED, 1, 0, nullptr);
  }
  pimSendMessage(WM_PAINT, 0, 0);
  return result_;
}

int32_t PimCompositor::endModal(int32_t result, uint32_t cascade) {
  result_ = result;
  // Only one level is stopped: a dialog running over that dialog keeps its loop.
  if (cascade && overlay_ && overlay_->running_) {
    overlay_->running_ = 0;
  }
  // Only flags are set here. The loop in runModal notices them after the current dispatch returns
  // and does the teardown.
  running_ = 0;
  pimPostMessage(WM_PAINT, 0, 0);
  return result;
}

void PimCompositor::place(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Width and height turn into inclusive edges: x 10 with width 100 gives right 109.
  setBounds(RECT{x, y, x + width - 1, y + height - 1});
}
