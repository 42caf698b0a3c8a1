/*
 * Builds the game's modal message box on AppMessageBox: the constructor sizes the box from the
 * skin and puts the skin picture behind it, and the buttons of the chosen set are added lazily the
 * first time the box is shown. Each button's click plays the click sound and ends the modal loop
 * with the button's id as the result. Key messages go first to the virtual key handlers, then to
 * the phone-key handling, then to the base box.
 */
#include "game/screens/RWMessageBox.h"

#include "game/SoundWrapper.h"
#include "game/screens/ScreenBasics.h"
#include "game/screens/ScreenContext.h"
#include "game/screens/WndCompositor.h"
#include "graphics/PimBitmap.h"
#include "graphics/PimSkinStore.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "sound/PmWaveOut.h"
#include "ui/AppButton.h"
#include "ui/AppImageAntiAlias.h"
#include "ui/AppText.h"

namespace {

// Longest message text shown; setMessageText cuts anything past it.
constexpr size_t kMaxText = 128;

struct ButtonLayout {
  uint32_t id;
  const char* entry;
  const wchar_t* caption;
  uint32_t hotkey;
};

// Each set's buttons; the skin entry gives the picture and the position.
std::vector<ButtonLayout> buttonsOf(uint32_t set) {
  // An unknown set gives no buttons, so the box then has none to end it.
  switch (set) {
    case RWMessageBox::YesNo:
      return {{6, "wndMessageboxButtonYes", L"YES", 'Y'}, {7, "wndMessageboxButtonNo", L"NO", 'N'}};
    case RWMessageBox::Ok:
      return {{1, "wndMessageboxButtonOK", L"OK", VK_RETURN}};
    case RWMessageBox::RetryCancel:
      return {{4, "wndMessageboxButtonRetry", L"RETRY", 'R'},
              {2, "wndMessageboxButtonRetryCancel", L"CANCEL", VK_ESCAPE}};
    // OkAtYes borrows the YES button's picture and place but reports 1 and reads OK.
    case RWMessageBox::OkAtYes:
      return {{1, "wndMessageboxButtonYes", L"OK", VK_RETURN}};
    case RWMessageBox::Cancel:
      return {{2, "wndMessageboxButtonCancel", L"CANCEL", VK_ESCAPE}};
    default:
      return {};
  }
}

// Ids without a caption here make setButtonCaption do nothing.
const wchar_t* captionOf(uint32_t id) {
  switch (id) {
    case 1: return L"OK";
    case 2: return L"CANCEL";
    case 4: return L"RETRY";
    case 6: return L"YES";
    case 7: return L"NO";
    default: return nullptr;
  }
}

// Falls back to 10,60 to 229,259 (220 by 200, edges inclusive) when the skin lacks the position or
// the picture.
RECT boxRect(const ScreenContext& context) {
  RECT rect{10, 60, 229, 259};
  PimSkinStore* skin = context.skinMain();
  POINT at{};
  if (skin && skin->getPosition("wndMessagebox", at)) {
    if (PimBitmap* picture = skin->getImage("wndMessagebox")) {
      rect = RECT{at.x, at.y, at.x + picture->width() - 1, at.y + picture->height() - 1};
    }
  }
  return rect;
}

}  // namespace

RWMessageBox::RWMessageBox(ScreenContext& context, uint32_t id, uint32_t buttonSet, PimElement* owner)
    : AppMessageBox(id, boxRect(context).left, boxRect(context).top, rectWidth(boxRect(context)),
                    rectHeight(boxRect(context)), buttonSet, owner),
      context_(context),
      buttonSet_(buttonSet) {
  ScreenContext* app = &context_;
  PimSkinStore* skin = app ? app->skinMain() : nullptr;
  // The background fills the box from its own top-left corner, so it moves with the box.
  auto* background =
      new AppImageAntiAlias(kBackgroundId, 0, 0, getWidth(), getHeight(), skin ? skin->getImage("wndMessagebox") : nullptr,
                            nullptr);
  COLORREF key = 0xFFFFFFFF;
  if (skin) {
    // When the skin has no key for the picture, key keeps its default.
    skin->getColorKey("wndMessagebox", key);
  }
  background->setColourKey(key);
  background->setOpacity(100);
  addComponent(kBackgroundLayer, background);
}

RWMessageBox::~RWMessageBox() = default;

void RWMessageBox::setMessageText(const std::wstring& text) {
  // substr copies at most kMaxText characters; shorter text is kept whole.
  std::wstring shown = text.substr(0, kMaxText);
  // Inset 20 left and 50 top, 40 narrower and 100 shorter than the box: the default 220 by 200 box
  // gives a 180 by 100 text area.
  setText(20, 50, getWidth() - 40, getHeight() - 100, shown.c_str(), 0, 5);
}

void RWMessageBox::setButtonCaption(uint32_t buttonId, UINT alignment) {
  // A missing component, or one that is not an AppButton, is left alone.
  auto* button = dynamic_cast<AppButton*>(findComponent(buttonId));
  const wchar_t* caption = captionOf(buttonId);
  if (!button || !caption) {
    return;
  }
  ScreenContext* app = &context();
  button->setCaption(caption);
  button->setTextFormat(alignment);
  if (app) {
    button->setNormalFont(app->font("wndMessageBoxButtonsFont"));
    button->setDisabledFont(app->font("wndMessageBoxButtonsFont"));
    button->setPushedFont(app->font("wndMessageBoxButtonsFontPushed"));
  }
}

void RWMessageBox::addButton(uint32_t id, int32_t x, int32_t y, PimSkinStore* skins, std::string_view normalName,
                             std::string_view pushedName, uint32_t hotkey) {
  // Hooking the notify here means every button, including those from addButtonsOfSet, reports to
  // clicked with this box as its target.
  AppMessageBox::addButton(id, x, y, skins, normalName, pushedName, hotkey);
  if (auto* button = dynamic_cast<AppButton*>(findComponent(id))) {
    button->setNotify(this, clicked);
  }
}

// Only NC_CLICKED ends the box, with the button's id (1, 2, 4, 6 or 7) as the modal result; other
// codes are ignored but still reported as handled.
uint32_t RWMessageBox::clicked(void* target, PimApp*, PimComponent* component, uint32_t code) {
  if (code == NC_CLICKED) {
    auto* box = static_cast<RWMessageBox*>(target);
    box->context().play(SoundWrapper::EFFECT_CLICK, 1);
    box->endModal(static_cast<int32_t>(component->getId()), 1);
  }
  return 1;
}

void RWMessageBox::addButtonsOfSet() {
  // PIM_WM_SHOWING can arrive again; the flag is set before the skin check, so a box shown without
  // a skin never gets buttons later.
  if (buttonsAdded_) {
    return;
  }
  buttonsAdded_ = true;
  ScreenContext* app = &context();
  PimSkinStore* skin = app ? app->skinMain() : nullptr;
  if (!skin) {
    return;
  }
  for (const ButtonLayout& layout : buttonsOf(buttonSet_)) {
    POINT at{};
    // A button whose skin entry has no position is skipped.
    if (!skin->getPosition(layout.entry, at)) {
      continue;
    }
    // Skin positions are screen coordinates; subtracting the box corner makes them box-local, so a
    // button at 40,200 in a box at 10,60 goes to 30,140.
    addButton(layout.id, at.x - rect_.left, at.y - rect_.top, skin, layout.entry, layout.entry, layout.hotkey);
    setButtonCaption(layout.id, 0);
  }
}

void RWMessageBox::showConnectionProgress() {
  ScreenContext* app = &context();
  PimSkinStore* skin = app ? app->skinMain() : nullptr;
  POINT at{};
  if (!skin || !skin->getPosition("wndConnectionProgressRed1", at)) {
    return;
  }
  // The animation is placed by the first frame's position and steps every 50 ms.
  setAnimation(at.x - rect_.left, at.y - rect_.top, skin, 50,
               {"wndConnectionProgressRed1", "wndConnectionProgressRed2", "wndConnectionProgressRed3",
                "wndConnectionProgressRed4", "wndConnectionProgressRed5", "wndConnectionProgressRed6"});
  startAnimation();
}

uint32_t RWMessageBox::onKeyHome(PimApp*, bool pressed) { return WndCompositor::homeKey(pressed); }

uint32_t RWMessageBox::onKeyVolumeUp(PimApp*, bool pressed) { return WndCompositor::volumeKey(true, pressed); }

uint32_t RWMessageBox::onKeyVolumeDown(PimApp*, bool pressed) { return WndCompositor::volumeKey(false, pressed); }

uint32_t RWMessageBox::onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    const bool pressed = message == WM_KEYDOWN;
    uint32_t used = 0;
    bool hooked = true;
    // A key counts as used only when its handler returns nonzero; otherwise it falls through to
    // the phone keys and then the base box.
    switch (wParam) {
      case VK_LEFT: used = onKeyLeft(app, pressed); break;
      case VK_UP: used = onKeyUp(app, pressed); break;
      case VK_DOWN: used = onKeyDown(app, pressed); break;
      case VK_RETURN: used = onKeyAction(app, pressed); break;
      case VK_F1: used = onKeySoft1(app, pressed); break;
      case VK_F2: used = onKeySoft2(app, pressed); break;
      case VK_LWIN: used = onKeyHome(app, pressed); break;
      case VK_ESCAPE: used = onKeyBack(app, pressed); break;
      case VK_F6: used = onKeyVolumeUp(app, pressed); break;
      case VK_F7: used = onKeyVolumeDown(app, pressed); break;
      default: hooked = false; break;
    }
    if (hooked && used) {
      *handled = 1;
      return 0;
    }
    // Only the press of these keys is taken; their release goes on to the base box.
    if (pressed && (wParam == VK_F3 || wParam == VK_F4 || wParam == kPowerKey)) {
      WndCompositor::phoneKey(context_, wParam);
      *handled = 1;
      return 0;
    }
  } else if (message == PIM_WM_SHOWING) {
    // The text's font and format are set at showing time, and the buttons are added then, so both
    // use the skin current when the box appears.
    if (auto* label = dynamic_cast<AppText*>(findComponent(kTextId))) {
      if (ScreenContext* game = &context()) {
        label->setFont(game->font("wndMessageBoxTextFont"));
      }
      label->setTextFormat(5);
    }
    addButtonsOfSet();
    *handled = 1;
  }
  // Showing messages reach the base box too, with handled already set.
  return AppMessageBox::onMessage(app, message, wParam, lParam, handled);
}
