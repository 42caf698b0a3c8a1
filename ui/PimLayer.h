// PimLayer: components of one z-order level, in insertion order. Owns them.
// Hit tests take the first match in insertion order; painting draws later
// components over earlier ones.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wintypes.h"

class PimComponent;
class PimElement;
class PimPainter;

class PimLayer {
public:
  PimLayer(uint32_t id, PimElement* owner) : id_(id), owner_(owner) {}
  ~PimLayer();
  PimLayer(const PimLayer&) = delete;
  PimLayer& operator=(const PimLayer&) = delete;

  uint32_t id() const { return id_; }
  PimElement* owner() const { return owner_; }
  bool visible() const { return visible_ != 0; }
  void show() { visible_ = 1; }
  void hide() { visible_ = 0; }
  const std::vector<PimComponent*>& components() const { return components_; }

  // Takes ownership, appends, then sends the component PIM_WM_ADDED.
  void add(PimComponent* component);
  PimComponent* find(uint32_t id) const;
  // The first visible, enabled, pen-enabled component whose shape holds the point.
  PimComponent* hitTest(POINT point) const;
  // Paints the visible components when the layer is visible.
  void paint(PimPainter* painter) const;

private:
  uint32_t id_;
  uint8_t visible_ = 1;
  std::vector<PimComponent*> components_;
  PimElement* owner_;
};

// The layers of a screen or group, ascending by id.
using PimLayerList = std::vector<std::unique_ptr<PimLayer>>;

PimLayer* pimFindLayer(const PimLayerList& layers, uint32_t id);
// A new visible layer inserted before the first whose id is not smaller.
PimLayer* pimCreateLayer(PimLayerList& layers, uint32_t id, PimElement* owner);
PimComponent* pimFindComponent(const PimLayerList& layers, uint32_t id);
// Visible layers from the highest id down; the first with a match wins.
PimComponent* pimHitTest(const PimLayerList& layers, POINT point);
void pimPaintLayers(const PimLayerList& layers, PimPainter* painter);
// Moves the focus of a container (its focusedId) to `target`; false when the
// target cannot or will not take it.
bool pimMoveFocus(const PimLayerList& layers, uint32_t& focusedId, PimComponent* target);
