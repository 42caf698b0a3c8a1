/*
 * Scans a wide text span one element at a time. A position moves forward after each element found.
 * nextElement returns views into the span for the name, the attribute text and the raw content;
 * nested markup stays inside that content. attribute() and toInteger() work on those views
 * afterwards. No text is copied, so the span must outlive every element returned from it.
 */
#include "game/screens/XmlScanner.h"

#include <limits>
#include <string>

bool XmlScanner::nextElement(Element* element) {
  size_t open = span_.find(L'<', position_);
  // Declarations, processing instructions and comments have no closing tag
  // and would end the scan; they are stepped over instead.
  while (open != std::wstring_view::npos && open + 1 < span_.size() &&
         (span_[open + 1] == L'?' || span_[open + 1] == L'!')) {
    const bool comment = span_.substr(open + 1, 3) == L"!--";
    const size_t end = comment ? span_.find(L"-->", open + 4) : span_.find(L'>', open + 1);
    if (end == std::wstring_view::npos) {
      return false;
    }
    open = span_.find(L'<', end + 1);
  }
  if (open == std::wstring_view::npos) {
    return false;
  }
  const size_t close = span_.find(L'>', open + 1);
  if (close == std::wstring_view::npos) {
    return false;
  }
  // A tag ending in "/>" is empty and needs no closing tag; for "<b/>", close is 3 and the name is
  // "b".
  const bool empty = close > open + 1 && span_[close - 1] == L'/';
  std::wstring_view tag = span_.substr(open + 1, close - open - 1);
  // Only a plain space separates the name from the attributes.
  const size_t space = tag.find(L' ');
  std::wstring_view name;
  std::wstring_view attributes;
  if (space != std::wstring_view::npos) {
    name = tag.substr(0, space);
    attributes = tag.substr(space + 1);
    if (empty && !attributes.empty()) {
      attributes.remove_suffix(1);
    }
  } else {
    name = empty ? tag.substr(0, tag.size() - 1) : tag;
  }

  if (empty) {
    *element = Element{name, attributes, {}};
    position_ = close + 1;
    return true;
  }
  std::wstring closing = L"</";
  closing.append(name);
  closing.push_back(L'>');
  // For `<a x="1">hi</a><b/>`, close is 8, "</a>" is found at 11, the content is "hi" and the
  // position moves to 15.
  const size_t end = span_.find(closing, close);
  if (end == std::wstring_view::npos) {
    return false;
  }
  *element = Element{name, attributes, span_.substr(close + 1, end - close - 1)};
  const size_t next = span_.find(L'<', end + closing.size());
  position_ = next == std::wstring_view::npos ? span_.size() : next;
  return true;
}

std::wstring_view XmlScanner::attribute(std::wstring_view attributes, std::wstring_view name) {
  const size_t at = attributes.find(name);
  if (at == std::wstring_view::npos) {
    return {};
  }
  // For attributes `src="a.png" w="4"` and name "src", the quotes are at 4 and 10, giving "a.png".
  const size_t first = attributes.find(L'"', at);
  if (first == std::wstring_view::npos) {
    return {};
  }
  const size_t second = attributes.find(L'"', first + 1);
  if (second == std::wstring_view::npos) {
    return {};
  }
  return attributes.substr(first + 1, second - first - 1);
}

int32_t XmlScanner::toInteger(std::wstring_view text) {
  size_t at = 0;
  // Skips spaces and the characters tab through carriage return, as isspace does for wide text.
  while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
    negative = text[at] == L'-';
    ++at;
  }
  int64_t value = 0;
  // The limit is 2^31. Holding the value there keeps the 64-bit sum from overflowing on long digit
  // runs and still yields -2147483648 when the sign is negative.
  constexpr int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    value = value * 10 + (text[at] - L'0');
    if (value > limit) {
      value = limit;
    }
  }
  if (negative) {
    value = -value;
  }
  // "-99999999999" gives -2147483648, "99999999999" gives 2147483647 and "  +12abc" gives 12.
  if (value > std::numeric_limits<int32_t>::max()) {
    value = std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}
