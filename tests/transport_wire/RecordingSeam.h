// A seam that records what the packet layer asks for, with switches for the
// owner's state (logged in, awaiting a reply, failing writes, the tick).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/NetPackage.h"
#include "transport/IWireSeam.h"

// Overrides either record their arguments, count calls, or answer from the switch fields below, so
// a test can both steer the packet layer and check what it asked for.
struct RecordingSeam : IWireSeam {
  std::vector<std::string> writes;
  std::vector<int32_t> writeTypes;
  // Owns a Clone of each delivered package; the reference handed to Deliver is not kept.
  std::vector<std::unique_ptr<NetPackage>> delivered;
  // While set, SendSocket returns false and records nothing, so writes and writeTypes only ever
  // hold writes that succeeded, in step with each other.
  bool failWrites = false;
  bool awaiting = false;
  bool loggedIn = false;
  bool acceptAttach = true;
  std::string attachedSession;
  uint32_t attachedNumber = 0;
  // The value Tick returns; tests move it by hand, including past the point where a uint32_t
  // wraps.
  uint32_t now = 0;
  int releases = 0;
  int tokens = 0;
  int ackTokens = 0;
  int giveUps = 0;
  int reconnects = 0;
  int loggedInCalls = 0;
  int closedCalls = 0;

  bool SendSocket(const char* text, uint32_t length, int32_t messageType) override {
    if (failWrites) return false;
    // Copies exactly length bytes, so a write keeps any NUL it contains.
    writes.emplace_back(text, length);
    writeTypes.push_back(messageType);
    return true;
  }
  void ReleaseSender() override { ++releases; }
  bool IsAwaitingReply() override { return awaiting; }
  void ReleaseSendTokens(int32_t count) override { tokens += count; }
  void ReturnAckToken() override { ++ackTokens; }
  void GiveUp() override { ++giveUps; }
  void RequestReconnect() override { ++reconnects; }
  void Deliver(NetPackage& package) override { delivered.emplace_back(package.Clone()); }
  bool IsLoggedIn() override { return loggedIn; }
  void OnLoggedIn() override {
    loggedIn = true;
    ++loggedInCalls;
  }
  void OnServerClosed() override {
    loggedIn = false;
    ++closedCalls;
  }
  uint32_t Tick() override { return now; }
  bool OnAttach(const char* session, uint32_t number) override {
    attachedSession = session;
    attachedNumber = number;
    // Records what the layer passed, then answers with acceptAttach.
    return acceptAttach;
  }

  // Resets the recordings and counters only; the switches (failWrites, awaiting, loggedIn,
  // acceptAttach, now) and attachedSession and attachedNumber survive, so state set up before a
  // step still holds after it.
  void clear() {
    writes.clear();
    writeTypes.clear();
    delivered.clear();
    releases = tokens = ackTokens = giveUps = reconnects = loggedInCalls = closedCalls = 0;
  }
};
