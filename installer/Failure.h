// The installer's way of failing a step: the reason goes to the caller's
// error text (when it wants one) and the step returns false.
#pragma once

#include <string>
#include <utility>

inline bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}
