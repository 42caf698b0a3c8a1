/*
 * Rectangle arithmetic for hit-test shapes. Each operation writes its result into this shape's
 * rectangle and turns any empty result into all zeros.
 */
#include "ui/PimRect.h"

#include <algorithm>

namespace {

// Empty in the half-open sense that contains uses: a rectangle with left 5 and right 5 holds no
// point.
bool isEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

}  // namespace

bool PimRect::intersect(const RECT& first, const RECT& second) {
  RECT result{std::max(first.left, second.left), std::max(first.top, second.top), std::min(first.right, second.right),
              std::min(first.bottom, second.bottom)};
  rect_ = isEmpty(result) ? RECT{0, 0, 0, 0} : result;
  return !isEmpty(rect_);
}

bool PimRect::unite(const RECT& first, const RECT& second) {
  if (isEmpty(first)) {
    rect_ = isEmpty(second) ? RECT{0, 0, 0, 0} : second;
  } else if (isEmpty(second)) {
    rect_ = first;
  } else {
    rect_ = RECT{std::min(first.left, second.left), std::min(first.top, second.top),
                 std::max(first.right, second.right), std::max(first.bottom, second.bottom)};
  }
  return !isEmpty(rect_);
}

bool PimRect::subtract(const RECT& first, const RECT& second) {
  RECT result = first;
  PimRect overlap;
  if (overlap.intersect(first, second)) {
    const RECT& cut = overlap.rect();
    // Only a cut that spans a whole side trims it. From (0,0,100,50) minus (0,0,100,20), top
    // becomes 20. A cut in the middle leaves first whole.
    bool fullWidth = cut.left <= first.left && cut.right >= first.right;
    bool fullHeight = cut.top <= first.top && cut.bottom >= first.bottom;
    if (fullWidth && fullHeight) {
      result = RECT{0, 0, 0, 0};
    } else if (fullWidth) {
      if (cut.top <= first.top) {
        result.top = cut.bottom;
      } else if (cut.bottom >= first.bottom) {
        result.bottom = cut.top;
      }
    } else if (fullHeight) {
      if (cut.left <= first.left) {
        result.left = cut.right;
      } else if (cut.right >= first.right) {
        result.right = cut.left;
      }
    }
  }
  rect_ = isEmpty(result) ? RECT{0, 0, 0, 0} : result;
  return !isEmpty(rect_);
}
