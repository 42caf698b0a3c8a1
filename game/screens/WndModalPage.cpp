/*
 * Base screen for full-screen pages run modally over an owner. The constructor builds a
 * background, a skinned title text and a BACK button. Both a click on BACK and the release of the
 * back key call back(), which plays a click and ends the modal run with the result and cascade
 * flag stored at construction.
 */
#include "game/screens/WndModalPage.h"

#include "game/G2App.h"
#include "game/SoundWrapper.h"
#include "shell/PimMessages.h"
#include "ui/AppButton.h"
#include "ui/AppImage.h"
#include "ui/AppTextEx.h"

WndModalPage::WndModalPage(uint32_t id, PimElement* owner, const wchar_t* title, const char* titleEntry,
                           const char* backEntry, int32_t result, bool cascade)
    : WndCompositor(id, owner), result_(result), cascade_(cascade) {
  addComponent(1, new AppImage(kBackground, 0, 0, 240, 320, skinImage("GameBackground"), nullptr));

  RECT bar = skinRect(titleEntry);
  // Skin rectangles are inclusive, so each width and height is right minus left plus one; for
  // example, left 10 and right 229 give 220 pixels.
  auto* heading = new AppTextEx(kTitle, bar.left, bar.top, bar.right - bar.left + 1, bar.bottom - bar.top + 1, nullptr);
  heading->setBackgroundImage(skinImage(titleEntry));
  heading->setColourKey(skinKey(titleEntry));
  // The text area has the bar's size but sits one pixel higher than the bar.
  heading->setTextRect(bar.left, bar.top - 1, bar.right - bar.left + 1, bar.bottom - bar.top + 1);
  heading->setText(title);
  heading->setFont(skinFont("TitleFont"));
  heading->setTextFormat(5);
  addComponent(2, heading);

  RECT at = skinRect(backEntry);
  auto* button = new AppButton(kBack, at.left, at.top, at.right - at.left + 1, at.bottom - at.top + 1, nullptr);
  // The same skin image is set for the normal, pushed and disabled states, via member-function
  // pointers.
  for (auto setter : {&AppButton::setNormalImage, &AppButton::setPushedImage, &AppButton::setDisabledImage}) {
    (button->*setter)(skinImage(backEntry));
  }
  button->setColourKey(skinKey(backEntry));
  button->setCaption(L"BACK");
  button->setNormalFont(skinFont("FontEmboss"));
  button->setPushedFont(skinFont("FontEmbossPush"));
  button->setTextFormat(5);
  button->setNotify(this, clicked);
  addComponent(2, button);
}

WndModalPage::~WndModalPage() = default;

uint32_t WndModalPage::clicked(void* target, PimApp*, PimComponent*, uint32_t code) {
  // Any notification other than a click is ignored, and the callback always reports it as handled.
  if (code == NC_CLICKED) {
    static_cast<WndModalPage*>(target)->back();
  }
  return 1;
}

void WndModalPage::back() {
  if (G2App* app = g2App()) {
    app->play(SoundWrapper::EFFECT_CLICK);
  }
  // The cascade flag is passed to endModal as 1 or 0.
  endModal(result_, cascade_ ? 1 : 0);
}

uint32_t WndModalPage::onKeyBack(PimApp*, bool pressed) {
  // Acts on the key's release, not on its press, and reports the key as handled either way.
  if (!pressed) {
    back();
  }
  return 1;
}
