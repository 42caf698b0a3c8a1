// AppMessageBox: a dialog with a text, a row of buttons whose ids are the
// results, keyboard shortcuts for the buttons and an optional looping
// animation. Run it with doModal; it returns the id of the button chosen, or
// 0 when it ended otherwise.
#pragma once

#include <initializer_list>
#include <map>
#include <string_view>

#include "ui/AppDialog.h"

class PimSkinStore;

class AppMessageBox : public AppDialog {
public:
  // Fixed ids and layers of the parts.
  static constexpr uint32_t kTextId = 12;
  static constexpr uint32_t kAnimationId = 14;
  static constexpr uint32_t kBackgroundLayer = 1;
  static constexpr uint32_t kTextLayer = 30;
  static constexpr uint32_t kButtonLayer = 40;
  static constexpr uint32_t kAnimationLayer = 50;

  AppMessageBox(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t style,
                PimElement* parent)
      : AppDialog(id, x, y, width, height, parent), style_(style) {}
  ~AppMessageBox() override;

  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  // A button at (x, y) sized like the skin entry normalName. A non-zero
  // hotkey already taken by another button adds nothing at all.
  virtual void addButton(uint32_t id, int32_t x, int32_t y, PimSkinStore* skins, std::string_view normalName,
                         std::string_view pushedName, uint32_t hotkey);

  void setText(int32_t x, int32_t y, int32_t width, int32_t height, const wchar_t* text, COLORREF colour,
               UINT format);
  // Colour and format change only when they are not -1.
  void updateText(const wchar_t* text, COLORREF colour, UINT format);
  // Replaces any animation with one of the named entries, sized and keyed
  // like the first. Needs at least one name.
  void setAnimation(int32_t x, int32_t y, PimSkinStore* skins, uint32_t intervalMs,
                    std::initializer_list<std::string_view> names);
  void startAnimation();
  void stopAnimation();

  uint32_t style() const { return style_; }

private:
  static uint32_t buttonClicked(void* target, PimApp* app, PimComponent* component, uint32_t code);

  uint32_t style_;
  std::map<uint32_t, uint32_t> hotkeys_;
};
