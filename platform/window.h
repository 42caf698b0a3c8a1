// Windows, the message queue and timers, with the semantics the system relies
// on: a window class names a window procedure; send calls it synchronously on
// the calling thread; post queues a message from any thread and wakes the loop;
// get blocks until a message is there; timers with a timer procedure arrive as
// WM_TIMER when nothing else is queued; WM_QUIT ends the loop.
//
// There is one queue per process, served by the thread that runs the message
// loop (the window thread). Everything here except postMessage and
// postQuitMessage is to be called on that thread.
//
// Headless backend: when the queue is empty, getMessage moves the virtual clock
// to the next timer (or to the earliest time-out a thread is waiting for), so
// a 1400 ms timer fires at once. With nothing queued, no timer and no timed
// wait it waits in real time for a post from another thread. A test that
// could otherwise hang sets a limit (setHeadlessIdleLimit, or
// SALTRUN_HEADLESS_IDLE_MS); past it the loop reports the stall on stderr and
// returns WM_QUIT. By default there is no limit: an idle program waits.
// Tests that want to look between messages use pumpPendingMessages and runFor.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace plat {

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Called by dispatchMessage for a WM_TIMER whose timer has a procedure;
// `time` is the tick count when the tick was taken from the queue.
using TIMERPROC = void (*)(HWND window, UINT message, uintptr_t timerId, DWORD time);

constexpr DWORD CS_VREDRAW = 0x1;
constexpr DWORD CS_HREDRAW = 0x2;
constexpr UINT PM_NOREMOVE = 0x0;
constexpr UINT PM_REMOVE = 0x1;
constexpr UINT WM_CAPTURECHANGED = 0x0215;

struct WindowClass {
  DWORD style = 0;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  DWORD iconId = 0;
  std::string className;
};

// What WM_CREATE's lParam points to.
struct CREATESTRUCT {
  void* createParams;
  HINSTANCE instance;
  HWND parent;
  int32_t height;
  int32_t width;
  int32_t y;
  int32_t x;
  DWORD style;
  const char* name;
  const char* className;
  DWORD exStyle;
};

// False when the name is empty, has no procedure or is registered already.
bool registerClass(const WindowClass& windowClass);
bool unregisterClass(const std::string& className);

// Creates a top-level window of a registered class and sends it WM_CREATE
// (lParam: a CREATESTRUCT). Null when the class is unknown or WM_CREATE
// returns -1. A window with WS_VISIBLE then receives WM_SHOWWINDOW (1).
// Every top-level window can be found, shown and destroyed by other processes
// of the user through findWindow (a local socket named by the class).
HWND createWindow(DWORD exStyle, const std::string& className, const std::string& title, DWORD style, int x,
                  int y, int width, int height, HWND parent, HINSTANCE instance, void* createParams);

// Sends WM_DESTROY, stops the window's timers and releases its capture; the
// handle is then no longer a window. On another process's window: asks it to
// destroy itself. False when the handle is no window.
bool destroyWindow(HWND window);
bool isWindow(HWND window);

// The window procedure's result, or 0 when the handle is no window.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Any thread. A null window posts to the queue itself. False when the handle
// is no window of this process.
bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Any thread. getMessage returns WM_QUIT (result 0) once the queue holds
// nothing that was posted before it.
void postQuitMessage(int exitCode);

// Takes the next message for `window` (null: any) whose number lies in
// [first, last] (0, 0: any). WM_QUIT is returned whatever the filter.
// Returns 1, or 0 for WM_QUIT, or -1 when `message` is null.
int getMessage(MSG* message, HWND window, UINT first, UINT last);
// As getMessage without waiting: false when nothing matches. With PM_NOREMOVE
// the message stays queued.
bool peekMessage(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags);
// Our keyboard produces no characters; kept for the loop's shape.
bool translateMessage(const MSG* message);
// Calls the timer procedure of a WM_TIMER with one, else the window procedure.
LRESULT dispatchMessage(const MSG* message);
// Default handling: WM_CLOSE destroys the window; everything else returns 0.
LRESULT defWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Starts or restarts timer `id` of `window`; setting an existing id again
// restarts it with the new interval and procedure. Returns the id (1 for id 0),
// or 0 when the handle is no window.
uintptr_t setTimer(HWND window, uintptr_t id, UINT intervalMs, TIMERPROC procedure);
bool killTimer(HWND window, uintptr_t id);

// The real backend keeps the pointer's messages coming to the window while
// captured, also outside it. Returns the previous capture.
HWND setCapture(HWND window);
bool releaseCapture();
HWND capture();

// SM_CXSCREEN and SM_CYSCREEN: the simulated device's screen in system
// coordinates (240 x 320 portrait on the default display), swapped while the
// device is turned by 90 or 270 degrees. Other indices give 0.
int systemMetrics(int index);

bool validateRect(HWND window, const RECT* rect);
bool updateWindow(HWND window);
// SW_SHOW, SW_RESTORE, SW_MINIMIZE, SW_HIDE. Real backend: shows, restores,
// minimises or hides the window on the desktop. Recorded (system.h) in both.
// Returns whether the window was visible before.
bool showWindow(HWND window, int command);
bool setForegroundWindow(HWND window);
HWND foregroundWindow();

// A top-level window by class and/or title (an empty string matches any):
// this process's windows first, then another process's window of that class.
// Null when none is found.
HWND findWindow(const std::string& className, const std::string& title);

// Test driving, meant for the headless backend: dispatches every queued
// message and every due timer without waiting and without moving the clock.
// Returns how many were dispatched; WM_QUIT stays queued for the loop.
size_t pumpPendingMessages();
// Headless: moves the virtual clock forward by `milliseconds`, dispatching
// each timer tick at its due time and everything queued on the way. Returns
// how many messages were dispatched.
size_t runFor(DWORD milliseconds);
// Real-time limit of an idle headless getMessage (see above); 0 for none.
DWORD headlessIdleLimit();
// 0 goes back to SALTRUN_HEADLESS_IDLE_MS, or to no limit without it.
void setHeadlessIdleLimit(DWORD milliseconds);

}  // namespace plat
