#include "ui/PimComponentGroup.h"

#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/PimCompositor.h"

PimComponentGroup::~PimComponentGroup() {
  // Components may still ask for the capture while they go.
  capture_ = nullptr;
  layers_.clear();
}

void PimComponentGroup::addComponent(uint32_t layerId, PimComponent* component) {
  PimLayer* layer = findLayer(layerId);
  if (!layer) {
    layer = createLayer(layerId);
  }
  component->setParent(this);
  component->setLayer(layer);
  layer->add(component);
}

void PimComponentGroup::setPenCapture(PimElement* element) {
  if (capture_ != element) {
    capture_ = element;
  }
  if (parent_) {
    parent_->setPenCapture(this);
  }
}

void PimComponentGroup::dropCapture() {
  PimElement* child = capture_;
  capture_ = nullptr;
  if (auto* group = dynamic_cast<PimComponentGroup*>(child)) {
    group->dropCapture();
  } else if (child) {
    child->penCaptureLost();
  }
}

void PimComponentGroup::releasePenCapture() {
  dropCapture();
  if (parent_ && parent_->getPenCapture()) {
    parent_->releasePenCapture();
  }
}

uint32_t PimComponentGroup::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  painter->beginUpdate(nullptr, nullptr);
  pimPaintLayers(layers_, painter);
  painter->endUpdate(nullptr);
  return 1;
}

uint32_t PimComponentGroup::handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam,
                                          uint32_t* handled) {
  *handled = 0;
  bool pen = pimIsPenMessage(message);
  if (pen) {
    lParam = pimToLocal(lParam, rect_.left, rect_.top);
  }
  if (capture_) {
    if (pimHolderTakesInput(capture_)) {
      uint32_t result = capture_->handleMessage(app, message, wParam, lParam, handled);
      if (*handled) {
        return result;
      }
    } else if (pimIsPenUp(message)) {
      // A holder hidden (itself or its layer) or disabled mid-gesture never
      // lets go itself: its gesture ends here.
      releasePenCapture();
    }
    return onMessage(app, message, wParam, lParam, handled);
  }
  PimComponent* target = nullptr;
  if (pen) {
    target = hitTest(pimPenPoint(lParam));
    if (target && target->isPenEnabled() == 0) {
      target = nullptr;
    }
    // Enter and leave follow the focused child only.
    PimComponent* focused = focusedId_ == 0xFFFFFFFF ? nullptr : findComponent(focusedId_);
    if ((!target || target != focused) && penOverId_ == focusedId_) {
      if (focused) {
        pimSendToElement(focused, PIM_WM_PENLEAVE, 0, 0, nullptr);
      }
      penOverId_ = target ? target->getId() : 0xFFFFFFFF;
    }
    if (target && target == focused && penOverId_ != focusedId_) {
      pimSendToElement(focused, PIM_WM_PENENTER, 0, 0, nullptr);
      penOverId_ = focused->getId();
    }
  }
  if (target) {
    pimMoveFocus(layers_, focusedId_, target);
    uint32_t result = target->handleMessage(app, message, wParam, lParam, handled);
    if (*handled) {
      return result;
    }
  }
  return onMessage(app, message, wParam, lParam, handled);
}
