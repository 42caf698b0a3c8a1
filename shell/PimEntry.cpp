// The program entry: the registered application is created, its window and
// display opened, the loop run and everything closed again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "graphics/PimFrameBuffer.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/system.h"
#include "platform/unicode.h"
#include "platform/window.h"
#include "shell/PimApp.h"
#include "shell/PimMain.h"
#include "shell/PimShellState.h"

namespace pim_shell {
// Set from the create parameters of WM_CREATE, so messages sent while createWindow is still
// running already reach the application; pimFinishApplication clears it again.
PimApp* windowApplication = nullptr;
// Compared on each WM_SETTINGCHANGE, so that a rotation is announced only when the code read
// differs from this one.
uint32_t lastRotation = 0;
}  // namespace pim_shell

namespace {

constexpr DWORD kMainWindowExStyle = 0x10000000u | WS_EX_TOPMOST;
// Class names longer than 255 wide characters are cut to fit, with room left for the terminator.
constexpr size_t kClassNameLength = 256;

// Stays null until pimRegisterAppFactory is called; pimStartApplication then prints an error and
// fails.
PimAppFactory appFactory = nullptr;
// Kept after start, so that pimFinishApplication can unregister the same class name that was
// registered.
wchar_t classNameBuffer[kClassNameLength] = {};
// Named after the window class and held until the program ends, so that a second start finds that
// it already exists.
HANDLE instanceMutex = nullptr;

LRESULT pimWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The application pointer is the last createWindow argument. It is taken only while none is set,
  // so a later WM_CREATE cannot replace it.
  if (message == WM_CREATE && !pim_shell::windowApplication) {
    auto* create = reinterpret_cast<const plat::CREATESTRUCT*>(lParam);
    pim_shell::windowApplication = create ? static_cast<PimApp*>(create->createParams) : nullptr;
  }
  PimApp* app = pim_shell::windowApplication;
  // Messages that arrive before WM_CREATE get default handling.
  if (!app) {
    return plat::defWindowProc(window, message, wParam, lParam);
  }
  // Every message goes through convertInput first, including those handled below.
  app->convertInput(message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      app->setMainWindow(window);
      return 0;
    // Destroying the window leads to WM_DESTROY, which closes display and input and posts the quit
    // message that ends the loop.
    case WM_CLOSE:
      plat::destroyWindow(window);
      return 0;
    case WM_DESTROY:
      plat::gxCloseDisplay();
      plat::gxCloseInput();
      plat::postQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      pimSetKeyClick(true);
      app->resume();
      return 0;
    case WM_KILLFOCUS:
      pimSetKeyClick(false);
      app->suspend();
      return 0;
    // Example: lastRotation 0 and a read of 1 store 1 and send the rotation message, then a paint.
    // A further setting change that still reads 1 sends nothing. The break also lets the current
    // screen see the message.
    case WM_SETTINGCHANGE: {
      uint32_t code = pimReadRotation();
      if (code != pim_shell::lastRotation) {
        pim_shell::lastRotation = code;
        pimSendMessage(PIM_WM_ROTATION_CHANGED, code, 0);
        pimSendMessage(WM_PAINT, 0, 0);
      }
      break;
    }
    case WM_CANCELMODE:
      if (app->captureOwner()) {
        app->releaseMouse();
      }
      return 0;
    case PIM_WM_IDLE:
      return app->onIdle(static_cast<uint32_t>(wParam)) ? 1 : 0;
    default:
      break;
  }
  // Pen messages go to routeCapturedPen while a receiver holds the capture; all others go to
  // handleMessage. The result counts only when handled is set to 1; otherwise default handling
  // follows.
  PimReceiver* screen = app->currentScreen();
  if (screen) {
    uint32_t handled = 0;
    LRESULT result = 0;
    PimReceiver* owner = app->captureOwner();
    if (owner && pimIsPenMessage(message)) {
      result = screen->routeCapturedPen(app, owner, message, wParam, lParam, &handled);
    } else {
      result = screen->handleMessage(app, message, wParam, lParam, &handled);
    }
    if (handled == 1) {
      return result;
    }
  }
  return plat::defWindowProc(window, message, wParam, lParam);
}

}  // namespace

// Must run before pimStartApplication; a later call replaces the factory.
void pimRegisterAppFactory(PimAppFactory factory) { appFactory = factory; }

bool pimStartApplication(HINSTANCE instance, HINSTANCE previousInstance) {
  if (!appFactory) {
    std::fprintf(stderr, "saltrun: no application is registered\n");
    return false;
  }
  PimApp* app = appFactory();
  if (!app) {
    return false;
  }
  // Read before the window exists, so the first setting change announces only a real change.
  pim_shell::lastRotation = pimReadRotation();
  pim_shell::forgetUserKeyClick();
  app->setInstance(instance);
  pimReadRawFrameBuffer(&app->displayInfoRecord());
  PimWindowSettings& settings = app->windowSettings();
  app->configure(settings, app->appInfoRecord());
  if (!settings.className) {
    settings.className = pim_shell::kDefaultClassName;
  }
  // A name that already points into the buffer is left as it is, because copying it onto itself
  // would overlap.
  if (settings.className != classNameBuffer) {
    std::wcsncpy(classNameBuffer, settings.className, kClassNameLength - 1);
    classNameBuffer[kClassNameLength - 1] = L'\0';
  }
  std::string className = plat::wideToUtf8(classNameBuffer);

  // Each failure after the application exists returns through here, which releases the mutex and
  // deletes the application.
  auto giveUp = [app] {
    if (instanceMutex) {
      plat::closeHandle(instanceMutex);
      instanceMutex = nullptr;
    }
    delete app;
    return false;
  };

  // The mutex already exists when another instance holds it. That instance's window is shown,
  // restored and brought to the front, and this start ends.
  if (!settings.allowMultipleInstances) {
    bool exists = false;
    instanceMutex = plat::createMutex(false, className, &exists);
    if (instanceMutex && exists) {
      if (HWND other = plat::findWindow(className, "")) {
        plat::showWindow(other, SW_SHOW);
        plat::showWindow(other, SW_RESTORE);
        plat::setForegroundWindow(other);
        plat::updateWindow(other);
      }
      return giveUp();
    }
  }
  if (!previousInstance) {
    plat::WindowClass windowClass;
    windowClass.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
    windowClass.procedure = pimWindowProcedure;
    windowClass.instance = instance;
    windowClass.iconId = settings.iconId;
    windowClass.className = className;
    if (!plat::registerClass(windowClass)) {
      return giveUp();
    }
  }
  // The window is square on the larger screen side. For example, 240×320 gives 320×320, which
  // covers the screen in either rotation.
  int side = std::max(plat::systemMetrics(SM_CXSCREEN), plat::systemMetrics(SM_CYSCREEN));
  HWND window = plat::createWindow(kMainWindowExStyle, className, plat::wideToUtf8(settings.title), settings.style, settings.x,
                                   settings.y, side, side, nullptr, instance, app);
  if (!window) {
    plat::unregisterClass(className);
    return giveUp();
  }
  // Set again here because WM_CREATE passes the window only to the application held in
  // windowApplication.
  app->setMainWindow(window);
  PimDisplayProperties display{};
  pimOpenDisplay(window, &display);
  plat::gxOpenInput();
  app->setActive(true);
  plat::shFullScreen(window, pim_shell::kShellBarsHidden);
  plat::showWindow(window, SW_SHOW);
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  app->convertInput(WM_SETTINGCHANGE, wParam, lParam);
  app->initialize(display);
  // Seeds rand from the tick count, so that random choices such as the music fragment order differ
  // between runs.
  std::srand(plat::tickCount());
  return true;
}

int pimFinishApplication() {
  PimApp* app = pimApp();
  int exitCode = 0;
  if (app) {
    HWND window = app->mainWindow();
    // Destroying the window posts the quit message again; the drain loop removes it and any
    // leftovers without dispatching them.
    if (plat::isWindow(window)) {
      plat::destroyWindow(window);  // the loop ended without closing it
    }
    MSG message;
    while (plat::peekMessage(&message, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    // Read before shutdown and deletion, which end the object.
    exitCode = app->exitCode();
    app->shutdown();
    delete app;
  }
  // After this the window procedure falls back to default handling.
  pim_shell::windowApplication = nullptr;
  if (instanceMutex) {
    plat::closeHandle(instanceMutex);
    instanceMutex = nullptr;
  }
  plat::unregisterClass(plat::wideToUtf8(classNameBuffer));
  return exitCode;
}

// Returns 0 when start fails; otherwise returns the application's exit code.
int pimWinMain(HINSTANCE instance, HINSTANCE previousInstance, const wchar_t*, int) {
  if (!pimStartApplication(instance, previousInstance)) {
    return 0;
  }
  pimApp()->run();
  return pimFinishApplication();
}
