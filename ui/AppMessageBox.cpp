/*
 * Builds and runs a modal message dialog from skin entries. addButton creates image buttons and
 * records optional key shortcuts; clicking a button ends the modal run with that button's id.
 * setText and updateText create or change the single label found by kTextId. setAnimation,
 * startAnimation and stopAnimation drive one looping animation found by kAnimationId. A key down
 * or up for a registered hotkey is re-sent to its button as VK_RETURN, so the shortcut acts like
 * pressing Enter on that button.
 */
#include "ui/AppMessageBox.h"

#include <string>

#include "graphics/PimBitmap.h"
#include "graphics/PimSkinStore.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/AppButton.h"
#include "ui/AppImageAnimation.h"
#include "ui/AppText.h"

// Stops only the animation found by kAnimationId; one replaced by setAnimation was already stopped
// there.
AppMessageBox::~AppMessageBox() { stopAnimation(); }

// Notify callback shared by every button, with the dialog as target. Only NC_CLICKED ends the
// modal run, using the button's id as the result; every code returns 1.
uint32_t AppMessageBox::buttonClicked(void* target, PimApp*, PimComponent* component, uint32_t code) {
  if (code == NC_CLICKED) {
    static_cast<AppMessageBox*>(target)->endModal(static_cast<int32_t>(component->getId()), 1);
  }
  return 1;
}

void AppMessageBox::addButton(uint32_t id, int32_t x, int32_t y, PimSkinStore* skins, std::string_view normalName,
                              std::string_view pushedName, uint32_t hotkey) {
  if (hotkey != 0 && hotkeys_.contains(hotkey)) {
    return;
  }
  if (!skins) {
    return;
  }
  PimBitmap* normal = skins->getImage(normalName);
  if (!normal) {
    return;  // a damaged or missing skin entry: no button rather than a crash
  }
  // 0 means no shortcut and is never stored in the map.
  if (hotkey != 0) {
    hotkeys_[hotkey] = id;
  }
  // The size comes from the normal image only.
  auto* button = new AppButton(id, x, y, normal->width(), normal->height(), this);
  button->setNormalImage(normal);
  PimBitmap* pushed = skins->getImage(pushedName);
  // The pushed entry also serves as the highlight and may be null when the name is missing.
  button->setPushedImage(pushed);
  button->setHighlightImage(pushed);
  COLORREF key = 0xFFFFFFFF;
  // The button's colour key is set only when the store reports one for the normal entry.
  if (skins->getColorKey(normalName, key)) {
    button->setColourKey(key);
  }
  button->setNotify(this, buttonClicked);
  addComponent(kButtonLayer, button);
}

void AppMessageBox::setText(int32_t x, int32_t y, int32_t width, int32_t height, const wchar_t* text,
                            COLORREF colour, UINT format) {
  RECT rect{x, y, x + width - 1, y + height - 1};
  // Found by kTextId, so repeated calls reuse one label and just move it.
  auto* label = dynamic_cast<AppText*>(findComponent(kTextId));
  if (label) {
    label->setBounds(rect);
  } else {
    label = new AppText(kTextId, x, y, width, height, this);
    addComponent(kTextLayer, label);
  }
  label->setText(text);
  label->setTextColour(colour);
  label->setTextFormat(format);
}

void AppMessageBox::updateText(const wchar_t* text, COLORREF colour, UINT format) {
  auto* label = dynamic_cast<AppText*>(findComponent(kTextId));
  if (!label) {
    return;
  }
  label->setText(text);
  if (colour != 0xFFFFFFFF) {
    label->setTextColour(colour);
  }
  if (format != 0xFFFFFFFF) {
    label->setTextFormat(format);
  }
}

void AppMessageBox::setAnimation(int32_t x, int32_t y, PimSkinStore* skins, uint32_t intervalMs,
                                 std::initializer_list<std::string_view> names) {
  if (!skins || names.size() == 0) {
    return;
  }
  PimBitmap* first = skins->getImage(*names.begin());
  if (!first) {
    return;
  }
  if (auto* existing = dynamic_cast<AppImageAnimation*>(findComponent(kAnimationId))) {
    // A layer never gives a component up; the old one is stopped and hidden.
    existing->stop();
    existing->setVisible(0);
    // Id 0 keeps later lookups of kAnimationId on the new animation rather than this one.
    existing->setId(0);
  }
  // Sized from the first entry; AppImageAnimation::paint stretches every other frame to this size.
  auto* animation = new AppImageAnimation(kAnimationId, x, y, first->width(), first->height(), this);
  COLORREF key = 0xFFFFFFFF;
  if (skins->getColorKey(*names.begin(), key)) {
    animation->setColourKey(key);
  }
  // Missing entries are skipped, so the frame count can be lower than names.size().
  for (std::string_view name : names) {
    if (PimBitmap* frame = skins->getImage(name)) {
      animation->addFrame(frame);
    }
  }
  animation->setInterval(intervalMs);
  // The new animation is not started, even if the one it replaces was running; call
  // startAnimation.
  addComponent(kAnimationLayer, animation);
}

void AppMessageBox::startAnimation() {
  if (auto* animation = dynamic_cast<AppImageAnimation*>(findComponent(kAnimationId))) {
    animation->start();
  }
}

void AppMessageBox::stopAnimation() {
  if (auto* animation = dynamic_cast<AppImageAnimation*>(findComponent(kAnimationId))) {
    animation->stop();
  }
}

uint32_t AppMessageBox::onMessage(PimApp*, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) {
  if (message != WM_KEYDOWN && message != WM_KEYUP) {
    return 0;
  }
  // For WM_KEYDOWN and WM_KEYUP, wParam is the virtual-key code, so hotkeys are key codes.
  auto found = hotkeys_.find(static_cast<uint32_t>(wParam));
  if (found == hotkeys_.end()) {
    return 0;
  }
  *handled = 1;
  if (PimComponent* button = findComponent(found->second)) {
    // Both the down and the up are forwarded as VK_RETURN with the original lParam, so the button
    // gets a whole Enter press.
    pimSendToElement(button, message, VK_RETURN, lParam, nullptr);
  }
  // The key counts as handled even when no button with that id is found.
  return 0;
}
