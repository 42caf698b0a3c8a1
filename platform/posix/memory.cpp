/*
 * Builds the MemoryStatus figures from Linux text files. parseMemoryStatus pulls byte counts out
 * of /proc/meminfo and /proc/self/status through field and clamps each to 32 bits, and
 * readMemoryStatus reads both files whole and passes them in. memoryStatus asks the core backend
 * instead and turns any failure into an all-zero result, which globalMemoryStatus copies into a
 * MEMORYSTATUS with its size first.
 */
#include "platform/memory.h"

#include <fstream>
#include <sstream>
#include <string>

#include "platform/backend.h"
#include "platform/kernel_core.h"

namespace plat {
namespace {

// The value of "<field>: <n> kB" in bytes, or nothing.
std::optional<uint64_t> field(std::string_view text, std::string_view name) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The name must be followed directly by ':', so "MemFree" does not match a line such as
    // "MemFreeX: 5 kB".
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
    size_t i = name.size() + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    uint64_t value = 0;
    size_t digits = 0;
    // At most 19 digits are read. "kB" anywhere after them scales by 1024, so "MemTotal:  16384
    // kB" gives 16777216 bytes.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 19; ++i, ++digits)
      value = value * 10 + static_cast<uint64_t>(line[i] - '0');
    // A matching line without digits ends the search with nothing; later lines of the same name
    // are not tried.
    if (digits == 0) return std::nullopt;
    bool kilobytes = line.find("kB", i) != std::string_view::npos;
    return kilobytes ? value * 1024 : value;
  }
  return std::nullopt;
}

DWORD saturate(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value); }

std::string slurp(const char* path) {
  // A file that cannot be opened yields an empty string, which makes parseMemoryStatus fail on the
  // missing MemTotal.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a 32-bit process of the system could address.
constexpr uint64_t kAddressSpace = 0x7FFE0000ull;

}  // namespace

bool parseMemoryStatus(std::string_view meminfo, std::string_view selfStatus, MemoryStatus* status) {
  auto total = field(meminfo, "MemTotal");
  if (!total || *total == 0) return false;
  // Falls back from MemAvailable to MemFree and then to 0, and is capped at the total so the load
  // below cannot go negative.
  uint64_t available = field(meminfo, "MemAvailable").value_or(field(meminfo, "MemFree").value_or(0));
  if (available > *total) available = *total;
  uint64_t commitLimit = field(meminfo, "CommitLimit").value_or(*total);
  uint64_t committed = field(meminfo, "Committed_AS").value_or(0);
  uint64_t used = field(selfStatus, "VmSize").value_or(0);
  // Percent of physical memory in use; with 1000 total and 250 available this gives 75.
  status->memoryLoad = static_cast<DWORD>((*total - available) * 100 / *total);
  status->totalPhysical = saturate(*total);
  status->availablePhysical = saturate(available);
  status->totalPageFile = saturate(commitLimit);
  // Free commit space, or 0 once the committed amount reaches the limit.
  status->availablePageFile = saturate(committed < commitLimit ? commitLimit - committed : 0);
  status->totalVirtual = saturate(kAddressSpace);
  // The process's VmSize is charged against the fixed 32-bit space, and the result is floored at
  // 0.
  status->availableVirtual = saturate(used < kAddressSpace ? kAddressSpace - used : 0);
  return true;
}

bool detail::readMemoryStatus(MemoryStatus* status) {
  return parseMemoryStatus(slurp("/proc/meminfo"), slurp("/proc/self/status"), status);
}

MemoryStatus memoryStatus() {
  MemoryStatus status{};
  if (!coreBackend().memoryStatus(&status)) return MemoryStatus{};
  return status;
}

void globalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  MemoryStatus now = memoryStatus();
  *status = MEMORYSTATUS{sizeof(MEMORYSTATUS), now.memoryLoad,        now.totalPhysical,
                         now.availablePhysical, now.totalPageFile, now.availablePageFile,
                         now.totalVirtual,      now.availableVirtual};
}

}  // namespace plat
