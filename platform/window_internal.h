// Internal to the platform layer: the window record and the contract between
// the shared message queue and the backend that owns the desktop window
// (SDL2) or stands in for it (headless).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_damage.h"
#include "platform/window.h"

struct PlatWindow {
  std::string className;
  std::string title;
  plat::WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  // A window of another process, reached through its socket.
  bool remote = false;
  std::string socketPath;
};

namespace plat::detail {

// The simulated screen: physical display size and the design's panel.
struct ScreenGeometry {
  int displayWidth;   // physical frame buffer, pixels
  int displayHeight;
  int panelWidth;     // system coordinates at angle 0
  int panelHeight;
};
const ScreenGeometry& screenGeometry();
// The frame buffer's pixels (screenGeometry's display size, RGB565), or null
// while the display is closed.
const uint16_t* openFramePixels();
// A pixel of the desktop window, which shows the whole frame buffer turned as
// the device is, as a pen point on a system screen of systemWidth x
// systemHeight: each axis scaled on its own (a display need not have the
// panel's shape), kept on the screen as a pen is.
void windowPixelToSystem(int windowX, int windowY, int windowWidth, int windowHeight, int systemWidth,
                         int systemHeight, int* x, int* y);
// A pixel of a desktop window of another shape, which shows the turned frame
// (frameWidth x frameHeight) centred at its own size with bars around it, as
// a pixel of that frame: negative or beyond its size in the bars.
inline void windowPixelToFrame(int windowX, int windowY, int windowWidth, int windowHeight, int frameWidth,
                               int frameHeight, int* x, int* y) {
  *x = windowX - (windowWidth - frameWidth) / 2;
  *y = windowY - (windowHeight - frameHeight) / 2;
}

// The backend's side of the desktop window. All calls but wake() come from the
// window thread.
class NativeWindow {
public:
  virtual ~NativeWindow() = default;
  // True while the backend has native events to pump (a desktop window exists).
  virtual bool active() const = 0;
  // Turns pending native events into posted messages.
  virtual void pumpEvents() = 0;
  // Blocks until a native event arrives, wake() is called or the time passes.
  virtual void waitEvents(int timeoutMs) = 0;
  // Any thread: ends a waitEvents.
  virtual void wake() = 0;
  // Creates the desktop surface for the game display (a no-op headless).
  virtual bool openDisplay(HWND window, const ScreenGeometry& geometry) = 0;
  virtual void closeDisplay() = 0;
  // Shows a frame: RGB565, displayWidth x displayHeight, rows packed. Only
  // `changed` differs from the frame shown before; a backend that lost what
  // it showed (exposed, resized, turned) shows the whole frame instead.
  virtual void present(const uint16_t* pixels, const FrameDamage& changed) = 0;
  virtual void show(int command) = 0;
  virtual void raise() = 0;
  virtual void setCapture(bool captured) = 0;
  // The device was turned: show the panel turned.
  virtual void rotationChanged(DWORD angle) = 0;
  // A message box; nothing when the backend cannot show one.
  virtual std::optional<int> messageBox(const std::string& text, const std::string& caption, UINT type) = 0;
  // How frames reach the desktop, in a few words for logs and tests; empty
  // when they do not.
  virtual std::string presentation() const = 0;
};

NativeWindow& nativeWindow();
NativeWindow* makeHeadlessWindow();
// Tests: the headless window hands every presentation here (nothing: none).
using PresentObserver = std::function<void(const uint16_t* pixels, const FrameDamage& changed)>;
void setHeadlessPresentObserver(PresentObserver observer);
NativeWindow* makeSdlWindow();

// Keeps a window record (a remote window's) allocated until exit.
HWND adoptWindowRecord(std::unique_ptr<PlatWindow> record);

// The first top-level window still alive, or null; any thread.
HWND mainWindow();

// Remote window service (window_remote.cpp).
void startWindowListener(HWND window, const std::string& className);
void stopWindowListener(HWND window);
HWND findRemoteWindow(const std::string& className, const std::string& title);
bool sendRemoteRequest(HWND remote, const std::string& request);
// A request from another process, posted to the loop; wParam: a heap string.
constexpr UINT kRemoteRequestMessage = 0x10001;
void handleRemoteRequest(HWND window, std::string* request);



}  // namespace plat::detail
