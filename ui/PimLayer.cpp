/*
 * Keeps one layer's components and provides the helpers that work over a list of layers sorted by
 * id. Lookups scan the layers upward by id, hit tests scan downward so upper layers win, and
 * painting goes upward so higher layers are drawn on top. Focus moves only when the target is
 * focusable and agrees to take it.
 */
#include "ui/PimLayer.h"

#include "shell/PimApp.h"
#include "shell/PimMessages.h"
#include "ui/PimComponent.h"

PimLayer::~PimLayer() {
  // Each added component is deleted along with its layer, so none may sit in two layers.
  for (PimComponent* component : components_) {
    delete component;
  }
}

void PimLayer::add(PimComponent* component) {
  // The layer is set before PIM_WM_ADDED, which also carries the layer and its owner, so the
  // handler can use them.
  component->setLayer(this);
  components_.push_back(component);
  pimSendToElement(component, PIM_WM_ADDED, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(owner_),
                   nullptr);
}

PimComponent* PimLayer::find(uint32_t id) const {
  for (PimComponent* component : components_) {
    if (component->getId() == id) {
      return component;
    }
  }
  return nullptr;
}

PimComponent* PimLayer::hitTest(POINT point) const {
  for (PimComponent* component : components_) {
    PimShape* shape = component->getShape();
    if (component->isVisible() == 1 && component->isDisabled() == 0 && component->isPenEnabled() == 1 && shape &&
        shape->containsPoint(point) == 1) {
      return component;
    }
  }
  return nullptr;
}

void PimLayer::paint(PimPainter* painter) const {
  if (!visible_) {
    return;
  }
  for (PimComponent* component : components_) {
    if (component->isVisible() == 1) {
      component->paint(painter);
    }
  }
}

PimLayer* pimFindLayer(const PimLayerList& layers, uint32_t id) {
  for (const auto& layer : layers) {
    if (layer->id() == id) {
      return layer.get();
    }
  }
  return nullptr;
}

PimLayer* pimCreateLayer(PimLayerList& layers, uint32_t id, PimElement* owner) {
  auto position = layers.begin();
  // The new layer goes before the first layer with an equal or larger id. Ids 1 and 5 plus 3 give
  // 1, 3, 5, and a duplicate id lands in front, so pimFindLayer returns the new layer.
  while (position != layers.end() && (*position)->id() < id) {
    ++position;
  }
  return layers.insert(position, std::make_unique<PimLayer>(id, owner))->get();
}

PimComponent* pimFindComponent(const PimLayerList& layers, uint32_t id) {
  for (const auto& layer : layers) {
    if (PimComponent* component = layer->find(id)) {
      return component;
    }
  }
  return nullptr;
}

PimComponent* pimHitTest(const PimLayerList& layers, POINT point) {
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    if ((*layer)->visible()) {
      if (PimComponent* component = (*layer)->hitTest(point)) {
        return component;
      }
    }
  }
  return nullptr;
}

void pimPaintLayers(const PimLayerList& layers, PimPainter* painter) {
  for (const auto& layer : layers) {
    layer->paint(painter);
  }
}

bool pimMoveFocus(const PimLayerList& layers, uint32_t& focusedId, PimComponent* target) {
  // 0xFFFFFFFF means that nothing has the focus.
  PimComponent* previous = focusedId == 0xFFFFFFFF ? nullptr : pimFindComponent(layers, focusedId);
  if (target == previous) {
    return true;
  }
  if (target->isFocusable() != 1) {
    return false;
  }
  uint32_t accepted = 0;
  // The target is asked first; if it refuses, the previous component keeps the focus and gets no
  // PIM_WM_KILLFOCUS.
  pimSendToElement(target, PIM_WM_SETFOCUS, 0, 0, &accepted);
  if (accepted == 0) {
    return false;
  }
  if (previous) {
    pimSendToElement(previous, PIM_WM_KILLFOCUS, 0, 0, nullptr);
  }
  focusedId = target->getId();
  return true;
}
