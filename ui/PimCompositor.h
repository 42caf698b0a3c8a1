// PimCompositor: one screen, the root of an element tree. It receives every
// window message of the application while it is the current screen (or
// through its owner's overlay link while it is shown as a dialog), keeps the
// pen capture of its elements, and runs nested modal loops.
#pragma once

#include <cstdint>

#include "ui/PimChildren.h"
#include "ui/PimElement.h"

class PimComponent;

class PimCompositor : public PimElement {
public:
  // Placed at (x, y) with the given size; parent is the owner screen of a
  // dialog, null for a top-level screen.
  PimCompositor(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height, PimElement* parent);
  ~PimCompositor() override;

  // Visible and shown.
  uint32_t isVisible() override;
  // Stores the element and asks the application to capture the window.
  void setPenCapture(PimElement* element) override;
  PimElement* getPenCapture() override;
  void releasePenCapture() override;
  // Paints the screen, then the dialog over it, as one update.
  uint32_t paint(PimPainter* painter) override;
  uint32_t handleMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override;
  uint32_t onMessage(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled) override = 0;
  // Straight to the capture holder, in the coordinates its own handleMessage
  // expects: every screen above it takes off its corner.
  uint32_t routeCapturedPen(PimApp* app, PimReceiver* owner, UINT message, WPARAM wParam, LPARAM lParam,
                            uint32_t* handled) override;

  // Shows as the current screen or, with a parent, as a dialog over it. Returns 1.
  virtual uint32_t show();
  virtual uint32_t hide();
  // Runs a nested message loop until endModal; returns its result.
  virtual int32_t runModal();
  // Ends the modal loop with `result`; with cascade also the loop of a dialog
  // running over this screen.
  virtual int32_t endModal(int32_t result, uint32_t cascade);
  virtual void place(int32_t x, int32_t y, int32_t width, int32_t height);

  // The screen takes ownership of `component`; the layer is created on demand.
  void addComponent(uint32_t layerId, PimComponent* component) { children_.add(layerId, component); }
  PimLayer* createLayer(uint32_t layerId) { return children_.createLayer(layerId); }
  PimLayer* findLayer(uint32_t layerId) { return children_.findLayer(layerId); }
  PimComponent* findComponent(uint32_t id) { return children_.find(id); }
  PimComponent* hitTest(POINT point) { return children_.hitTest(point); }

  // The dialog shown over this screen, or null.
  PimCompositor* overlay() const { return overlay_; }
  // Links `dialog` (or none) as the overlay; the link is undone from either
  // end when the screen or the dialog is destroyed.
  void setOverlay(PimCompositor* dialog);
  bool running() const { return running_ != 0; }
  // True while a message is being handed to the overlay dialog, which then
  // comes back here by itself when the dialog leaves it unhandled.
  bool routingToOverlay() const { return routingToOverlay_; }
  bool shown() const { return shown_ != 0; }
  int32_t result() const { return result_; }
  // Screens and groups without a focus order: nothing moves.
  bool hasFocusOrder() const { return false; }
  void moveFocus(int32_t) {}

protected:
  // The owner screen of a dialog (null for a top-level screen).
  PimCompositor* parentScreen();

  PimChildren children_{this, PimChildren::Hover::UnderPen};
  bool routingToOverlay_ = false;
  uint32_t running_ = 0;
  uint8_t shown_ = 0;
  int32_t result_ = 0;
  PimCompositor* overlay_ = nullptr;
  // The screen this one is the overlay of; set only while that screen's
  // overlay_ is this one, so it is alive whenever it is set.
  PimCompositor* overlayOf_ = nullptr;
  // The screen that was current before runModal made a top-level screen current.
  PimReceiver* previousScreen_ = nullptr;
};

// Converts a pen message's lParam to the coordinates of an element whose
// top-left corner is (left, top) in its parent, packed in 16 bits each.
LPARAM pimToLocal(LPARAM lParam, int32_t left, int32_t top);
// The point packed in a pen message's lParam; coordinates are unsigned 16-bit,
// so a point left of or above the origin is far right or below.
inline POINT pimPenPoint(LPARAM lParam) {
  return POINT{static_cast<LONG>(LOWORD(static_cast<uintptr_t>(lParam))),
               static_cast<LONG>(HIWORD(static_cast<uintptr_t>(lParam)))};
}
