/*
 * Ties components to their parent element. Pen capture requests go up the parent chain.
 * Notifications go to a registered callback, or else to the parent as PIM_WM_NOTIFY. The
 * visibility and input checks also take the component's layer into account.
 */
#include "ui/PimComponent.h"

#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/PimLayer.h"
#include "ui/PimRect.h"

PimComponent::PimComponent(uint32_t id, PimLayer* layer, PimElement* parent)
    : PimElement(id, parent), layer_(layer), notifyTarget_(parent) {}

PimComponent::~PimComponent() = default;

void PimComponent::setParent(PimElement* parent) {
  // Only a missing notify target is filled in; re-parenting keeps the earlier target.
  if (!notifyTarget_) {
    notifyTarget_ = parent;
  }
  parent_ = parent;
}

void PimComponent::setPenCapture(PimElement* element) {
  if (parent_) {
    parent_->setPenCapture(element);
  }
}

PimElement* PimComponent::getPenCapture() { return parent_ ? parent_->getPenCapture() : nullptr; }

void PimComponent::releasePenCapture() {
  if (parent_) {
    parent_->releasePenCapture();
  }
}

void PimComponent::setShape(PimShape* shape) {
  // Setting the current shape again changes nothing, not even penEnabled_.
  if (shape == shape_.get()) {
    return;
  }
  shape_.reset(shape ? shape->clone() : nullptr);
  // Any new shape, even null, makes the component pen-enabled.
  penEnabled_ = 1;
}

void PimComponent::setBoundsAndShape(const RECT& rect) {
  PimElement::setBounds(rect);
  // setShape clones the shape, so this local one may go at return.
  PimRect shape(rect);
  setShape(&shape);
}

bool PimComponent::showing() { return isVisible() == 1 && (!layer_ || layer_->visible()); }

uint32_t pimNotify(PimComponent* component, uint32_t code, uint32_t* handled) {
  uint32_t local = 0;
  uint32_t* flag = handled ? handled : &local;
  *flag = 0;
  if (PimNotifyCallback callback = component->getNotifyCallback()) {
    *flag = callback(component->getNotifyTarget(), pimApp(), component, code);
  } else if (PimElement* parent = component->getParent()) {
    // Packs the id's low 16 bits below the code's low 16 bits: id 7 with code 2 gives 0x20007.
    WPARAM wParam = (component->getId() & 0xFFFF) | (static_cast<WPARAM>(code & 0xFFFF) << 16);
    parent->onMessage(pimApp(), PIM_WM_NOTIFY, wParam, reinterpret_cast<LPARAM>(component), flag);
  }
  // Always 0; the callback's or parent's answer is left in *handled.
  return 0;
}

bool pimHolderTakesInput(PimElement* holder) {
  if (!holder || holder->isVisible() != 1) {
    return false;
  }
  auto* component = dynamic_cast<PimComponent*>(holder);
  if (!component) {
    // An element that is not a component only needs to be visible.
    return true;
  }
  return !component->isDisabled() && (!component->getLayer() || component->getLayer()->visible());
}
