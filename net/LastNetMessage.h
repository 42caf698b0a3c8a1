// The record of one numbered message handed to the socket, kept until the
// peer acknowledges its number. Owns its message copy.
#pragma once

#include <cstdint>

#include "net/NetMessage.h"

struct LastNetMessage {
  enum State : int32_t { SentStateNew = 0, SentStateSent = 1 };

  LastNetMessage() = default;
  LastNetMessage(const LastNetMessage&) = delete;
  LastNetMessage& operator=(const LastNetMessage&) = delete;
  ~LastNetMessage() { delete message; }

  int32_t state = SentStateNew;
  uint32_t number = 0;
  uint32_t tick = 0;  // tick count when sent, milliseconds
  NetMessage* message = nullptr;  // owned
};
