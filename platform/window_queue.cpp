// The process's message queue, windows and timers, shared by both backends.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

// setTimer raises shorter intervals to this value, so even a 0 ms timer is taken at most once
// every 10 ms.
constexpr UINT kMinimumTimerInterval = 10;

// One timer, keyed by window and id. due is an absolute time on nowMs's clock; taking a tick sets
// it to the time taken plus interval, so missed ticks are not made up in a burst.
struct Timer {
  HWND window;
  uintptr_t id;
  UINT interval;
  TIMERPROC procedure;
  uint64_t due;
};

struct ClassEntry {
  WindowClass windowClass;
};

// Everything shared by the queue, guarded by mutex. changed is notified on each post, quit request
// and setTimer, and on clock moves once the listener is added, so a waiting getMessage looks
// again.
struct QueueState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<MSG> posted;
  // A flag, not a queued message: a second postQuitMessage only replaces the code, and takeLocked
  // hands it out after every posted message.
  bool quitPending = false;
  int quitCode = 0;
  std::map<std::string, ClassEntry> classes;
  std::vector<HWND> windows;  // live windows of this process, creation order
  // Destroyed and remote window records stay allocated until exit so that a
  // stale handle never names a new window.
  std::vector<std::unique_ptr<PlatWindow>> records;
  std::vector<Timer> timers;
  // destroyWindow clears this and foreground when their window goes.
  HWND captureWindow = nullptr;
  HWND foreground = nullptr;
  bool clockListening = false;
  std::optional<DWORD> idleLimit;  // read from the environment on first use
};

QueueState& state() {
  static QueueState* instance = new QueueState;  // outlives detached posters
  return *instance;
}

// Caller holds the mutex. Only live windows of this process count; remote and destroyed records
// stay in records but not in windows.
bool isLocalWindowLocked(QueueState& s, HWND window) {
  return window && std::find(s.windows.begin(), s.windows.end(), window) != s.windows.end();
}

// A null window matches any window, and the range 0, 0 matches any number.
bool matches(const MSG& message, HWND window, UINT first, UINT last) {
  if (window && message.hwnd != window) {
    return false;
  }
  if (first == 0 && last == 0) {
    return true;
  }
  return message.message >= first && message.message <= last;
}

bool timerMatches(const Timer& timer, HWND window, UINT first, UINT last) {
  if (window && timer.window != window) {
    return false;
  }
  // A timer always yields WM_TIMER, so only that number is tested against the range.
  return (first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last);
}

// 0: no limit. A program left idle must keep waiting for its user; only a
// test that could otherwise hang asks for one.
DWORD readIdleLimit() {
  if (const char* text = std::getenv("SALTRUN_HEADLESS_IDLE_MS")) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // Only a whole decimal number from 1 to 3599999 is taken. Trailing text, 0, an hour or more,
    // or no digits give no limit. Example: "500" gives 500, "500ms" gives 0.
    if (end != text && *end == '\0' && value > 0 && value < 3600000) {
      return static_cast<DWORD>(value);
    }
  }
  return 0;
}

// Takes a message under the lock. Posted messages first, then the quit
// request, then the earliest due timer.
bool takeLocked(QueueState& s, MSG* out, HWND window, UINT first, UINT last, bool remove) {
  // The first matching posted message in posting order; messages that do not match stay queued
  // ahead of it.
  for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
    if (matches(*it, window, first, last)) {
      *out = *it;
      if (remove) {
        s.posted.erase(it);
      }
      return true;
    }
  }
  // The quit request ignores the filter, which is how getMessage returns WM_QUIT whatever it was
  // asked for.
  if (s.quitPending) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, tickCount(), {0, 0}};
    if (remove) {
      s.quitPending = false;
    }
    return true;
  }
  uint64_t now = nowMs();
  Timer* earliest = nullptr;
  for (Timer& timer : s.timers) {
    // Among due timers the most overdue wins; on equal due times the one earlier in timers stays,
    // since the comparison is strict.
    if (timer.due <= now && timerMatches(timer, window, first, last) && (!earliest || timer.due < earliest->due)) {
      earliest = &timer;
    }
  }
  if (earliest) {
    *out = MSG{earliest->window, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->procedure),
               tickCount(), {0, 0}};
    if (remove) {
      // The timer is rescheduled from now, not from its due time. Example: interval 100, due 1000,
      // taken at 1250, next due 1350. A peek without removal leaves it due, so the same tick shows
      // again.
      earliest->due = now + earliest->interval;
    }
    return true;
  }
  return false;
}

// The earliest due time of the matching timers, whether passed or not; empty when none match.
// Callers size their waits with it.
std::optional<uint64_t> nextTimerLocked(QueueState& s, HWND window, UINT first, UINT last) {
  std::optional<uint64_t> next;
  for (const Timer& timer : s.timers) {
    if (timerMatches(timer, window, first, last) && (!next || timer.due < *next)) {
      next = timer.due;
    }
  }
  return next;
}

// Only a backend with a desktop window has events to pump or wait on; otherwise the condition
// variable is the only wake-up.
bool onWindowThreadWithNative() { return detail::nativeWindow().active(); }

void ensureClockListener(QueueState& s) {
  // Another thread moving the virtual clock can make a timer due: wake the loop.
  {
    std::lock_guard lock(s.mutex);
    // Added at most once per process, and only while clockMovesBySleeps() holds.
    if (s.clockListening || !clockMovesBySleeps()) {
      return;
    }
    s.clockListening = true;
  }
  // Outside our lock: the clock calls listeners under its own.
  addClockListener([](uint64_t) {
    QueueState& st = state();
    { std::lock_guard guard(st.mutex); }
    st.changed.notify_all();
  });
}

bool peekImpl(MSG* message, HWND window, UINT first, UINT last, bool remove) {
  // Native events are posted first, so they take their turn in posting order with other messages.
  if (onWindowThreadWithNative()) {
    detail::nativeWindow().pumpEvents();
  }
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  return takeLocked(s, message, window, first, last, remove);
}

void reportStall(DWORD idleLimit) {
  std::fprintf(stderr,
               "saltrun: the message loop has nothing queued, no timer and no timed wait; "
               "ending it (headless idle limit %u ms)\n",
               static_cast<unsigned>(idleLimit));
}

}  // namespace

namespace detail {

// The record is kept until exit but never enters windows, so isWindow stays false for it; callers
// reach it through its remote flag.
HWND adoptWindowRecord(std::unique_ptr<PlatWindow> record) {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  s.records.push_back(std::move(record));
  return s.records.back().get();
}

HWND mainWindow() {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  // windows is in creation order, so this is the oldest live window.
  return s.windows.empty() ? nullptr : s.windows.front();
}

}  // namespace detail

bool registerClass(const WindowClass& windowClass) {
  if (windowClass.className.empty() || !windowClass.procedure) {
    return false;
  }
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  // emplace leaves an existing entry untouched, so a second registration of a name returns false.
  return s.classes.emplace(windowClass.className, ClassEntry{windowClass}).second;
}

bool unregisterClass(const std::string& className) {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  return s.classes.erase(className) > 0;
}

HWND createWindow(DWORD exStyle, const std::string& className, const std::string& title, DWORD style, int x,
                  int y, int width, int height, HWND parent, HINSTANCE instance, void* createParams) {
  QueueState& s = state();
  HWND window = nullptr;
  {
    std::lock_guard lock(s.mutex);
    auto found = s.classes.find(className);
    if (found == s.classes.end()) {
      return nullptr;
    }
    auto record = std::make_unique<PlatWindow>();
    record->className = className;
    record->title = title;
    // The procedure is copied into the record, so unregistering the class later does not affect
    // windows already made.
    record->procedure = found->second.windowClass.procedure;
    record->style = style;
    record->exStyle = exStyle;
    record->x = x;
    record->y = y;
    record->width = width;
    record->height = height;
    window = record.get();
    s.records.push_back(std::move(record));
    // The window is recorded before WM_CREATE, so its procedure can already send to it or set
    // timers on it.
    s.windows.push_back(window);
  }
  CREATESTRUCT create{createParams, instance, parent, height, width, y, x, style,
                      title.c_str(), className.c_str(), exStyle};
  // Called without the lock, as the procedure may call back into the queue. A -1 goes through
  // destroyWindow, so the procedure still receives WM_DESTROY before null is returned.
  if (window->procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    destroyWindow(window);
    return nullptr;
  }
  // Only top-level windows are made reachable from other processes.
  if (!parent) {
    detail::startWindowListener(window, className);
  }
  // visible is set before WM_SHOWWINDOW so the procedure sees it; this is not recorded as a show
  // call.
  if (style & WS_VISIBLE) {
    window->visible = true;
    sendMessage(window, WM_SHOWWINDOW, 1, 0);
  }
  return window;
}

bool isWindow(HWND window) {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  return isLocalWindowLocked(s, window);
}

bool destroyWindow(HWND window) {
  if (window && window->remote) {
    // For a remote window the result is whether the request was sent.
    return detail::sendRemoteRequest(window, "destroy");
  }
  if (!isWindow(window)) {
    return false;
  }
  // Sent while the handle is still a window so the procedure can use it; after the erase below,
  // sendMessage to it returns 0.
  sendMessage(window, WM_DESTROY, 0, 0);
  detail::stopWindowListener(window);
  QueueState& s = state();
  bool releasedCapture = false;
  {
    std::lock_guard lock(s.mutex);
    std::erase_if(s.timers, [window](const Timer& timer) { return timer.window == window; });
    // Posted messages for the window are dropped. A remote request owns a heap string in wParam,
    // which is deleted here because it will never be dispatched.
    std::erase_if(s.posted, [window](const MSG& message) {
      if (message.hwnd != window) {
        return false;
      }
      if (message.message == detail::kRemoteRequestMessage) {
        delete reinterpret_cast<std::string*>(message.wParam);
      }
      return true;
    });
    std::erase(s.windows, window);
    if (s.captureWindow == window) {
      s.captureWindow = nullptr;
      releasedCapture = true;
    }
    if (s.foreground == window) {
      s.foreground = nullptr;
    }
  }
  // The backend is told outside the lock.
  if (releasedCapture) {
    detail::nativeWindow().setCapture(false);
  }
  return true;
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = nullptr;
  {
    QueueState& s = state();
    std::lock_guard lock(s.mutex);
    if (!isLocalWindowLocked(s, window)) {
      return 0;
    }
    // The procedure is read under the lock and called without it, so it may send, post or destroy
    // again.
    procedure = window->procedure;
  }
  return procedure(window, message, wParam, lParam);
}

bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QueueState& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (window && !isLocalWindowLocked(s, window)) {
      return false;
    }
    // The message is stamped with the tick count at posting time.
    s.posted.push_back(MSG{window, message, wParam, lParam, tickCount(), {0, 0}});
  }
  // Both wake-ups are needed, since getMessage may be waiting on the condition variable or inside
  // the backend's waitEvents.
  s.changed.notify_all();
  detail::nativeWindow().wake();
  return true;
}

void postQuitMessage(int exitCode) {
  QueueState& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.quitPending = true;
    s.quitCode = exitCode;
  }
  s.changed.notify_all();
  detail::nativeWindow().wake();
}

bool peekMessage(MSG* message, HWND window, UINT first, UINT last, UINT removeFlags) {
  if (!message) {
    return false;
  }
  return peekImpl(message, window, first, last, (removeFlags & PM_REMOVE) != 0);
}

int getMessage(MSG* message, HWND window, UINT first, UINT last) {
  if (!message) {
    return -1;
  }
  QueueState& s = state();
  bool clockWaits = clockMovesBySleeps();
  if (clockWaits) {
    ensureClockListener(s);
  }
  for (;;) {
    // Native events, then posted messages, quit and due timers; WM_QUIT gives 0.
    if (peekImpl(message, window, first, last, true)) {
      return message->message == WM_QUIT ? 0 : 1;
    }
    // Read on each pass, so setHeadlessIdleLimit takes effect at the next wait.
    DWORD idleLimit = clockWaits ? headlessIdleLimit() : 0;
    std::unique_lock lock(s.mutex);
    if (!s.posted.empty() || s.quitPending) {
      continue;  // arrived meanwhile, or queued for a window outside the filter
    }
    std::optional<uint64_t> next = nextTimerLocked(s, window, first, last);
    // Virtual clock: jump to the earlier of the next matching timer and the earliest deadline
    // another thread waits for. Example: now 0, a 1400 ms timer and no waiter, so the clock moves
    // to 1400 and the next pass takes its WM_TIMER.
    if (clockWaits) {
      std::optional<uint64_t> waitDeadline = earliestWaitDeadline();
      std::optional<uint64_t> target = next;
      if (waitDeadline && (!target || *waitDeadline < *target)) {
        target = waitDeadline;
      }
      uint64_t now = nowMs();
      if (target && *target > now) {
        lock.unlock();
        advanceClockTo(*target);
        continue;
      }
      if (target) {
        // A waiter whose deadline has come has yet to run: give it a moment.
        s.changed.wait_for(lock, std::chrono::milliseconds(1));
        continue;
      }
      auto arrived = [&s] { return !s.posted.empty() || s.quitPending; };
      // No limit: wait as long as it takes for a post or a quit from another thread.
      if (idleLimit == 0) {
        s.changed.wait(lock, arrived);
        continue;
      }
      // The WM_QUIT returned on a stall is made here, not queued, so quitPending stays as it was.
      if (!s.changed.wait_for(lock, std::chrono::milliseconds(idleLimit), arrived)) {
        lock.unlock();
        reportStall(idleLimit);
        *message = MSG{nullptr, WM_QUIT, 0, 0, tickCount(), {0, 0}};
        return 0;
      }
      continue;
    }
    // Real clock: wait until the next matching timer is due, forever (-1) with none, capped at the
    // largest int of milliseconds.
    int timeout = -1;
    if (next) {
      uint64_t now = nowMs();
      timeout = *next > now ? static_cast<int>(std::min<uint64_t>(*next - now, 0x7FFFFFFF)) : 0;
    }
    // With a desktop window the wait is in the backend, so native events also end it; posts reach
    // it through wake(). The lock is dropped first so other threads can post.
    if (onWindowThreadWithNative()) {
      lock.unlock();
      detail::nativeWindow().waitEvents(timeout);
    } else if (timeout < 0) {
      // Spurious or unrelated wake-ups just loop back to the peek.
      s.changed.wait(lock);
    } else {
      s.changed.wait_for(lock, std::chrono::milliseconds(timeout));
    }
  }
}

bool translateMessage(const MSG*) { return false; }

LRESULT dispatchMessage(const MSG* message) {
  if (!message) {
    return 0;
  }
  // The procedure travels in lParam; a timer without one reaches the window procedure as a plain
  // WM_TIMER.
  if (message->message == WM_TIMER && message->lParam != 0) {
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, message->time);
    return 0;
  }
  if (message->message == detail::kRemoteRequestMessage) {
    // handleRemoteRequest receives the heap string that came with the request.
    detail::handleRemoteRequest(message->hwnd, reinterpret_cast<std::string*>(message->wParam));
    return 0;
  }
  // sendMessage gives 0 if the window was destroyed after posting.
  return sendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT defWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    destroyWindow(window);
  }
  return 0;
}

uintptr_t setTimer(HWND window, uintptr_t id, UINT intervalMs, TIMERPROC procedure) {
  QueueState& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (!isLocalWindowLocked(s, window)) {
      return 0;
    }
    // As on the system, intervals below the timer resolution are raised to it.
    intervalMs = std::max<UINT>(intervalMs, kMinimumTimerInterval);
    uint64_t due = nowMs() + intervalMs;
    // Timers are keyed by window and id, so the same id on two windows makes two timers.
    auto found = std::find_if(s.timers.begin(), s.timers.end(),
                              [&](const Timer& timer) { return timer.window == window && timer.id == id; });
    if (found != s.timers.end()) {
      found->interval = intervalMs;
      found->procedure = procedure;
      // A restart counts the new interval from now, not from the old due time.
      found->due = due;
    } else {
      s.timers.push_back(Timer{window, id, intervalMs, procedure, due});
    }
  }
  // A loop that sized its wait to a later deadline must recompute it.
  s.changed.notify_all();
  detail::nativeWindow().wake();
  return id == 0 ? 1 : id;
}

bool killTimer(HWND window, uintptr_t id) {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  // Returns whether a timer was removed; the handle is not checked.
  return std::erase_if(s.timers, [&](const Timer& timer) { return timer.window == window && timer.id == id; }) > 0;
}

HWND setCapture(HWND window) {
  QueueState& s = state();
  HWND previous = nullptr;
  {
    std::lock_guard lock(s.mutex);
    if (!isLocalWindowLocked(s, window)) {
      // For a handle that is no window the capture stays as it was and is returned.
      return s.captureWindow;
    }
    previous = s.captureWindow;
    s.captureWindow = window;
  }
  detail::nativeWindow().setCapture(true);
  return previous;
}

bool releaseCapture() {
  QueueState& s = state();
  {
    std::lock_guard lock(s.mutex);
    // The capture is cleared whoever held it, so this always returns true.
    s.captureWindow = nullptr;
  }
  detail::nativeWindow().setCapture(false);
  return true;
}

HWND capture() {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  return s.captureWindow;
}

// Nothing is painted, so only the handle is checked.
bool validateRect(HWND window, const RECT*) { return isWindow(window); }

bool updateWindow(HWND window) {
  // A remote window paints itself, so success is reported without asking it.
  if (window && window->remote) {
    return true;
  }
  return isWindow(window);
}

bool showWindow(HWND window, int command) {
  if (window && window->remote) {
    return detail::sendRemoteRequest(window, "show " + std::to_string(command));
  }
  if (!isWindow(window)) {
    return false;
  }
  // Recorded only for local windows; a remote one gets the request text instead, such as "show 5".
  recordSystemCall("show " + std::to_string(command));
  bool wasVisible = window->visible;
  // Every command but SW_HIDE counts as visible, SW_MINIMIZE included.
  bool visible = command != SW_HIDE;
  window->visible = visible;
  // Only the oldest live window has a desktop counterpart.
  if (detail::mainWindow() == window) {
    detail::nativeWindow().show(command);
  }
  // WM_SHOWWINDOW is sent only when visibility actually changes.
  if (visible != wasVisible) {
    sendMessage(window, WM_SHOWWINDOW, visible ? 1 : 0, 0);
  }
  return wasVisible;
}

bool setForegroundWindow(HWND window) {
  if (window && window->remote) {
    return detail::sendRemoteRequest(window, "foreground");
  }
  if (!isWindow(window)) {
    return false;
  }
  recordSystemCall("foreground");
  {
    QueueState& s = state();
    std::lock_guard lock(s.mutex);
    s.foreground = window;
  }
  if (detail::mainWindow() == window) {
    detail::nativeWindow().raise();
  }
  return true;
}

HWND foregroundWindow() {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  // Without a live foreground window the oldest live window stands in; null when there is none.
  if (s.foreground && isLocalWindowLocked(s, s.foreground)) {
    return s.foreground;
  }
  return s.windows.empty() ? nullptr : s.windows.front();
}

HWND findWindow(const std::string& className, const std::string& title) {
  {
    QueueState& s = state();
    std::lock_guard lock(s.mutex);
    // In creation order, so the oldest match wins.
    for (HWND window : s.windows) {
      if ((className.empty() || window->className == className) && (title.empty() || window->title == title)) {
        return window;
      }
    }
  }
  if (className.empty()) {
    return nullptr;  // other processes' windows are reached by class only
  }
  return detail::findRemoteWindow(className, title);
}

size_t pumpPendingMessages() {
  size_t count = 0;
  MSG message;
  while (peekImpl(&message, nullptr, 0, 0, true)) {
    if (message.message == WM_QUIT) {
      // Posting WM_QUIT again keeps it, with its code, for the loop's getMessage; it is not
      // counted.
      postQuitMessage(static_cast<int>(message.wParam));  // left for the loop
      break;
    }
    translateMessage(&message);
    dispatchMessage(&message);
    ++count;
  }
  return count;
}

size_t runFor(DWORD milliseconds) {
  uint64_t end = nowMs() + milliseconds;
  size_t count = pumpPendingMessages();
  for (;;) {
    std::optional<uint64_t> next;
    {
      QueueState& s = state();
      std::lock_guard lock(s.mutex);
      // All timers are considered. Example: runFor(25) with a 10 ms timer due at 10 stops at 10
      // and 20, then due 30 lies past the end, so the clock goes to 25.
      next = nextTimerLocked(s, nullptr, 0, 0);
    }
    // A timer due exactly at the end still fires inside the loop.
    if (!next || *next > end) {
      break;
    }
    advanceClockTo(*next);
    count += pumpPendingMessages();
  }
  // The clock always ends at exactly the end time, and anything posted on the way is dispatched.
  advanceClockTo(end);
  count += pumpPendingMessages();
  return count;
}

DWORD headlessIdleLimit() {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.idleLimit) {
    // The environment is read on first use only.
    s.idleLimit = readIdleLimit();
  }
  return *s.idleLimit;
}

void setHeadlessIdleLimit(DWORD milliseconds) {
  QueueState& s = state();
  std::lock_guard lock(s.mutex);
  // 0 reads the environment again instead of being stored.
  s.idleLimit = milliseconds == 0 ? readIdleLimit() : milliseconds;
}

}  // namespace plat
