// XmlScanner: the help document's own small element scanner. It walks one
// span of text and returns its elements one after another: name, attribute
// text and content. Declarations and comments are stepped over; entities are
// not decoded, and the first closing tag of an element's name closes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class XmlScanner {
public:
  struct Element {
    std::wstring_view name;
    std::wstring_view attributes;
    std::wstring_view content;
  };

  explicit XmlScanner(std::wstring_view span) : span_(span) {}

  // The next element at or after the position; false when there is none
  // (no complete tag, or no closing tag for a tag with content).
  bool nextElement(Element* element);
  size_t position() const { return position_; }

  // The value of attribute `name`: the text between the first two double
  // quotes at or after the first occurrence of `name` anywhere in
  // `attributes` (a plain substring search). Empty when absent.
  static std::wstring_view attribute(std::wstring_view attributes, std::wstring_view name);
  // Reads like the C library's wide-string-to-long: leading white space, an
  // optional sign, decimal digits up to the first other character. Values
  // beyond 32 bits saturate.
  static int32_t toInteger(std::wstring_view text);

private:
  std::wstring_view span_;
  size_t position_ = 0;
};
