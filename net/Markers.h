// The protocol's markers and the length of each, used in every computation.
#pragma once

#include <cstddef>

namespace netmark {

constexpr char BodyStart[] = "<g44>";
constexpr char BodyEnd[] = "</g44>";
constexpr char HeaderStart[] = "<h44>";
constexpr char HeaderEnd[] = "</h44>";
constexpr char PacketStart[] = "<b44>";
constexpr char PacketEnd[] = "</b44>";
constexpr char FieldStart[] = "<p>";
constexpr char FieldEnd[] = "</p>";

template <size_t N>
constexpr size_t length(const char (&)[N]) { return N - 1; }

}  // namespace netmark
