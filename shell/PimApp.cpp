/*
 * Runs the single application object that a program derives from PimApp, with a file-level pointer
 * through which the free pim* functions, the timer procedure and receiver destructors reach it.
 * Messages go from run() through pumpMessage to the window, while convertInput reshapes pen points
 * and arrow keys by rotationDegrees_, which it recomputes from the system angle on size, setting,
 * create and show messages. Application timers and element timers share one timer procedure and
 * are told apart by bit 31 of the identifier. suspend() and resume() pair up: each returns early
 * when already in its state, and both switch drawing, graphics input, the window and the shell
 * bars.
 */
#include "shell/PimApp.h"

#include <map>

#include "graphics/PimPainter.h"
#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/PimShellState.h"

namespace {

// Splits timer identifiers in two: set for element timers, clear for application timers.
constexpr uint32_t kElementTimerBit = 0x80000000u;
// The shell bars restored while suspended; resume hides them again.
constexpr DWORD kShellBarsShown = plat::SHFS_SHOWTASKBAR | plat::SHFS_SHOWSIPBUTTON | plat::SHFS_SHOWSTARTICON;

// Set by the constructor and cleared by the destructor only while it still points at that object,
// so the free functions below return null or false outside its lifetime.
PimApp* application = nullptr;

int32_t codeToDegrees(uint32_t code) {
  switch (code) {
    case 1:
      return 90;
    case 2:
      return 270;
    default:
      return 0;
  }
}

// Serves every timer set below; ticks that arrive with no application alive are dropped.
void shellTimerProcedure(HWND, UINT message, uintptr_t id, DWORD time) {
  if (message != WM_TIMER || !application) {
    return;
  }
  application->onTimer(static_cast<uint32_t>(id), time);
}

}  // namespace

// Until configure changes them, the logical size defaults to the full screen.
PimApp::PimApp() {
  application = this;
  windowSettings_.width = plat::systemMetrics(SM_CXSCREEN);
  windowSettings_.height = plat::systemMetrics(SM_CYSCREEN);
  windowSettings_.title = pim_shell::kDefaultTitle;
  windowSettings_.className = pim_shell::kDefaultClassName;
}

PimApp::~PimApp() {
  for (const auto& entry : appTimers_) {
    plat::killTimer(mainWindow_, entry.first);
  }
  appTimers_.clear();
  for (const auto& entry : elementTimers_) {
    plat::killTimer(mainWindow_, entry.first);
  }
  // Clearing the timer maps before the screen is reset means the screen's destructor, which calls
  // forgetReceiver on this object, finds nothing left to kill.
  elementTimers_.clear();
  elementSlots_.clear();
  slotsInUse_.clear();
  currentScreen_.reset();
  painter_.reset();
  if (application == this) {
    application = nullptr;
  }
  if (pim_shell::windowApplication == this) {
    pim_shell::windowApplication = nullptr;
  }
}

bool PimApp::onIdle(uint32_t) { return false; }

// Idle steps run while the queue is empty, with the step count restarting after every burst of
// messages. Once onIdle returns false, pumpMessage blocks in getMessage until input arrives. All
// queued messages are handled before idling again.
void PimApp::run() {
  MSG message;
  for (;;) {
    bool idle = true;
    uint32_t count = 0;
    while (idle && !plat::peekMessage(&message, nullptr, 0, 0, plat::PM_NOREMOVE)) {
      if (!onIdle(count)) {
        idle = false;
      }
      ++count;
    }
    do {
      if (!pumpMessage(message)) {
        return;
      }
    } while (plat::peekMessage(&message, nullptr, 0, 0, plat::PM_NOREMOVE));
  }
}

bool PimApp::pumpMessage(MSG& message) {
  // A result of zero (quit) or below (error) both end the loop.
  if (plat::getMessage(&message, nullptr, 0, 0) <= 0) {
    return false;
  }
  plat::translateMessage(&message);
  plat::dispatchMessage(&message);
  return true;
}

PimReceiver* PimApp::setCurrentScreen(PimReceiver* screen) {
  // The old screen is released, not deleted, so the caller can keep or delete it; queued input
  // that was meant for it is then dropped.
  PimReceiver* previous = currentScreen_.release();
  currentScreen_.reset(screen);
  pimFlushInput();
  return previous;
}

PimPainter* PimApp::setPainter(PimPainter* painter) {
  PimPainter* previous = painter_.release();
  painter_.reset(painter);
  updateDrawingAllowed();
  return previous;
}

void PimApp::setActive(bool active) {
  active_ = active;
  updateDrawingAllowed();
}

void PimApp::updateDrawingAllowed() {
  if (painter_) {
    painter_->setDrawingAllowed(!suspended_ && active_);
  }
}

bool PimApp::setAppTimer(uint32_t id, uint32_t intervalMs, PimTimerCallback callback) {
  if (id & kElementTimerBit) {
    return false;  // such a tick would be taken for an element timer and stopped
  }
  appTimers_.emplace(id, callback);
  return plat::setTimer(mainWindow_, id, intervalMs, shellTimerProcedure) != 0;
}

bool PimApp::killAppTimer(uint32_t id) {
  auto found = appTimers_.find(id);
  if (found == appTimers_.end()) {
    return false;
  }
  appTimers_.erase(found);
  return plat::killTimer(mainWindow_, id);
}

namespace {
constexpr uint32_t kElementSlots = 0x8000;

// Slot 3 with index 5 gives 0x80030005; slots stay below 0x8000, so they fit bits 16 to 30.
uint32_t elementTimerId(uint32_t slot, uint16_t index) { return kElementTimerBit | (slot << 16) | index; }
}  // namespace

bool PimApp::setElementTimer(PimReceiver* element, uint16_t index, uint32_t intervalMs) {
  if (!element) {
    return false;
  }
  auto slot = elementSlots_.find(element);
  if (slot == elementSlots_.end()) {
    // Every slot is taken; the search below would never end.
    if (slotsInUse_.size() >= kElementSlots) {
      return false;
    }
    // It ends because the size check guarantees at least one free slot.
    while (slotsInUse_.contains(nextSlot_)) {
      nextSlot_ = (nextSlot_ + 1) % kElementSlots;
    }
    slotsInUse_.insert(nextSlot_);
    slot = elementSlots_.emplace(element, nextSlot_).first;
    nextSlot_ = (nextSlot_ + 1) % kElementSlots;
  }
  uint32_t id = elementTimerId(slot->second, index);
  // An index that already runs is only restarted with the new interval; on failure its old entry
  // stays.
  bool added = elementTimers_.emplace(id, element).second;
  if (plat::setTimer(mainWindow_, id, intervalMs, shellTimerProcedure) != 0) {
    return true;
  }
  // Only an entry added here is undone, and the slot is freed again if this was the element's
  // first timer.
  if (added) {
    elementTimers_.erase(id);
    releaseSlotIfUnused(element);
  }
  return false;
}

bool PimApp::killElementTimer(PimReceiver* element, uint16_t index) {
  auto slot = elementSlots_.find(element);
  if (!element || slot == elementSlots_.end()) {
    return false;
  }
  uint32_t id = elementTimerId(slot->second, index);
  if (elementTimers_.erase(id) == 0) {
    return false;
  }
  releaseSlotIfUnused(element);
  return plat::killTimer(mainWindow_, id);
}

void PimApp::releaseSlotIfUnused(PimReceiver* element) {
  auto slot = elementSlots_.find(element);
  if (slot == elementSlots_.end()) {
    return;
  }
  auto first = elementTimers_.lower_bound(elementTimerId(slot->second, 0));
  // An identifier between the slot's index 0 and index 0xFFFF means the element still has a timer.
  if (first != elementTimers_.end() && first->first <= elementTimerId(slot->second, 0xFFFF)) {
    return;
  }
  slotsInUse_.erase(slot->second);
  elementSlots_.erase(slot);
}

void PimApp::forgetReceiver(PimReceiver* receiver) {
  if (auto slot = elementSlots_.find(receiver); slot != elementSlots_.end()) {
    auto first = elementTimers_.lower_bound(elementTimerId(slot->second, 0));
    auto last = elementTimers_.upper_bound(elementTimerId(slot->second, 0xFFFF));
    for (auto entry = first; entry != last; ++entry) {
      plat::killTimer(mainWindow_, entry->first);
    }
    elementTimers_.erase(first, last);
    slotsInUse_.erase(slot->second);
    elementSlots_.erase(slot);
  }
  if (captureOwner_ == receiver) {
    captureOwner_ = nullptr;
    plat::releaseCapture();
  }
}

void PimApp::onTimer(uint32_t id, uint32_t tickTime) {
  // An identifier found in neither map, such as one killed after its tick was queued, falls
  // through and stops the system timer.
  if (!(id & kElementTimerBit)) {
    auto found = appTimers_.find(id);
    if (found != appTimers_.end()) {
      PimTimerCallback callback = found->second;  // the callback may kill its timer
      if (callback) {
        callback(this, id, tickTime);
      }
      return;
    }
  } else {
    auto found = elementTimers_.find(id);
    if (found != elementTimers_.end()) {
      // The low 16 bits give the index back to the element.
      pimSendToElement(found->second, PIM_WM_ELEMENT_TIMER, id & 0xFFFF, static_cast<LPARAM>(tickTime), nullptr);
      return;
    }
  }
  plat::killTimer(mainWindow_, id);
}

void PimApp::captureMouse(PimReceiver* owner) {
  if (owner != captureOwner_) {
    captureOwner_ = owner;
    plat::setCapture(mainWindow_);
  }
}

void PimApp::releaseMouse() {
  if (PimReceiver* owner = captureOwner_) {
    captureOwner_ = nullptr;
    if (owner->getPenCapture()) {
      owner->releasePenCapture();
    }
  }
  plat::releaseCapture();
}

void PimApp::convertInput(UINT message, WPARAM& wParam, LPARAM& lParam) {
  // Only these messages recompute the angle; every pen and key message after them uses the stored
  // value.
  if (message == WM_SIZE || message == WM_SETTINGCHANGE || message == WM_CREATE || message == WM_SHOWWINDOW) {
    // The system's own angle, 180 included: the rotation code reads 180 as
    // 0, which would leave the pen point-mirrored against the picture.
    int32_t systemDegrees = static_cast<int32_t>(pimReadRotationAngle());
    const bool turned = systemDegrees == 90 || systemDegrees == 270;
    bool wide = displayInfo_.width > displayInfo_.height;
    int width = plat::systemMetrics(SM_CXSCREEN);
    int height = plat::systemMetrics(SM_CYSCREEN);
    // A tall frame buffer on a tall screen that the system reports at 270 is handled as unturned.
    if (!wide && systemDegrees == 270 && width < height) {
      systemDegrees = 0;
    }
    // A wide frame buffer that the system shows unturned at angle 0 (its
    // screen wide at 0 and 180, tall at 90 and 270) is itself a portrait
    // screen turned by 90 degrees; the display painter turns the picture by
    // the same 90, so pen and keys follow it at every angle of the device.
    if (wide && (width > height) != turned) {
      systemDegrees += 90;
    }
    // Design 0 with system 270 gives -270, which becomes 90; design 1 (90) with system 90 gives 0.
    int32_t degrees = (codeToDegrees(windowSettings_.designOrientation) - systemDegrees) % 360;
    rotationDegrees_ = degrees < 0 ? degrees + 360 : degrees;
    return;
  }
  // On a 240 by 320 screen at 90 degrees, the point (10, 20) becomes (299, 10).
  if (pimIsPenMessage(message)) {
    int32_t x = LOWORD(static_cast<uintptr_t>(lParam));
    int32_t y = HIWORD(static_cast<uintptr_t>(lParam));
    int32_t width = plat::systemMetrics(SM_CXSCREEN);
    int32_t height = plat::systemMetrics(SM_CYSCREEN);
    switch (rotationDegrees_) {
      case 90:
        lParam = MAKELPARAM(height - y - 1, x);
        break;
      case 270:
        lParam = MAKELPARAM(y, width - x - 1);
        break;
      case 180:
        lParam = MAKELPARAM(width - x - 1, height - y - 1);
        break;
      default:
        break;
    }
    return;
  }
  // Left, up, right and down are consecutive key codes, so turning by 90 moves each one step along
  // that cycle: left becomes up, and down wraps to left.
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam >= VK_LEFT && wParam <= VK_DOWN) {
    WPARAM offset = wParam - VK_LEFT;
    switch (rotationDegrees_) {
      case 90:
        wParam = VK_LEFT + (offset + 1) % 4;
        break;
      case 270:
        wParam = VK_LEFT + (offset + 3) % 4;
        break;
      case 180:
        wParam = VK_LEFT + (offset + 2) % 4;
        break;
      default:
        break;
    }
  }
}

void PimApp::suspend() {
  if (suspended_) {
    return;
  }
  // A pen held down as the window goes is let go: its up goes to whatever
  // window comes to the front, and a held arrow would go on repeating. First:
  // the control holding the pen would take the focus loss for itself, and
  // the screen would not stop what it runs.
  if (captureOwner_) {
    releaseMouse();
  }
  if (currentScreen_) {
    // Sent after the capture is let go, following the order the comment above gives.
    pimSendToElement(currentScreen_.get(), PIM_WM_KILLFOCUS, 0, 0, nullptr);
  }
  suspended_ = true;
  active_ = false;
  updateDrawingAllowed();
  plat::gxSuspend();
  plat::gxCloseInput();
  plat::showWindow(mainWindow_, SW_MINIMIZE);
  plat::shFullScreen(mainWindow_, kShellBarsShown);
}

void PimApp::resume() {
  if (!suspended_) {
    return;
  }
  suspended_ = false;
  uint32_t code = pimReadRotation();
  // The rotation change is sent only when the code differs from the last one seen, before drawing
  // is allowed again.
  if (code != pim_shell::lastRotation) {
    pim_shell::lastRotation = code;
    pimSendMessage(PIM_WM_ROTATION_CHANGED, code, 0);
  }
  active_ = true;
  updateDrawingAllowed();
  plat::gxResume();
  plat::gxOpenInput();
  plat::showWindow(mainWindow_, SW_SHOW);
  // The window was minimized by suspend, so showing it alone does not bring it back to full size.
  plat::showWindow(mainWindow_, SW_RESTORE);
  plat::setForegroundWindow(mainWindow_);
  plat::shFullScreen(mainWindow_, pim_shell::kShellBarsHidden);
  if (currentScreen_) {
    pimSendToElement(currentScreen_.get(), PIM_WM_SETFOCUS, 0, 0, nullptr);
    // Whatever changed while hidden was drawn nowhere: the canvas still
    // holds the screen as it was when the window went.
    pimRepaint(nullptr);
  }
}

PimApp* pimApp() { return application; }
HWND pimMainWindow() { return application ? application->mainWindow() : nullptr; }
HINSTANCE pimInstance() { return application ? application->instance() : nullptr; }
PimPainter* pimPainter() { return application ? application->painter() : nullptr; }

LRESULT pimSendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return plat::sendMessage(pimMainWindow(), message, wParam, lParam);
}

bool pimPostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return plat::postMessage(pimMainWindow(), message, wParam, lParam);
}

LRESULT pimSendToElement(PimReceiver* element, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (!element) {
    return pimSendMessage(message, wParam, lParam);
  }
  uint32_t local = 0;
  // A caller that does not need the handled flag still gets a valid place for it.
  return element->handleMessage(pimApp(), message, wParam, lParam, handled ? handled : &local);
}

void pimDropMessages(UINT first, UINT last) {
  HWND window = pimMainWindow();
  MSG message;
  while (plat::peekMessage(&message, window, first, last, plat::PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      plat::postQuitMessage(static_cast<int>(message.wParam));
      return;
    }
  }
}

void pimFlushInput() {
  pimDropMessages(WM_KEYFIRST, WM_KEYLAST);
  pimDropMessages(WM_MOUSEFIRST, WM_MOUSELAST);
}

void pimRequestClose() { pimSendMessage(PIM_WM_CLOSE, 0, 0); }

void pimRepaint(const RECT* clip) {
  PimPainter* painter = pimPainter();
  if (!painter) {
    pimSendMessage(WM_PAINT, 0, 0);
    return;
  }
  // The painter records its update state here and receives it back in endUpdate, so the paint sent
  // in between stays within `clip` and ends in a single presentation.
  RECT saved{};
  painter->beginUpdate(clip, &saved);
  pimSendMessage(WM_PAINT, 0, 0);
  painter->endUpdate(&saved);
}

// False when there is no application, as for every element-timer request made outside its
// lifetime.
bool setElementTimer(PimReceiver* element, uint16_t index, uint32_t intervalMs) {
  return application && application->setElementTimer(element, index, intervalMs);
}

bool killElementTimer(PimReceiver* element, uint16_t index) {
  return application && application->killElementTimer(element, index);
}

PimReceiver::~PimReceiver() {
  // Without this, elementTimers_ would keep the destroyed pointer, and a later tick would call
  // handleMessage on it.
  if (application) {
    application->forgetReceiver(this);
  }
}
