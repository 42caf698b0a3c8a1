// PimElement: the abstract base of every element of a screen's tree. Its
// virtual operations, in this order, are the contract that screens, groups
// and widgets override. An element's rectangle is inclusive (right and bottom
// name the last column and row) and relative to its parent's top-left corner.
// To the application every element is a receiver of messages.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "shell/PimReceiver.h"

class PimApp;
class PimPainter;

class PimElement : public PimReceiver {
public:
  explicit PimElement(uint32_t id = 0, PimElement* parent = nullptr) : id_(id), parent_(parent) {}
  virtual ~PimElement() = default;

  PimElement(const PimElement&) = delete;
  PimElement& operator=(const PimElement&) = delete;

  uint32_t getId() override { return id_; }
  virtual RECT* getBounds() { return &rect_; }
  virtual int32_t getWidth() { return rect_.right - rect_.left + 1; }
  virtual int32_t getHeight() { return rect_.bottom - rect_.top + 1; }
  virtual uint32_t isVisible() { return visible_; }
  virtual PimElement* getParent() { return parent_; }
  // The element's top-left corner in screen coordinates.
  virtual void getScreenPos(POINT* position) {
    POINT base{0, 0};
    if (parent_) {
      parent_->getScreenPos(&base);
    }
    position->x = base.x + rect_.left;
    position->y = base.y + rect_.top;
  }
  virtual void setId(uint32_t id) { id_ = id; }
  virtual void setBounds(const RECT& rect) { rect_ = rect; }
  virtual void setVisible(uint32_t visible) { visible_ = visible; }
  virtual void setParent(PimElement* parent) { parent_ = parent; }
  virtual void setPenCapture(PimElement* element) = 0;
  // Told when the screen or group that holds the pen for this element lets
  // go of it, whoever asked: a gesture in progress is over.
  virtual void penCaptureLost() {}
  PimElement* getPenCapture() override = 0;
  void releasePenCapture() override = 0;
  // Draws the element; the base draws nothing and returns 0.
  virtual uint32_t paint(PimPainter*) { return 0; }
  // Entry point of every message for this element; *handled is set to 1 when
  // the result is to be used. The base passes the message to onMessage.
  uint32_t handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override {
    return onMessage(app, message, wParam, lParam, handled);
  }
  // An element that is not a screen has no overlays: the point is the owner's.
  uint32_t routeCapturedPen(PimApp* app, PimReceiver* owner, UINT message, WPARAM wParam, LPARAM lParam,
                            uint32_t* handled) override {
    return owner->handleMessage(app, message, wParam, lParam, handled);
  }
  virtual uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) = 0;

protected:
  uint32_t id_ = 0;
  RECT rect_{0, 0, 0, 0};
  uint32_t visible_ = 1;
  PimElement* parent_ = nullptr;
};
