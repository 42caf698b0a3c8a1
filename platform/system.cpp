// Message box, shell bars, sounds and the record of what was asked for.
#include <cstdio>
#include <mutex>

#include "platform/backend.h"
#include "platform/system.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

// The low four bits of a message box type pick its buttons; bits 8 to 11 pick the default button.
constexpr UINT kButtonMask = 0xF;
constexpr UINT kDefaultButtonMask = 0xF00;
constexpr UINT kDefaultButton2 = 0x100;

// Shared by all threads; every access takes the mutex.
struct SystemState {
  std::mutex mutex;
  std::vector<std::string> calls;
  int messageBoxAnswer = 0;
};

SystemState& systemState() {
  static SystemState* state = new SystemState;  // may be used while exiting
  return *state;
}

// Answer given without a user: MB_YESNO with the second-default bit gives IDNO, and any button set
// other than OK/Cancel or Yes/No gives IDOK.
int defaultButton(UINT type) {
  bool second = (type & kDefaultButtonMask) == kDefaultButton2;
  switch (type & kButtonMask) {
    case MB_OKCANCEL:
      return second ? IDCANCEL : IDOK;
    case MB_YESNO:
      return second ? IDNO : IDYES;
    default:
      return IDOK;
  }
}

// Prints no leading zeros, e.g. 0x24; 16 characters fit any 32-bit value.
std::string hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

void recordSystemCall(const std::string& entry) {
  SystemState& state = systemState();
  std::lock_guard lock(state.mutex);
  state.calls.push_back(entry);
}

std::vector<std::string> systemCalls() {
  SystemState& state = systemState();
  std::lock_guard lock(state.mutex);
  // Returns a copy, so the caller can read it after the lock is released.
  return state.calls;
}

void clearSystemCalls() {
  SystemState& state = systemState();
  std::lock_guard lock(state.mutex);
  state.calls.clear();
}

bool shFullScreen(HWND, DWORD flags) {
  recordSystemCall("fullscreen " + hex(flags));
  return true;
}

void setMessageBoxAnswer(int answer) {
  SystemState& state = systemState();
  std::lock_guard lock(state.mutex);
  state.messageBoxAnswer = answer;
}

int messageBox(HWND, const std::string& text, const std::string& caption, UINT type) {
  // Every box is recorded before it is answered, whichever path answers it.
  recordSystemCall("messagebox " + hex(type) + "|" + caption + "|" + text);
  if (uiBackend().scriptedMessageBoxes) {
    // Shown on stderr too, so another process (a test) can see what a
    // headless program told its user.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    SystemState& state = systemState();
    std::lock_guard lock(state.mutex);
    // An answer of zero means none was set, so the default button answers.
    return state.messageBoxAnswer != 0 ? state.messageBoxAnswer : defaultButton(type);
  }
  // When the native window cannot show the box, the text goes to stderr and the default button
  // answers.
  if (std::optional<int> answer = detail::nativeWindow().messageBox(text, caption, type)) {
    return *answer;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return defaultButton(type);
}

void playSystemSound(const std::string& name) { recordSystemCall("sound " + name); }

}  // namespace plat
