// PimApp: the one application object of a program built on the framework.
// It owns the main window's screen and painter, runs the message loop, turns
// pen points and arrow keys into the orientation the application was designed
// for, suspends and resumes with the window focus, and runs application and
// element timers. A program derives from it, registers a factory
// (PimAppRegistration) and lets the program entry (shell/PimMain.h) run it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "platform/wintypes.h"
#include "graphics/PimDisplayProperties.h"
#include "shell/PimMessages.h"
#include "shell/PimReceiver.h"

class PimApp;
class PimPainter;

struct PimWindowSettings {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;   // logical size of the user interface, pixels
  int32_t height = 0;
  uint32_t style = WS_VISIBLE;
  const wchar_t* title = nullptr;
  const wchar_t* className = nullptr;
  // 0 portrait, 1 turned 90 degrees, 2 turned 270 degrees.
  uint32_t designOrientation = 0;
  bool allowMultipleInstances = false;
  uint16_t iconId = 0;
};

struct PimAppInfo {
  wchar_t name[80] = {};
  wchar_t buildDate[24] = {};
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t release = 1;
  uint32_t build = 0;
};

struct PimMemoryStatus {
  uint32_t memoryLoad = 0;
  uint32_t totalPhysical = 0;
  uint32_t availablePhysical = 0;
  uint32_t totalPageFile = 0;
  uint32_t availablePageFile = 0;
  uint32_t totalVirtual = 0;
  uint32_t availableVirtual = 0;
};

using PimTimerCallback = void (*)(PimApp* app, uint32_t timerId, uint32_t tickTime);

class PimApp {
public:
  // Becomes the process-wide application (pimApp).
  PimApp();
  // Kills the application and element timers, then deletes the current screen
  // and the painter.
  virtual ~PimApp();

  PimApp(const PimApp&) = delete;
  PimApp& operator=(const PimApp&) = delete;

  // Fills in the settings before any window exists.
  virtual void configure(PimWindowSettings& settings, PimAppInfo& info) = 0;
  // Once the main window and the display are open: create the painter,
  // resources and the first screen.
  virtual void initialize(const PimDisplayProperties& display) = 0;
  // After the message loop has ended, before the object is deleted.
  virtual void shutdown() = 0;
  // One idle step; returns whether more idle work remains. The framework's: false.
  virtual bool onIdle(uint32_t count);
  // The message loop; returns when the quit message arrives.
  virtual void run();
  // Takes and dispatches one message; false when it was the quit message.
  virtual bool pumpMessage(MSG& message);

  HWND mainWindow() const { return mainWindow_; }
  // The program's exit status, returned by pimWinMain: a program that ends
  // because it could not run sets a non-zero status before closing.
  int exitCode() const { return exitCode_; }
  void setExitCode(int code) { exitCode_ = code; }
  HINSTANCE instance() const { return instance_; }
  PimReceiver* currentScreen() const { return currentScreen_.get(); }
  PimPainter* painter() const { return painter_.get(); }
  PimWindowSettings& windowSettings() { return windowSettings_; }
  const PimWindowSettings& windowSettings() const { return windowSettings_; }
  uint32_t designOrientation() const { return windowSettings_.designOrientation; }
  bool suspended() const { return suspended_; }
  bool active() const { return active_; }
  const PimDisplayProperties& displayInfo() const { return displayInfo_; }
  const PimAppInfo& appInfo() const { return appInfo_; }
  PimReceiver* captureOwner() const { return captureOwner_; }
  // How far the design is turned from the screen as the system shows it now.
  int32_t rotationDegrees() const { return rotationDegrees_; }

  // Makes `screen` current (it is then owned here) and drops queued input.
  // Returns the previous screen, which the caller owns again.
  PimReceiver* setCurrentScreen(PimReceiver* screen);
  // Hands the painter over and tells it whether it may draw now; returns the
  // previous one, which the caller owns.
  PimPainter* setPainter(PimPainter* painter);

  // Application timers: identifiers with bit 31 clear. Setting an identifier
  // again keeps its first callback and restarts it with the new interval.
  bool setAppTimer(uint32_t id, uint32_t intervalMs, PimTimerCallback callback);
  bool killAppTimer(uint32_t id);
  // Element timers: the element receives PIM_WM_ELEMENT_TIMER with the index.
  // They belong to the element itself (not to its identifier, which another
  // element may share) and end when it is destroyed.
  bool setElementTimer(PimReceiver* element, uint16_t index, uint32_t intervalMs);
  bool killElementTimer(PimReceiver* element, uint16_t index);
  // A receiver that goes away: its timers stop and, when it holds the pen
  // capture, the capture is let go without asking it. Called by
  // PimReceiver's destructor.
  void forgetReceiver(PimReceiver* receiver);

  void captureMouse(PimReceiver* owner);
  void releaseMouse();

  // For the program entry and the window procedure (shell internals).
  void setMainWindow(HWND window) { mainWindow_ = window; }
  void setInstance(HINSTANCE instance) { instance_ = instance; }
  // Also tells the painter whether it may draw.
  void setActive(bool active);
  PimDisplayProperties& displayInfoRecord() { return displayInfo_; }
  PimAppInfo& appInfoRecord() { return appInfo_; }
  // Turns a message's pen point or arrow key into the design orientation and
  // recomputes rotationDegrees on size, setting, create and show messages.
  void convertInput(UINT message, WPARAM& wParam, LPARAM& lParam);
  void suspend();
  void resume();
  // The shared timer procedure's work for one tick.
  void onTimer(uint32_t id, uint32_t tickTime);

private:
  PimDisplayProperties displayInfo_{};
  PimWindowSettings windowSettings_{};
  PimAppInfo appInfo_{};
  HWND mainWindow_ = nullptr;
  HINSTANCE instance_ = nullptr;
  // Told to the painter whenever suspended_ or active_ change.
  void updateDrawingAllowed();
  // Frees the element's slot once it has no timer left.
  void releaseSlotIfUnused(PimReceiver* element);

  std::unique_ptr<PimReceiver> currentScreen_;
  std::unique_ptr<PimPainter> painter_;
  bool suspended_ = false;
  bool active_ = true;
  PimReceiver* captureOwner_ = nullptr;
  int32_t rotationDegrees_ = 0;
  std::map<uint32_t, PimTimerCallback> appTimers_;
  // Timer identifier (bit 31, the element's slot in bits 16-30, the index in
  // the low 16 bits) to its element.
  std::map<uint32_t, PimReceiver*> elementTimers_;
  // The slot of each element that has timers; slots are handed out in turn,
  // so one freed is not reused before all others have been.
  std::map<PimReceiver*, uint32_t> elementSlots_;
  std::set<uint32_t> slotsInUse_;
  uint32_t nextSlot_ = 0;
  int exitCode_ = 0;
};

// The application factory: creates the one application object.
using PimAppFactory = PimApp* (*)();
void pimRegisterAppFactory(PimAppFactory factory);
// Registers a factory during static initialisation. It must live in the
// program's own sources (not a static library nothing else references).
struct PimAppRegistration {
  explicit PimAppRegistration(PimAppFactory factory) { pimRegisterAppFactory(factory); }
};

// The single application and its window.
PimApp* pimApp();
HWND pimMainWindow();
HINSTANCE pimInstance();
PimPainter* pimPainter();

LRESULT pimSendMessage(UINT message, WPARAM wParam, LPARAM lParam);
bool pimPostMessage(UINT message, WPARAM wParam, LPARAM lParam);
// The element's handleMessage (with a cleared local flag when `handled` is
// null); without an element, a message sent to the main window.
LRESULT pimSendToElement(PimReceiver* element, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled);
// Drops the queued messages of the main window from `first` to `last`. A
// quit matches every range: it stays queued for the loop, or a close asked
// for just before the drop would never end the program.
void pimDropMessages(UINT first, UINT last);
// Drops every queued key message, then every queued pen message.
void pimFlushInput();
// Sends PIM_WM_CLOSE to the main window.
void pimRequestClose();
// Repaints synchronously inside one painter update limited to `clip` (null:
// the whole surface); one presentation.
void pimRepaint(const RECT* clip);
bool setElementTimer(PimReceiver* element, uint16_t index, uint32_t intervalMs);
bool killElementTimer(PimReceiver* element, uint16_t index);
// The system rotation code: "Angle" 90 gives 1, 270 gives 2, anything else 0.
uint32_t pimReadRotation();
// The system's angle itself: "Angle" when it is 90, 180 or 270, otherwise 0.
uint32_t pimReadRotationAngle();
void pimQueryMemoryStatus(PimMemoryStatus& status);
// Key click on while focused (BeepMode 7), the user's own mode otherwise.
void pimSetKeyClick(bool focused);
