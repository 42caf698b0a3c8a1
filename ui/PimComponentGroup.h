// PimComponentGroup: a component that holds layers of components of its own
// and routes the messages it receives to them, like a small screen.
#pragma once

#include "ui/PimChildren.h"
#include "ui/PimComponent.h"

class PimComponentGroup : public PimComponent {
public:
  PimComponentGroup(uint32_t id, PimLayer* layer, PimElement* parent)
      : PimComponent(id, layer, parent), children_(this, PimChildren::Hover::FocusedOnly) {}
  ~PimComponentGroup() override { children_.clear(); }

  void setBounds(const RECT& rect) override { setBoundsAndShape(rect); }
  // Keeps `element` as the capture holder inside the group and asks the
  // parent to capture the group.
  void setPenCapture(PimElement* element) override;
  PimElement* getPenCapture() override { return children_.capture(); }
  // Clears this group's capture (and a captured child group's), then the
  // parents' up to the screen.
  void releasePenCapture() override;
  uint32_t paint(PimPainter* painter) override;
  uint32_t handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onMessage(PimApp*, UINT, WPARAM, LPARAM, uint32_t*) override { return 0; }
  virtual void place(int32_t x, int32_t y, int32_t width, int32_t height) {
    setBounds(RECT{x, y, x + width - 1, y + height - 1});
  }

  // The group takes ownership of `component`; the layer is created on demand.
  void addComponent(uint32_t layerId, PimComponent* component) { children_.add(layerId, component); }
  PimLayer* createLayer(uint32_t layerId) { return children_.createLayer(layerId); }
  PimLayer* findLayer(uint32_t layerId) { return children_.findLayer(layerId); }
  PimComponent* findComponent(uint32_t id) { return children_.find(id); }
  PimComponent* hitTest(POINT point) { return children_.hitTest(point); }

private:
  // Clears the capture of this group and of captured groups below it.
  void dropCapture();

  PimChildren children_;
};
