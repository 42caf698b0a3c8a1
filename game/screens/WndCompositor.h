// WndCompositor: the base of every full-screen game screen. It turns the
// window messages the shell hands to the current screen into fixed hooks (one
// per hardware key and for shown and hidden), paints the screen, starts and
// stops the background music with the window focus and handles the phone keys.
// It holds the ScreenContext the screen was made with: everything a screen
// needs from the application comes through it.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/PimComponent.h"
#include "ui/PimCompositor.h"

class PimBitmap;
class PimFont;
class ScreenContext;

class AppButton;
class AppTextEx;

class WndCompositor : public PimCompositor {
public:
  // One sixth of the full wave-out volume.
  static constexpr uint32_t kVolumeStep = 10922;

  WndCompositor(ScreenContext& context, uint32_t id, PimElement* owner);
  ~WndCompositor() override;

  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;

  virtual uint32_t onShowing(PimApp*) { return 0; }
  virtual uint32_t onShown(PimApp*) { return 0; }
  virtual uint32_t onHidden(PimApp*) { return 0; }
  virtual uint32_t onKeyRight(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyLeft(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyUp(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyDown(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyAction(PimApp*, bool) { return 0; }
  virtual uint32_t onKeySoft1(PimApp*, bool) { return 0; }
  virtual uint32_t onKeySoft2(PimApp*, bool) { return 0; }
  // On release, hides the application.
  virtual uint32_t onKeyHome(PimApp* app, bool pressed);
  virtual uint32_t onKeyBack(PimApp*, bool) { return 0; }
  // On press, raises or lowers the volume and clicks at the new volume.
  virtual uint32_t onKeyVolumeUp(PimApp* app, bool pressed);
  virtual uint32_t onKeyVolumeDown(PimApp* app, bool pressed);

  // The application as this screen sees it.
  ScreenContext& context() const { return context_; }

  // The background music: started from the program's music resource unless
  // a loop exists already; stopped (and deleted) unless it has finished by
  // itself. Both act on the context's music field.
  static void startMusic(ScreenContext& context);
  static void stopMusic(ScreenContext& context);
  void startMusic() { startMusic(context_); }
  void stopMusic() { stopMusic(context_); }
  // Minimises the window and suspends until the window is activated again.
  static void hideApplication();
  // The defaults of the home and volume keys, shared with the game's message
  // box: home hides the application on release; a volume key changes the
  // volume by kVolumeStep on press and clicks at the new volume. Return the
  // handled flag.
  static uint32_t homeKey(bool pressed);
  static uint32_t volumeKey(bool up, bool pressed);
  // The talk key (VK_F3) brings the phone (or the foreground window) forward;
  // it, the end and the power key then hide the application.
  static void phoneKey(ScreenContext& context, WPARAM key);
  // A black veil of `opacity` over the whole screen, on top of `picture`
  // (the screen as rendered), as one presentation.
  static void drawVeiled(PimBitmap* picture, int32_t opacity);
  // The screen as rendered now, off screen.
  std::unique_ptr<PimBitmap> render();

  // Parts of the context's main skin by entry name; a missing entry gives
  // null, no colour key and an empty rectangle at 0, 0.
  static PimBitmap* skinImage(const ScreenContext& context, const char* name);
  static COLORREF skinKey(const ScreenContext& context, const char* name);
  // Position of the entry and size of its picture.
  static RECT skinRect(const ScreenContext& context, const char* name);
  static PimFont* skinFont(const ScreenContext& context, const char* name);
  PimBitmap* skinImage(const char* name) const { return skinImage(context_, name); }
  COLORREF skinKey(const char* name) const { return skinKey(context_, name); }
  RECT skinRect(const char* name) const { return skinRect(context_, name); }
  PimFont* skinFont(const char* name) const { return skinFont(context_, name); }

protected:
  // The screen's title bar in layer 2: the skin entry's picture with `text`
  // centred in the title font. `barShift` and `textShift` move the bar and
  // the text down (up when negative) from the entry's position, as each
  // screen's artwork needs.
  AppTextEx* addTitleBar(uint32_t id, const char* entry, const wchar_t* text, int32_t barShift, int32_t textShift);
  // A button in layer 2 at the skin entry, showing the entry's picture in
  // every state with `caption` embossed on it; clicks go to `notify`.
  AppButton* addEmbossedButton(uint32_t id, const char* entry, const wchar_t* caption, PimNotifyCallback notify);
  // The key hooks and phone keys; true when the key was one of them.
  bool dispatchKey(PimApp* app, UINT message, WPARAM key, uint32_t* handled);

private:
  ScreenContext& context_;
};
