/*
 * Lets a group act as a small screen inside its parent: the group's children keep the pen capture
 * while the group claims it from its parent in turn, a release clears it downward and then upward,
 * and pen points are moved into the group's corner before the children see them.
 */
#include "ui/PimComponentGroup.h"

#include "graphics/PimPainter.h"
#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/PimCompositor.h"

void PimComponentGroup::setPenCapture(PimElement* element) {
  children_.setCapture(element);
  if (parent_) {
    parent_->setPenCapture(this);
  }
}

void PimComponentGroup::dropCapture() {
  PimElement* child = children_.takeCapture();
  if (auto* group = dynamic_cast<PimComponentGroup*>(child)) {
    group->dropCapture();
  } else if (child) {
    child->penCaptureLost();
  }
}

void PimComponentGroup::releasePenCapture() {
  dropCapture();
  // This is skipped when the release came down from the screen, which takes its capture before
  // calling here, so the two never call each other again.
  if (parent_ && parent_->getPenCapture()) {
    parent_->releasePenCapture();
  }
}

uint32_t PimComponentGroup::paint(PimPainter* painter) {
  if (!painter) {
    return 0;
  }
  painter->beginUpdate(nullptr, nullptr);
  children_.paint(painter);
  painter->endUpdate(nullptr);
  return 1;
}

uint32_t PimComponentGroup::handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam,
                                          uint32_t* handled) {
  *handled = 0;
  if (pimIsPenMessage(message)) {
    // For example, (50,30) in the parent becomes (10,10) for a group whose corner is at (40,20).
    lParam = pimToLocal(lParam, rect_.left, rect_.top);
  }
  uint32_t result = 0;
  if (children_.route(app, message, wParam, lParam, handled, &result)) {
    return result;
  }
  return onMessage(app, message, wParam, lParam, handled);
}
