/*
 * Checks how memory figures are produced on this platform. Text in the meminfo and per-process
 * status formats is parsed into a MemoryStatus, with 32-bit saturation and fallbacks for odd
 * input. In the headless backend, a scripted status can be injected and read back through
 * globalMemoryStatus. A separate helper process checks that the real backend ignores a scripted
 * status.
 */
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/memory.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SiblingProgram.h"

namespace {

using namespace plat;

TEST(MemoryStatus, ParsedFromMeminfo) {
  const char* meminfo =
      "MemTotal:        8000000 kB\n"
      "MemFree:          100000 kB\n"
      "MemAvailable:    2000000 kB\n"
      "CommitLimit:     9000000 kB\n"
      "Committed_AS:    3000000 kB\n";
  MemoryStatus status{};
  ASSERT_TRUE(parseMemoryStatus(meminfo, "Name:\tsaltrun\nVmSize:\t  102400 kB\n", &status));
  // Load is the share of MemTotal not available: (8000000 − 2000000) / 8000000 = 75 percent.
  EXPECT_EQ(status.memoryLoad, 75u);
  // 8000000 kB is 8,192,000,000 bytes, which is above 0xFFFFFFFF (4,294,967,295), so the field is
  // capped.
  EXPECT_EQ(status.totalPhysical, 0xFFFFFFFFu) << "saturated like a 32-bit system";
  // 2000000 kB is 2,048,000,000 bytes, which still fits in 32 bits and is reported exactly.
  EXPECT_EQ(status.availablePhysical, 2000000u * 1024);
  // CommitLimit (9,216,000,000 bytes) and CommitLimit minus Committed_AS (6,144,000,000 bytes)
  // both exceed 32 bits, so both page-file fields are capped.
  EXPECT_EQ(status.totalPageFile, 0xFFFFFFFFu);
  EXPECT_EQ(status.availablePageFile, 0xFFFFFFFFu);
  // The status text's VmSize of 102400 kB (104,857,600 bytes) is what gets subtracted from the
  // virtual total.
  EXPECT_EQ(status.availableVirtual, status.totalVirtual - 102400u * 1024);
}

TEST(MemoryStatus, OddMeminfoFallsBackOrFails) {
  // Without MemAvailable, MemFree is used: 1024 kB gives 1,048,576 bytes. An available figure
  // above the total is cut to the total, so 4 kB gives 4096 bytes. A field name must match whole,
  // so "MemTotalX" does not count as MemTotal.
  const struct {
    const char* name;
    const char* meminfo;
    bool parses;
    DWORD availablePhysical;
  } cases[] = {
      {"older kernel without MemAvailable", "MemTotal: 4096 kB\nMemFree: 1024 kB\n", true, 1024 * 1024},
      {"available above total is clamped", "MemTotal: 4 kB\nMemAvailable: 8 kB\n", true, 4096},
      {"no MemTotal", "MemFree: 1 kB\n", false, 0},
      {"empty", "", false, 0},
      {"garbage number", "MemTotal: lots\n", false, 0},
      {"prefix of another field", "MemTotalX: 5 kB\n", false, 0},
  };
  for (const auto& c : cases) {
    MemoryStatus status{};
    // The status text is empty here, so only the meminfo text decides whether parsing succeeds.
    EXPECT_EQ(parseMemoryStatus(c.meminfo, "", &status), c.parses) << c.name;
    if (c.parses) {
      EXPECT_EQ(status.availablePhysical, c.availablePhysical) << c.name;
    }
  }
}

TEST(MemoryStatus, HeadlessStatusIsInjectable) {
  ASSERT_TRUE(selectBackend(Backend::Headless));
  // Fields run in order: load, total and available physical, total and available page file, total
  // and available virtual. The last three expectations read back the 1st, 3rd and 7th of them.
  MemoryStatus low{90, 32u << 20, 4u << 20, 0, 0, 32u << 20, 30u << 20};
  setMemoryStatus(low);
  MEMORYSTATUS record{};
  globalMemoryStatus(&record);
  EXPECT_EQ(record.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_EQ(record.dwMemoryLoad, 90u);
  EXPECT_EQ(record.dwAvailPhys, 4u << 20);
  EXPECT_EQ(record.dwAvailVirtual, 30u << 20);
  // nullopt clears the scripted figures, so later reads report the system's own figures again.
  setMemoryStatus(std::nullopt);
  EXPECT_GT(memoryStatus().totalPhysical, 0u) << "back to the system's figures";
}

// The scripted status lives beside the real one: setting it must not reach
// the real backend's readings. A process of its own, since this one is headless.
TEST(MemoryStatus, RealBackendIgnoresAScriptedStatus) {
  // The helper prints "ok" and exits 0 only if its checks pass in a process that never selected
  // the headless backend.
  saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"real-memory"});
  EXPECT_EQ(child.readLine(), "ok");
  EXPECT_EQ(child.wait(), 0);
}

}  // namespace
