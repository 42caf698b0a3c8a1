// PimComponent: a leaf of a screen's element tree. Pen capture goes through
// the parent; a component takes pen input only once it has a shape.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/PimElement.h"
#include "ui/PimShape.h"

class PimLayer;
class PimComponent;

// Receives a component's notification; the result becomes the handled flag.
using PimNotifyCallback = uint32_t (*)(void* target, PimApp* app, PimComponent* component, uint32_t code);

class PimComponent : public PimElement {
public:
  // Widgets pass a null layer; adding the component to a layer sets it.
  PimComponent(uint32_t id, PimLayer* layer, PimElement* parent);
  ~PimComponent() override;

  // The first parent also becomes the notify target when none is set.
  void setParent(PimElement* parent) override;
  void setPenCapture(PimElement* element) override;
  PimElement* getPenCapture() override;
  void releasePenCapture() override;
  uint32_t paint(PimPainter*) override { return 1; }
  uint32_t onMessage(PimApp*, UINT, WPARAM, LPARAM, uint32_t*) override { return 0; }

  virtual PimLayer* getLayer() { return layer_; }
  virtual PimShape* getShape() { return shape_.get(); }
  virtual uint8_t isDisabled() { return disabled_; }
  virtual uint8_t isFocusable() { return focusable_; }
  virtual uint8_t isPenEnabled() { return penEnabled_; }
  virtual PimNotifyCallback getNotifyCallback() { return notifyCallback_; }
  virtual void* getNotifyTarget() { return notifyTarget_; }
  virtual void setLayer(PimLayer* layer) { layer_ = layer; }
  // Keeps a private copy of `shape` (unless it is the one already held) and
  // enables pen input.
  virtual void setShape(PimShape* shape);
  virtual void setDisabled(uint8_t disabled) { disabled_ = disabled; }
  virtual void setFocusable(uint8_t focusable) { focusable_ = focusable; }
  virtual void setPenEnabled(uint8_t enabled) { penEnabled_ = enabled; }
  virtual void setNotify(void* target, PimNotifyCallback callback) {
    notifyTarget_ = target;
    notifyCallback_ = callback;
  }

protected:
  // For widgets that take the pen: the bounds also become the shape.
  void setBoundsAndShape(const RECT& rect);
  // True when this component and the layer that holds it (if any) are visible.
  bool showing();

  PimLayer* layer_ = nullptr;
  std::unique_ptr<PimShape> shape_;
  uint8_t disabled_ = 0;
  uint8_t penEnabled_ = 0;
  uint8_t focusable_ = 0;
  PimNotifyCallback notifyCallback_ = nullptr;
  void* notifyTarget_ = nullptr;
};

// Whether the holder of a pen capture still takes the pen: it and its layer
// are shown and it is not disabled.
bool pimHolderTakesInput(PimElement* holder);

// Reports `code` from `component`: to its notify callback when it has one,
// else straight to the parent's onMessage as PIM_WM_NOTIFY. Returns 0.
uint32_t pimNotify(PimComponent* component, uint32_t code, uint32_t* handled);
