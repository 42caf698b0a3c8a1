// RWMessageBox: the game's skinned modal message box: a framed picture with a
// wrapped text and up to two buttons, the click sound and the phone keys. Run
// it with doModal; it returns the button pressed: 1 OK, 2 CANCEL, 4 RETRY,
// 6 YES, 7 NO (0 when it ended otherwise).
#pragma once

#include <string>

#include "ui/AppMessageBox.h"

class ScreenContext;

class RWMessageBox : public AppMessageBox {
public:
  enum ButtonSet : uint32_t { YesNo = 0, Ok = 1, RetryCancel = 2, OkAtYes = 3, Cancel = 4 };
  enum Result : int32_t { IdOk = 1, IdCancel = 2, IdRetry = 4, IdYes = 6, IdNo = 7 };
  static constexpr uint32_t kBackgroundId = 11;

  RWMessageBox(ScreenContext& context, uint32_t id, uint32_t buttonSet, PimElement* owner);
  ~RWMessageBox() override;

  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  void addButton(uint32_t id, int32_t x, int32_t y, PimSkinStore* skins, std::string_view normalName,
                 std::string_view pushedName, uint32_t hotkey) override;

  // The text area at 20, 50 in the box, 40 pixels narrower and 100 lower than
  // the box, at most 128 characters.
  void setMessageText(const std::wstring& text);
  void setButtonCaption(uint32_t buttonId, UINT alignment);
  // The connection indicator: six red frames, 50 ms apart.
  void showConnectionProgress();

  virtual uint32_t onKeyRight(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyLeft(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyUp(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyDown(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyAction(PimApp*, bool) { return 0; }
  virtual uint32_t onKeySoft1(PimApp*, bool) { return 0; }
  virtual uint32_t onKeySoft2(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyHome(PimApp* app, bool pressed);
  virtual uint32_t onKeyBack(PimApp*, bool) { return 0; }
  virtual uint32_t onKeyVolumeUp(PimApp* app, bool pressed);
  virtual uint32_t onKeyVolumeDown(PimApp* app, bool pressed);

  uint32_t buttonSet() const { return buttonSet_; }
  ScreenContext& context() const { return context_; }

private:
  static uint32_t clicked(void* target, PimApp* app, PimComponent* component, uint32_t code);
  void addButtonsOfSet();

  ScreenContext& context_;
  uint32_t buttonSet_;
  bool buttonsAdded_ = false;
  std::wstring extra_;
};
