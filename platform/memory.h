// The memory status the system reports: the seven values of its memory status
// record, in bytes (the load in percent), each saturated at 0xFFFFFFFF as the
// 32-bit system reports them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/wintypes.h"

namespace plat {

struct MemoryStatus {
  DWORD memoryLoad;          // percent of physical memory in use
  DWORD totalPhysical;
  DWORD availablePhysical;   // MemAvailable
  DWORD totalPageFile;       // commit limit
  DWORD availablePageFile;   // commit limit less what is committed
  DWORD totalVirtual;        // address space a process may use
  DWORD availableVirtual;    // of which this process does not use yet
};

// The system's record, for code written against it: dwLength is set to the
// record's size; the other seven are those of MemoryStatus, in order.
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};

// Fills `status` from memoryStatus(); a null pointer is ignored.
void globalMemoryStatus(MEMORYSTATUS* status);

// Real backend: from /proc/meminfo and /proc/self/status; all zero when they
// cannot be read. Headless: the injected status when one is set.
MemoryStatus memoryStatus();

// Headless only: what memoryStatus returns from now on; nothing goes back to
// reading the system. Ignored on the real backend.
void setMemoryStatus(std::optional<MemoryStatus> status);

// The status from the text of /proc/meminfo and of /proc/self/status (either
// may be empty); false when meminfo lacks MemTotal.
bool parseMemoryStatus(std::string_view meminfo, std::string_view selfStatus, MemoryStatus* status);

}  // namespace plat
