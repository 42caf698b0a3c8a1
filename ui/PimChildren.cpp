/*
 * Keeps the layered children of a screen or group and routes messages to them. A capture holder
 * gets every message first. Otherwise a pen message goes to the pen-enabled child found by hit
 * test. That child first has pen enter and leave sorted out, then takes the focus, then handles
 * the message.
 */
#include "ui/PimChildren.h"

#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/PimComponent.h"
#include "ui/PimCompositor.h"

void PimChildren::clear() {
  capture_ = nullptr;
  layers_.clear();
}

void PimChildren::add(uint32_t layerId, PimComponent* component) {
  PimLayer* layer = findLayer(layerId);
  if (!layer) {
    layer = createLayer(layerId);
  }
  // setParent makes the owner the notify target only when the component has none yet.
  component->setParent(owner_);
  component->setLayer(layer);
  layer->add(component);
}

PimElement* PimChildren::takeCapture() {
  PimElement* holder = capture_;
  capture_ = nullptr;
  return holder;
}

void PimChildren::hover(PimComponent* target) {
  constexpr uint32_t kNone = 0xFFFFFFFF;
  // A leave for the old child goes before the enter for the new one; moving within the same child
  // sends nothing.
  if (hover_ == Hover::UnderPen) {
    if (!target || target->getId() != penOverId_) {
      if (penOverId_ != kNone) {
        if (PimComponent* left = find(penOverId_)) {
          pimSendToElement(left, PIM_WM_PENLEAVE, 0, 0, nullptr);
        }
      }
      penOverId_ = kNone;
    }
    if (target && target->getId() != penOverId_) {
      pimSendToElement(target, PIM_WM_PENENTER, 0, 0, nullptr);
      penOverId_ = target->getId();
    }
    return;
  }
  // penOverId_ equals focusedId_ exactly while the pen is over the focused child. A leave goes out
  // as the pen moves off it, and an enter as the pen comes back.
  PimComponent* focused = focusedId_ == kNone ? nullptr : find(focusedId_);
  if ((!target || target != focused) && penOverId_ == focusedId_) {
    if (focused) {
      pimSendToElement(focused, PIM_WM_PENLEAVE, 0, 0, nullptr);
    }
    penOverId_ = target ? target->getId() : kNone;
  }
  if (target && target == focused && penOverId_ != focusedId_) {
    pimSendToElement(focused, PIM_WM_PENENTER, 0, 0, nullptr);
    penOverId_ = focused->getId();
  }
}

bool PimChildren::route(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled,
                        uint32_t* result) {
  if (capture_) {
    // While the holder takes input it gets every message, pen or not.
    if (pimHolderTakesInput(capture_)) {
      *result = capture_->handleMessage(app, message, wParam, lParam, handled);
      return *handled != 0;
    }
    // Messages before that pen-up reach neither the holder nor any child.
    if (pimIsPenUp(message)) {
      owner_->releasePenCapture();
    }
    return false;
  }
  if (!pimIsPenMessage(message)) {
    return false;
  }
  PimComponent* target = hitTest(pimPenPoint(lParam));
  // A child that is not pen-enabled counts as none, so it gets nothing and the previous child gets
  // its leave.
  if (target && target->isPenEnabled() == 0) {
    target = nullptr;
  }
  hover(target);
  if (!target) {
    return false;
  }
  // Focus moves before the child handles the message.
  pimMoveFocus(layers_, focusedId_, target);
  *result = target->handleMessage(app, message, wParam, lParam, handled);
  return *handled != 0;
}
