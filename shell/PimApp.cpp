#include "shell/PimApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "graphics/PimFrameBuffer.h"
#include "graphics/PimPainter.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/memory.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/PimMain.h"
#include "ui/PimCompositor.h"

namespace {

constexpr const wchar_t* kDefaultTitle = L"PIM Korvane default application";
constexpr const wchar_t* kDefaultClassName = L"class PIM Korvane default application";
constexpr uint32_t kElementTimerBit = 0x80000000u;
constexpr DWORD kKeyClickFocused = 7;
constexpr DWORD kMainWindowExStyle = 0x10000000u | WS_EX_TOPMOST;
constexpr DWORD kShellBarsHidden = plat::SHFS_HIDETASKBAR | plat::SHFS_HIDESIPBUTTON | plat::SHFS_HIDESTARTICON;
constexpr DWORD kShellBarsShown = plat::SHFS_SHOWTASKBAR | plat::SHFS_SHOWSIPBUTTON | plat::SHFS_SHOWSTARTICON;
constexpr size_t kClassNameLength = 256;

// Process-wide state of the shell.
PimAppFactory appFactory = nullptr;
PimApp* application = nullptr;
// The application as the window procedure knows it: set by WM_CREATE.
PimApp* windowApplication = nullptr;
uint32_t lastRotation = 0;
wchar_t classNameBuffer[kClassNameLength] = {};
DWORD savedKeyClickMode = 0;
bool keyClickModeSaved = false;
HANDLE instanceMutex = nullptr;

std::string toUtf8(const wchar_t* text) {
  std::string result;
  if (!text) {
    return result;
  }
  for (; *text; ++text) {
    auto code = static_cast<uint32_t>(*text);
    if (code < 0x80) {
      result += static_cast<char>(code);
    } else if (code < 0x800) {
      result += static_cast<char>(0xC0 | (code >> 6));
      result += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      result += static_cast<char>(0xE0 | (code >> 12));
      result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
      result += static_cast<char>(0xF0 | (code >> 18));
      result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return result;
}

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

void shellTimerProcedure(HWND, UINT message, uintptr_t id, DWORD time) {
  if (message != WM_TIMER || !application) {
    return;
  }
  application->onTimer(static_cast<uint32_t>(id), time);
}

LRESULT pimWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE && !windowApplication) {
    auto* create = reinterpret_cast<const plat::CREATESTRUCT*>(lParam);
    windowApplication = create ? static_cast<PimApp*>(create->createParams) : nullptr;
  }
  PimApp* app = windowApplication;
  if (!app) {
    return plat::defWindowProc(window, message, wParam, lParam);
  }
  app->convertInput(message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      app->setMainWindow(window);
      return 0;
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
    case WM_SETTINGCHANGE: {
      uint32_t code = pimReadRotation();
      if (code != lastRotation) {
        lastRotation = code;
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
  PimCompositor* screen = app->currentScreen();
  if (screen) {
    uint32_t handled = 0;
    LRESULT result = 0;
    PimCompositor* owner = app->captureOwner();
    if (owner && pimIsPenMessage(message)) {
      // Straight to the capture holder, in the coordinates its own
      // handleMessage expects: every screen above it has taken off its corner.
      LPARAM point = lParam;
      for (PimCompositor* step = screen; step && step != owner; step = step->overlay()) {
        point = pimToLocal(point, step->getBounds()->left, step->getBounds()->top);
      }
      result = owner->handleMessage(app, message, wParam, point, &handled);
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

PimApp::PimApp() {
  application = this;
  windowSettings_.width = plat::systemMetrics(SM_CXSCREEN);
  windowSettings_.height = plat::systemMetrics(SM_CYSCREEN);
  windowSettings_.title = kDefaultTitle;
  windowSettings_.className = kDefaultClassName;
}

PimApp::~PimApp() {
  for (const auto& entry : appTimers_) {
    plat::killTimer(mainWindow_, entry.first);
  }
  appTimers_.clear();
  elementTimers_.clear();
  currentScreen_.reset();
  painter_.reset();
  if (application == this) {
    application = nullptr;
  }
  if (windowApplication == this) {
    windowApplication = nullptr;
  }
}

bool PimApp::onIdle(uint32_t) { return false; }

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
  if (plat::getMessage(&message, nullptr, 0, 0) <= 0) {
    return false;
  }
  plat::translateMessage(&message);
  plat::dispatchMessage(&message);
  return true;
}

PimCompositor* PimApp::setCurrentScreen(PimCompositor* screen) {
  PimCompositor* previous = currentScreen_.release();
  currentScreen_.reset(screen);
  pimFlushInput();
  return previous;
}

PimPainter* PimApp::setPainter(PimPainter* painter) {
  PimPainter* previous = painter_.release();
  painter_.reset(painter);
  return previous;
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
uint32_t elementTimerId(PimElement* element, uint16_t index) {
  return kElementTimerBit | ((element->getId() & 0x7FFF) << 16) | index;
}
}  // namespace

bool PimApp::setElementTimer(PimElement* element, uint16_t index, uint32_t intervalMs) {
  if (!element) {
    return false;
  }
  uint32_t id = elementTimerId(element, index);
  elementTimers_.emplace(id, element);
  return plat::setTimer(mainWindow_, id, intervalMs, shellTimerProcedure) != 0;
}

bool PimApp::killElementTimer(PimElement* element, uint16_t index) {
  if (!element) {
    return false;
  }
  uint32_t id = elementTimerId(element, index);
  auto found = elementTimers_.find(id);
  if (found == elementTimers_.end()) {
    return false;
  }
  elementTimers_.erase(found);
  return plat::killTimer(mainWindow_, id);
}

void PimApp::onTimer(uint32_t id, uint32_t tickTime) {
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
      pimSendToElement(found->second, PIM_WM_ELEMENT_TIMER, id & 0xFFFF, static_cast<LPARAM>(tickTime), nullptr);
      return;
    }
  }
  plat::killTimer(mainWindow_, id);
}

void PimApp::captureMouse(PimCompositor* owner) {
  if (owner != captureOwner_) {
    captureOwner_ = owner;
    plat::setCapture(mainWindow_);
  }
}

void PimApp::releaseMouse() {
  if (PimCompositor* owner = captureOwner_) {
    captureOwner_ = nullptr;
    if (owner->getPenCapture()) {
      owner->releasePenCapture();
    }
  }
  plat::releaseCapture();
}

void PimApp::convertInput(UINT message, WPARAM& wParam, LPARAM& lParam) {
  if (message == WM_SIZE || message == WM_SETTINGCHANGE || message == WM_CREATE || message == WM_SHOWWINDOW) {
    uint32_t code = pimReadRotation();
    bool wide = displayInfo_.width > displayInfo_.height;
    int width = plat::systemMetrics(SM_CXSCREEN);
    int height = plat::systemMetrics(SM_CYSCREEN);
    if (!wide && code == 2 && width < height) {
      code = 0;
    }
    if (wide && code == 0 && width > height) {
      code = 1;
    }
    int32_t degrees = codeToDegrees(windowSettings_.designOrientation) - codeToDegrees(code);
    rotationDegrees_ = degrees < 0 ? degrees + 360 : degrees;
    return;
  }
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
  if (currentScreen_) {
    pimSendToElement(currentScreen_.get(), PIM_WM_KILLFOCUS, 0, 0, nullptr);
  }
  suspended_ = true;
  active_ = false;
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
  if (code != lastRotation) {
    lastRotation = code;
    pimSendMessage(PIM_WM_ROTATION_CHANGED, code, 0);
  }
  active_ = true;
  plat::gxResume();
  plat::gxOpenInput();
  plat::showWindow(mainWindow_, SW_SHOW);
  plat::showWindow(mainWindow_, SW_RESTORE);
  plat::setForegroundWindow(mainWindow_);
  plat::shFullScreen(mainWindow_, kShellBarsHidden);
  if (currentScreen_) {
    pimSendToElement(currentScreen_.get(), PIM_WM_SETFOCUS, 0, 0, nullptr);
  }
}

void pimRegisterAppFactory(PimAppFactory factory) { appFactory = factory; }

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

LRESULT pimSendToElement(PimElement* element, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (!element) {
    return pimSendMessage(message, wParam, lParam);
  }
  uint32_t local = 0;
  return element->handleMessage(pimApp(), message, wParam, lParam, handled ? handled : &local);
}

void pimFlushInput() {
  HWND window = pimMainWindow();
  MSG message;
  // The quit message matches every filter; a flush that takes it must leave
  // it for the loop, or a close requested just before the flush is lost.
  for (UINT first : {WM_KEYFIRST, WM_MOUSEFIRST}) {
    UINT last = first == WM_KEYFIRST ? WM_KEYLAST : WM_MOUSELAST;
    while (plat::peekMessage(&message, window, first, last, plat::PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        plat::postQuitMessage(static_cast<int>(message.wParam));
        return;
      }
    }
  }
}

void pimRequestClose() { pimSendMessage(PIM_WM_CLOSE, 0, 0); }

void pimRepaint(const RECT* clip) {
  PimPainter* painter = pimPainter();
  if (!painter) {
    pimSendMessage(WM_PAINT, 0, 0);
    return;
  }
  RECT saved{};
  painter->beginUpdate(clip, &saved);
  pimSendMessage(WM_PAINT, 0, 0);
  painter->endUpdate(&saved);
}

bool setElementTimer(PimElement* element, uint16_t index, uint32_t intervalMs) {
  return application && application->setElementTimer(element, index, intervalMs);
}

bool killElementTimer(PimElement* element, uint16_t index) {
  return application && application->killElementTimer(element, index);
}

uint32_t pimReadRotation() {
  HKEY key = nullptr;
  if (plat::regOpenKey(HKEY_LOCAL_MACHINE, "\\System\\GDI\\Rotation", &key) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD angle = 0;
  bool found = plat::regGetDword(key, "Angle", &angle);
  plat::regCloseKey(key);
  if (!found) {
    return 0;
  }
  switch (angle) {
    case 90:
      return 1;
    case 270:
      return 2;
    default:
      return 0;
  }
}

void pimSetKeyClick(bool focused) {
  HKEY key = nullptr;
  if (plat::regOpenKey(HKEY_CURRENT_USER, "\\ControlPanel\\Sounds\\Keypress", &key) != ERROR_SUCCESS) {
    return;
  }
  DWORD mode = 0;
  bool found = plat::regGetDword(key, "BeepMode", &mode);
  // The user's own mode is the one read before this process first wrote it,
  // whatever it is (also "off").
  if (!keyClickModeSaved) {
    savedKeyClickMode = found ? mode : 0;
    keyClickModeSaved = true;
  }
  plat::regSetDword(key, "BeepMode", focused ? kKeyClickFocused : savedKeyClickMode);
  plat::regCloseKey(key);
}

bool pimStartApplication(HINSTANCE instance, HINSTANCE previousInstance) {
  if (!appFactory) {
    std::fprintf(stderr, "saltrun: no application is registered\n");
    return false;
  }
  PimApp* app = appFactory();
  if (!app) {
    return false;
  }
  lastRotation = pimReadRotation();
  app->setInstance(instance);
  plat::RawFrameBufferInfo raw{};
  if (plat::getRawFrameBuffer(&raw)) {
    PimDisplayProperties& info = app->displayInfoRecord();
    info.width = static_cast<uint32_t>(raw.width);
    info.height = static_cast<uint32_t>(raw.height);
    info.xPitch = raw.xStride;
    info.yPitch = raw.yStride;
    info.bitsPerPixel = raw.bitsPerPixel;
    info.format = raw.format;
  }
  PimWindowSettings& settings = app->windowSettings();
  app->configure(settings, app->appInfoRecord());
  if (!settings.className) {
    settings.className = kDefaultClassName;
  }
  if (settings.className != classNameBuffer) {
    std::wcsncpy(classNameBuffer, settings.className, kClassNameLength - 1);
    classNameBuffer[kClassNameLength - 1] = L'\0';
  }
  std::string className = toUtf8(classNameBuffer);

  auto giveUp = [app] {
    if (instanceMutex) {
      plat::closeHandle(instanceMutex);
      instanceMutex = nullptr;
    }
    delete app;
    return false;
  };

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
  int side = std::max(plat::systemMetrics(SM_CXSCREEN), plat::systemMetrics(SM_CYSCREEN));
  HWND window = plat::createWindow(kMainWindowExStyle, className, toUtf8(settings.title), settings.style, settings.x,
                                   settings.y, side, side, nullptr, instance, app);
  if (!window) {
    plat::unregisterClass(className);
    return giveUp();
  }
  app->setMainWindow(window);
  PimDisplayProperties display{};
  pimOpenDisplay(window, &display);
  plat::gxOpenInput();
  app->setActive(true);
  plat::shFullScreen(window, kShellBarsHidden);
  plat::showWindow(window, SW_SHOW);
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  app->convertInput(WM_SETTINGCHANGE, wParam, lParam);
  app->initialize(display);
  std::srand(plat::tickCount());
  return true;
}

int pimFinishApplication() {
  PimApp* app = application;
  if (app) {
    HWND window = app->mainWindow();
    if (plat::isWindow(window)) {
      plat::destroyWindow(window);  // the loop ended without closing it
    }
    MSG message;
    while (plat::peekMessage(&message, nullptr, 0, 0, plat::PM_REMOVE)) {
    }
    app->shutdown();
    delete app;
  }
  windowApplication = nullptr;
  if (instanceMutex) {
    plat::closeHandle(instanceMutex);
    instanceMutex = nullptr;
  }
  plat::unregisterClass(toUtf8(classNameBuffer));
  return 0;
}

int pimWinMain(HINSTANCE instance, HINSTANCE previousInstance, const wchar_t*, int) {
  if (!pimStartApplication(instance, previousInstance)) {
    return 0;
  }
  pimApp()->run();
  return pimFinishApplication();
}

void pimQueryMemoryStatus(PimMemoryStatus& status) {
  plat::MemoryStatus system = plat::memoryStatus();
  status.memoryLoad = system.memoryLoad;
  status.totalPhysical = system.totalPhysical;
  status.availablePhysical = system.availablePhysical;
  status.totalPageFile = system.totalPageFile;
  status.availablePageFile = system.availablePageFile;
  status.totalVirtual = system.totalVirtual;
  status.availableVirtual = system.availableVirtual;
}
