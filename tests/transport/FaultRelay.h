// A relay on loopback for the fault soak: forwards each client connection to
// a server port and, at random from its seed, cuts connections, resets them,
// lets one direction go silent (half-open), delays, splits and joins writes.
// Counts every fault it injects by kind.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>

#include "platform/net.h"

class FaultRelay {
public:
  enum Kind { Cut, Reset, HalfOpen, Delay, Split, Join, KindCount };
  static const char* KindName(int kind);

  // `faultsPerThousand`: the chance, per forwarded write, of a fault.
  FaultRelay(uint16_t target, uint32_t seed, int faultsPerThousand);
  ~FaultRelay();
  FaultRelay(const FaultRelay&) = delete;
  FaultRelay& operator=(const FaultRelay&) = delete;

  uint16_t Port() const { return listener_.localPort(); }
  uint64_t Count(int kind) const { return counts_[kind].load(); }
  uint64_t Total() const;
  // Milliseconds (steady clock) of the last fault that broke a connection.
  uint64_t LastBreakMs() const { return lastBreakMs_.load(); }

private:
  void Serve();
  void Injected(int kind);

  uint16_t target_;
  std::mt19937 random_;
  int faultsPerThousand_;
  plat::TcpSocket listener_;
  std::atomic<bool> stop_{false};
  std::array<std::atomic<uint64_t>, KindCount> counts_{};
  std::atomic<uint64_t> lastBreakMs_{0};
  std::thread thread_;
};

// Milliseconds of the steady clock (real time, whatever the backend).
uint64_t realMs();
