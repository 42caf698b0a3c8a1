// PimChildren: the components of a screen or a component group, and how a
// message reaches one of them. The owner keeps the pen capture's holder here
// and decides how a capture is asked for and given up (a screen asks the
// application, a group its parent); finding the child under the pen, its
// pen enter and leave, the focus and the capture holder's turn are done
// here, once for both.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "ui/PimLayer.h"

class PimApp;
class PimComponent;
class PimElement;
class PimPainter;

class PimChildren {
public:
  // Which child gets the pen enter and leave messages.
  enum class Hover {
    UnderPen,     // whichever child the pen is over (screens)
    FocusedOnly,  // the focused child only, as the pen comes and goes (groups)
  };

  PimChildren(PimElement* owner, Hover hover) : owner_(owner), hover_(hover) {}
  ~PimChildren() { clear(); }
  PimChildren(const PimChildren&) = delete;
  PimChildren& operator=(const PimChildren&) = delete;

  // Takes ownership of `component` and makes the owner its parent; the layer
  // is created on demand.
  void add(uint32_t layerId, PimComponent* component);
  PimLayer* createLayer(uint32_t layerId) { return pimCreateLayer(layers_, layerId, owner_); }
  PimLayer* findLayer(uint32_t layerId) const { return pimFindLayer(layers_, layerId); }
  PimComponent* find(uint32_t id) const { return pimFindComponent(layers_, id); }
  PimComponent* hitTest(POINT point) const { return pimHitTest(layers_, point); }
  void paint(PimPainter* painter) const { pimPaintLayers(layers_, painter); }

  // Deletes every child; components may still ask for the capture while
  // they go, and find none.
  void clear();

  PimElement* capture() const { return capture_; }
  void setCapture(PimElement* holder) { capture_ = holder; }
  // Clears the holder and returns it.
  PimElement* takeCapture();

  // Hands a message (a pen message's point in the owner's coordinates) to
  // the capture holder while there is one, else a pen message to the enabled
  // child under the pen, which takes the focus. True when a child handled
  // it, with its answer in *result; false leaves it to the owner's own
  // onMessage. A holder that no longer takes input (hidden or disabled
  // mid-gesture) never lets go itself: its gesture ends at the pen-up.
  bool route(PimApp* app, UINT message, WPARAM wParam, LPARAM lParam, uint32_t* handled, uint32_t* result);

private:
  // Sends pen enter and leave for the pen now over `target` (or none).
  void hover(PimComponent* target);

  PimElement* owner_;
  Hover hover_;
  PimLayerList layers_;
  PimElement* capture_ = nullptr;
  uint32_t focusedId_ = 0xFFFFFFFF;
  uint32_t penOverId_ = 0xFFFFFFFF;
};
