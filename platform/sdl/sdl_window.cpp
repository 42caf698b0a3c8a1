// The desktop window of the real backend: an SDL2 window showing the frame
// buffer through a streaming RGB565 texture, turned as the simulated device is
// turned, and the source of pen, key, focus and close input.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backdrop.h"
#include "platform/frame_surface.h"
#include "platform/input.h"
#include "platform/sdl/x11_errors.h"
#include "platform/sdl/x11_surface.h"
#include "platform/window_internal.h"

namespace plat::detail {
namespace {

constexpr double kFrameIntervalMs = 1000.0 / 60.0;

class SdlWindow final : public NativeWindow {
public:
  bool active() const override { return active_.load(); }

  bool openDisplay(HWND window, const ScreenGeometry& geometry) override {
    if (active_) {
      return true;
    }
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // One small picture needs no GPU: the software renderer draws into the
    // window's own surface, and without this hint SDL would back that surface
    // with an accelerated renderer, loading a whole GL stack (tens of
    // megabytes, a software rasteriser where there is no GPU). SALTRUN_RENDERER
    // =accelerated asks for the GPU path instead.
    const char* wanted = std::getenv("SALTRUN_RENDERER");
    const bool accelerated = wanted && std::strcmp(wanted, "accelerated") == 0;
    if (!accelerated) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Before SDL's X11 driver starts: it keeps the handler it finds and puts
    // it back when it closes its connections, when such errors arrive.
    ignoreWakeupsOfGoneWindows();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      std::string why = SDL_GetError();
      std::fprintf(stderr, "saltrun: cannot open the display: %s\n", unreachableSession(why).c_str());
      return false;
    }
    // SDL falls back to an invisible driver when there is no desktop; a game
    // nobody can see is no display (unless that driver was asked for).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!std::getenv("SDL_VIDEODRIVER") && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      std::fprintf(stderr, "saltrun: cannot open the display: %s\n", unreachableSession("").c_str());
      return false;
    }
    // A controller is optional: without the subsystem the game plays on.
    controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    geometry_ = geometry;
    angle_ = deviceRotation();
    {
      std::lock_guard lock(wakeMutex_);
      wakeEvent_ = SDL_RegisterEvents(1);
    }
    int width = 0, height = 0;
    windowSize(&width, &height);
    const char* title = window && !window->title.empty() ? window->title.c_str() : "Saltrun";
    sdlWindow_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    if (sdlWindow_) {
      if (accelerated) {
        renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
      }
      // The window's own 32-bit surface takes the picture directly: turning
      // and widening RGB565 in one pass costs less than SDL's generic blits.
      // On a local X server that is our own shared image, which updates
      // without waiting for the server (SALTRUN_RENDERER=surface keeps SDL's
      // window surface). Other formats go through the software renderer.
      const bool sdlSurface = wanted && std::strcmp(wanted, "surface") == 0;
      if (!renderer_ && !sdlSurface) {
        x11_ = X11ShmSurface::create(sdlWindow_);
        surfaceMode_ = x11_ != nullptr;
      }
      if (!renderer_ && !surfaceMode_) {
        SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow_);
        surfaceMode_ = surface && surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0xFF0000 &&
                       surface->format->Gmask == 0xFF00 && surface->format->Bmask == 0xFF;
      }
      if (!renderer_ && !surfaceMode_) {
        renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
      }
    }
    // A GPU renderer that waits for the display's refresh paces itself; the
    // others are paced by a timer in present (SDL's software renderer reports
    // vsync but does not wait).
    SDL_RendererInfo info{};
    vsync_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED) &&
             (info.flags & SDL_RENDERER_PRESENTVSYNC);
    if (renderer_) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                   geometry.displayWidth, geometry.displayHeight);
    }
    if (!texture_ && !surfaceMode_) {
      std::fprintf(stderr, "saltrun: cannot open the display: %s\n", SDL_GetError());
      destroy();
      return false;
    }
    lastPresentMs_ = 0;
    std::lock_guard lock(wakeMutex_);
    windowThread_ = std::this_thread::get_id();
    active_ = true;
    return true;
  }

  void closeDisplay() override {
    {
      std::lock_guard lock(wakeMutex_);
      active_ = false;
    }
    destroy();
  }

  void present(const uint16_t* pixels, const FrameDamage& changed) override {
    if (!active_) {
      return;
    }
    lastPixels_ = pixels;
    if (!surfaceMode_) {
      updateTexture(changed);
    }
    render(&changed);
    // Pace to the display's refresh, as the device's panel would.
    double now = static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
                 static_cast<double>(SDL_GetPerformanceFrequency());
    double wait = lastPresentMs_ + kFrameIntervalMs - now;
    if (!vsync_ && lastPresentMs_ > 0 && wait > 0) {
      SDL_Delay(static_cast<Uint32>(std::ceil(wait)));
      now += wait;
    }
    lastPresentMs_ = now;
  }

  void pumpEvents() override {
    SDL_Event event;
    while (active_ && SDL_PollEvent(&event)) {
      handle(event);
    }
  }

  void waitEvents(int timeoutMs) override {
    if (!active_) {
      return;
    }
    if (timeoutMs < 0) {
      SDL_WaitEvent(nullptr);
    } else {
      SDL_WaitEventTimeout(nullptr, timeoutMs);
    }
  }

  void wake() override {
    std::lock_guard lock(wakeMutex_);
    if (!active_ || std::this_thread::get_id() == windowThread_) {
      return;  // the loop is not waiting while its own thread posts
    }
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
  }

  void show(int command) override {
    if (!sdlWindow_) {
      return;
    }
    switch (command) {
      case SW_HIDE:
        SDL_HideWindow(sdlWindow_);
        break;
      case SW_MINIMIZE:
        SDL_MinimizeWindow(sdlWindow_);
        break;
      case SW_RESTORE:
        SDL_RestoreWindow(sdlWindow_);
        break;
      default:
        SDL_ShowWindow(sdlWindow_);
        break;
    }
  }

  void raise() override {
    if (sdlWindow_) {
      SDL_RaiseWindow(sdlWindow_);
    }
  }

  void setCapture(bool captured) override {
    if (sdlWindow_) {
      SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
    }
  }

  void rotationChanged(DWORD angle) override {
    angle_ = angle;
    if (!sdlWindow_) {
      return;
    }
    int width = 0, height = 0;
    windowSize(&width, &height);
    SDL_SetWindowSize(sdlWindow_, width, height);
    render();
  }

  std::optional<int> messageBox(const std::string& text, const std::string& caption, UINT type) override {
    if (!sdlWindow_ && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      return std::nullopt;
    }
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    bool defaultSecond = (type & 0xF00) == 0x100;
    auto add = [&](int id, const char* label) {
      Uint32 flags = (count == 0) != defaultSecond ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
      buttons[count++] = SDL_MessageBoxButtonData{flags, id, label};
    };
    switch (type & 0xF) {
      case MB_OKCANCEL:
        add(IDOK, "OK");
        add(IDCANCEL, "Cancel");
        break;
      case MB_YESNO:
        add(IDYES, "Yes");
        add(IDNO, "No");
        break;
      default:
        add(IDOK, "OK");
        break;
    }
    Uint32 icon = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR) {
      icon = SDL_MESSAGEBOX_ERROR;
    } else if ((type & 0xF0) == MB_ICONWARNING) {
      icon = SDL_MESSAGEBOX_WARNING;
    }
    SDL_MessageBoxData data{icon, sdlWindow_, caption.c_str(), text.c_str(), count, buttons, nullptr};
    int answer = 0;
    bool shown = SDL_ShowMessageBox(&data, &answer) == 0;
    if (!sdlWindow_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!shown) {
      return std::nullopt;
    }
    if (answer < 0) {  // closed without a button: the escape answer
      return count > 1 ? buttons[1].buttonid : buttons[0].buttonid;
    }
    return answer;
  }

private:
  static bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  }

  // Why no desktop could be reached: no session at all, or the one named by
  // DISPLAY or WAYLAND_DISPLAY not answering (with what its driver says).
  static std::string unreachableSession(const std::string& fallback) {
    const bool x11 = isSet("DISPLAY");
    const bool wayland = isSet("WAYLAND_DISPLAY");
    if (!x11 && !wayland) return "no desktop session (DISPLAY or WAYLAND_DISPLAY)";
    std::string why;
    auto probe = [&why](const char* variable, const char* videoDriver) {
      if (!why.empty()) why += "; ";
      why += std::string(variable) + "=" + std::getenv(variable) + " does not answer";
      if (SDL_VideoInit(videoDriver) == 0) {
        SDL_VideoQuit();  // answers now; it did not a moment ago
      } else if (const char* error = SDL_GetError(); error && *error) {
        why += std::string(" (") + error + ")";
      }
    };
    if (x11) probe("DISPLAY", "x11");
    if (wayland) probe("WAYLAND_DISPLAY", "wayland");
    if (!fallback.empty()) why += " (" + fallback + ")";
    return why;
  }

  bool turned() const { return angle_ == 90 || angle_ == 270; }

  void windowSize(int* width, int* height) const {
    *width = turned() ? geometry_.displayHeight : geometry_.displayWidth;
    *height = turned() ? geometry_.displayWidth : geometry_.displayHeight;
  }

  // The last frame into the window surface, turned by angle_ about the
  // centre as the renderer path turns its texture: only the changed
  // rectangles while the surface still holds the frame shown before, else the
  // whole frame. A surface that SDL made anew (after a resize) holds nothing.
  void renderSurface(const FrameDamage* changed) {
    if (x11_) {
      renderX11(changed);
      return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow_);
    if (!surface || !lastPixels_) {
      return;
    }
    const bool whole = !changed || changed->isWhole() || surface != shownSurface_ || surface->w != shownWidth_ ||
                       surface->h != shownHeight_ || angle_ != shownAngle_ ||
                       shownBackdrop_ != frameBackdropVersion();
    if (SDL_MUSTLOCK(surface)) {
      SDL_LockSurface(surface);
    }
    const SurfaceView view{static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->w, surface->h};
    const FrameView frame{lastPixels_, geometry_.displayWidth, geometry_.displayHeight};
    if (whole) {
      showWholeFrameOnBackdrop(view, frame);
    } else {
      for (const RECT& area : changed->rects()) {
        showFrameArea(view, frame, angle_, area);
      }
    }
    if (SDL_MUSTLOCK(surface)) {
      SDL_UnlockSurface(surface);
    }
    if (whole) {
      SDL_UpdateWindowSurface(sdlWindow_);
      shownSurface_ = surface;
      shownWidth_ = surface->w;
      shownHeight_ = surface->h;
      shownAngle_ = angle_;
      return;
    }
    SDL_Rect rects[FrameDamage::kMaxRects];
    int count = 0;
    for (const RECT& area : changed->rects()) {
      if (const std::optional<RECT> shown = surfaceArea(frame, angle_, view, area)) {
        rects[count++] = SDL_Rect{static_cast<int>(shown->left), static_cast<int>(shown->top),
                                  static_cast<int>(shown->right - shown->left + 1),
                                  static_cast<int>(shown->bottom - shown->top + 1)};
      }
    }
    if (count > 0) {
      SDL_UpdateWindowSurfaceRects(sdlWindow_, rects, count);
    }
  }

  // The whole frame with the screens' backdrop in the bars around it.
  void showWholeFrameOnBackdrop(const SurfaceView& view, const FrameView& frame) {
    const Backdrop backdrop = frameBackdrop();
    const FrameView tile{backdrop.pixels.data(), backdrop.width, backdrop.height};
    showWholeFrame(view, frame, angle_, backdrop.pixels.empty() ? nullptr : &tile);
    shownBackdrop_ = backdrop.version;
  }

  // As renderSurface, into the shared image on the X server. A new image
  // (the window's size changed) holds nothing yet.
  void renderX11(const FrameDamage* changed) {
    if (!lastPixels_) {
      return;
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow_, &width, &height);
    bool fresh = false;
    const std::optional<SurfaceView> view = x11_->image(width, height, &fresh);
    if (!view) {
      // No shared image of this size: SDL's own surface from now on.
      x11_.reset();
      renderSurface(nullptr);
      return;
    }
    const FrameView frame{lastPixels_, geometry_.displayWidth, geometry_.displayHeight};
    if (fresh || !changed || changed->isWhole() || angle_ != shownAngle_ || shownBackdrop_ != frameBackdropVersion()) {
      showWholeFrameOnBackdrop(*view, frame);
      const RECT all{0, 0, width - 1, height - 1};
      x11_->send({&all, 1});
      shownAngle_ = angle_;
      return;
    }
    RECT areas[FrameDamage::kMaxRects];
    size_t count = 0;
    for (const RECT& area : changed->rects()) {
      showFrameArea(*view, frame, angle_, area);
      if (const std::optional<RECT> shown = surfaceArea(frame, angle_, *view, area)) {
        areas[count++] = *shown;
      }
    }
    x11_->send({areas, count});
  }

  // The texture keeps the frame buffer's own orientation: the changed
  // rectangles go in as they are.
  void updateTexture(const FrameDamage& changed) {
    if (changed.isWhole() || changed.empty()) {
      SDL_UpdateTexture(texture_, nullptr, lastPixels_, geometry_.displayWidth * 2);
      return;
    }
    for (const RECT& area : changed.rects()) {
      const SDL_Rect rect{static_cast<int>(area.left), static_cast<int>(area.top),
                          static_cast<int>(area.right - area.left + 1), static_cast<int>(area.bottom - area.top + 1)};
      SDL_UpdateTexture(texture_, &rect, lastPixels_ + area.top * geometry_.displayWidth + area.left,
                        geometry_.displayWidth * 2);
    }
  }

  // Shows the last frame; without `changed`, the whole of it. The renderer
  // draws all of it each time, placed as the surface paths place it: the
  // turned frame centred 1:1 in what the window really has, the backdrop
  // behind it.
  void render(const FrameDamage* changed = nullptr) {
    if (surfaceMode_) {
      renderSurface(changed);
      return;
    }
    int turnedWidth = 0, turnedHeight = 0;
    windowSize(&turnedWidth, &turnedHeight);
    int width = turnedWidth, height = turnedHeight;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (turnedWidth < width || turnedHeight < height) {
      renderBackdrop(width, height);
    }
    // The texture keeps the panel's own size; turned about its centre it
    // covers the turned frame's place exactly.
    const int left = (width - turnedWidth) / 2, top = (height - turnedHeight) / 2;
    const SDL_Rect target{left + (turnedWidth - geometry_.displayWidth) / 2,
                          top + (turnedHeight - geometry_.displayHeight) / 2, geometry_.displayWidth,
                          geometry_.displayHeight};
    SDL_RenderCopyEx(renderer_, texture_, nullptr, &target, static_cast<double>(angle_), nullptr, SDL_FLIP_NONE);
    SDL_RenderPresent(renderer_);
  }

  // The screens' backdrop scaled to cover the output, centred, at a third of
  // its brightness, as showWholeFrame draws it into a surface. Its texture is
  // made again only when the backdrop changes.
  void renderBackdrop(int width, int height) {
    const uint64_t version = frameBackdropVersion();
    if (version != textureBackdrop_) {
      if (backdropTexture_) {
        SDL_DestroyTexture(backdropTexture_);
        backdropTexture_ = nullptr;
      }
      const Backdrop backdrop = frameBackdrop();
      if (!backdrop.pixels.empty()) {
        backdropTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC,
                                             backdrop.width, backdrop.height);
      }
      if (backdropTexture_) {
        SDL_UpdateTexture(backdropTexture_, nullptr, backdrop.pixels.data(), backdrop.width * 2);
        SDL_SetTextureColorMod(backdropTexture_, 85, 85, 85);
        backdropWidth_ = backdrop.width;
        backdropHeight_ = backdrop.height;
      }
      textureBackdrop_ = backdrop.version;
    }
    if (!backdropTexture_) {
      return;  // black bars
    }
    const double scale = std::max(static_cast<double>(width) / backdropWidth_,
                                  static_cast<double>(height) / backdropHeight_);
    const auto coverWidth = static_cast<float>(backdropWidth_ * scale),
               coverHeight = static_cast<float>(backdropHeight_ * scale);
    const SDL_FRect cover{(static_cast<float>(width) - coverWidth) / 2, (static_cast<float>(height) - coverHeight) / 2,
                          coverWidth, coverHeight};
    SDL_RenderCopyF(renderer_, backdropTexture_, nullptr, &cover);
  }

  // How frames reach the window: "x11 shared image", "window surface" or
  // "renderer <SDL's name for it>"; empty while no display is open.
  std::string presentation() const override {
    if (!active_) return "";
    if (x11_) return "x11 shared image";
    if (surfaceMode_) return "window surface";
    SDL_RendererInfo info{};
    return std::string("renderer ") + (SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "?");
  }

  // Window pixels to system coordinates, kept on the panel as a pen is. A
  // window the desktop gave another size shows the frame centred in it.
  void toSystem(int windowX, int windowY, int* x, int* y) const {
    int width = 0, height = 0;
    windowSize(&width, &height);
    int shownWidth = width, shownHeight = height;
    SDL_GetWindowSize(sdlWindow_, &shownWidth, &shownHeight);
    int frameX = 0, frameY = 0;
    windowPixelToFrame(windowX, windowY, shownWidth, shownHeight, width, height, &frameX, &frameY);
    windowPixelToSystem(frameX, frameY, width, height, systemMetrics(SM_CXSCREEN), systemMetrics(SM_CYSCREEN), x, y);
  }

  static UINT virtualKey(SDL_Keycode key) {
    switch (key) {
      case SDLK_LEFT:
        return VK_LEFT;
      case SDLK_RIGHT:
        return VK_RIGHT;
      case SDLK_UP:
        return VK_UP;
      case SDLK_DOWN:
        return VK_DOWN;
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
        return VK_RETURN;
      case SDLK_ESCAPE:
        return VK_ESCAPE;
      case SDLK_HOME:
        return VK_LWIN;
      default:
        if (key >= SDLK_F1 && key <= SDLK_F7) {
          return VK_F1 + static_cast<UINT>(key - SDLK_F1);
        }
        return 0;
    }
  }

  void handle(const SDL_Event& event) {
    int x = 0, y = 0;
    switch (event.type) {
      case SDL_QUIT:
        injectClose();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          injectFocus(true);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          injectFocus(false);
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_RESTORED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
          // The desktop may have dropped what the window showed.
          render();
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        handleFinger(event.tfinger);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
          pads_.push_back(pad);
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        closePad(event.cdevice.which);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (UINT vk = padKey(event.cbutton.button)) {
          injectKey(vk, event.type == SDL_CONTROLLERBUTTONDOWN);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Touches arrive as fingers; the mouse SDL makes of them would tap twice.
        if (event.button.which == SDL_TOUCH_MOUSEID) {
          break;
        }
        if (event.button.button == SDL_BUTTON_LEFT) {
          toSystem(event.button.x, event.button.y, &x, &y);
          penDown_ = event.type == SDL_MOUSEBUTTONDOWN;
          injectPen(penDown_ ? WM_LBUTTONDOWN : WM_LBUTTONUP, x, y);
        }
        break;
      case SDL_MOUSEMOTION:
        // A pen has no hover: moves count only while it touches.
        if (event.motion.which != SDL_TOUCH_MOUSEID && penDown_ && (event.motion.state & SDL_BUTTON_LMASK)) {
          toSystem(event.motion.x, event.motion.y, &x, &y);
          injectPen(WM_MOUSEMOVE, x, y);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        handleKey(event.key);
        break;
      default:
        break;
    }
  }

  // The handheld's keys on a game controller: d-pad arrows, A action, B back,
  // shoulders the soft keys, start home.
  static UINT padKey(Uint8 button) {
    switch (button) {
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return VK_LEFT;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return VK_RIGHT;
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return VK_UP;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return VK_DOWN;
      case SDL_CONTROLLER_BUTTON_A:
        return VK_RETURN;
      case SDL_CONTROLLER_BUTTON_B:
        return VK_ESCAPE;
      case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return VK_F1;
      case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return VK_F2;
      case SDL_CONTROLLER_BUTTON_START:
        return VK_LWIN;
      default:
        return 0;
    }
  }

  void closePad(SDL_JoystickID instance) {
    for (auto at = pads_.begin(); at != pads_.end(); ++at) {
      if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*at)) == instance) {
        SDL_GameControllerClose(*at);
        pads_.erase(at);
        return;
      }
    }
  }

  // One finger is the pen; others are ignored until it lifts.
  void handleFinger(const SDL_TouchFingerEvent& finger) {
    if (!sdlWindow_) {
      return;
    }
    if (finger.type == SDL_FINGERDOWN) {
      if (fingerDown_) {
        return;
      }
      fingerDown_ = true;
      finger_ = finger.fingerId;
    } else if (!fingerDown_ || finger.fingerId != finger_) {
      return;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdlWindow_, &width, &height);
    int x = 0;
    int y = 0;
    toSystem(static_cast<int>(finger.x * static_cast<float>(width)), static_cast<int>(finger.y * static_cast<float>(height)),
             &x, &y);
    if (finger.type == SDL_FINGERUP) {
      fingerDown_ = false;
      injectPen(WM_LBUTTONUP, x, y);
    } else {
      injectPen(finger.type == SDL_FINGERDOWN ? WM_LBUTTONDOWN : WM_MOUSEMOVE, x, y);
    }
  }

  void handleKey(const SDL_KeyboardEvent& key) {
    bool down = key.type == SDL_KEYDOWN;
    if (key.keysym.sym == SDLK_r && (key.keysym.mod & KMOD_CTRL)) {
      if (down && !key.repeat) {
        // Turn the device; the program hears of it as the device tells it.
        if (setDeviceRotation(nextDeviceRotation(deviceRotation()), false)) {
          postMessage(mainWindow(), WM_SETTINGCHANGE, 0, 0);
        }
      }
      return;
    }
    if (UINT vk = virtualKey(key.keysym.sym)) {
      injectKey(vk, down, down && key.repeat != 0);
    }
  }

  void destroy() {
    x11_.reset();  // before the window and the connection it lives on
    if (backdropTexture_) {
      SDL_DestroyTexture(backdropTexture_);
      backdropTexture_ = nullptr;
    }
    textureBackdrop_ = 0;
    if (texture_) {
      SDL_DestroyTexture(texture_);
      texture_ = nullptr;
    }
    if (renderer_) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
    if (sdlWindow_) {
      SDL_DestroyWindow(sdlWindow_);
      sdlWindow_ = nullptr;
    }
    for (SDL_GameController* pad : pads_) {
      SDL_GameControllerClose(pad);
    }
    pads_.clear();
    if (controllers_) {
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
      controllers_ = false;
    }
    surfaceMode_ = false;
    lastPixels_ = nullptr;
    shownSurface_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  std::atomic<bool> active_{false};
  bool vsync_ = false;
  bool surfaceMode_ = false;
  const uint16_t* lastPixels_ = nullptr;  // the frame buffer, while the display is open
  uint64_t shownBackdrop_ = 0;            // the backdrop version the bars show
  // The surface the whole frame last went into, as it was then: a partial
  // update is right only on that surface.
  SDL_Surface* shownSurface_ = nullptr;
  std::unique_ptr<X11ShmSurface> x11_;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
  DWORD shownAngle_ = 0;
  std::mutex wakeMutex_;
  Uint32 wakeEvent_ = 0;
  std::thread::id windowThread_;
  ScreenGeometry geometry_{};
  DWORD angle_ = 0;
  SDL_Window* sdlWindow_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* backdropTexture_ = nullptr;  // null: no backdrop, black bars
  uint64_t textureBackdrop_ = 0;            // the backdrop version it holds
  int backdropWidth_ = 0;
  int backdropHeight_ = 0;
  double lastPresentMs_ = 0;
  bool penDown_ = false;
  bool controllers_ = false;
  std::vector<SDL_GameController*> pads_;
  bool fingerDown_ = false;
  SDL_FingerID finger_ = 0;
};

}  // namespace

NativeWindow* makeSdlWindow() {
  static SdlWindow window;
  return &window;
}

}  // namespace plat::detail
