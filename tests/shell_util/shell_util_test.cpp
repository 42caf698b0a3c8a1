/*
 * Tests PimMonitor's recursive locking across threads, and PmFile's reading, writing, seeking and
 * failure behaviour on files under a temporary SALTRUN_HOME with the headless backend. Each test's
 * fixture creates a fresh directory with mkdtemp, points SALTRUN_HOME at it and removes it
 * afterwards. Device paths such as "\sound.wav" are checked to resolve into plat::dataDirectory(),
 * and "\Temp\..." into plat::cacheDirectory().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/files.h"
#include "shell/PimMonitor.h"
#include "shell/PmFile.h"

namespace {

namespace fs = std::filesystem;

// A private SALTRUN_HOME for each test.
class ShellUtil : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(plat::selectBackend(plat::Backend::Headless));
    std::string pattern = (fs::temp_directory_path() / "saltrun-shell-XXXXXX").string();
    // mkdtemp replaces the XXXXXX suffix in place, so pattern becomes the path of the created
    // directory; nullptr means it could not be created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home = pattern;
    ::setenv("SALTRUN_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps TearDown from throwing when the directory cannot be fully
    // removed.
    fs::remove_all(home, ignored);
    ::unsetenv("SALTRUN_HOME");
  }
  void writeDeviceFile(const std::string& name, const std::string& bytes) {
    // Writes straight into the data directory, bypassing PmFile, so read tests start from known
    // bytes.
    std::ofstream(fs::path(plat::dataDirectory()) / name, std::ios::binary) << bytes;
  }
  fs::path home;
};

TEST_F(ShellUtil, MonitorIsRecursiveAndExcludesOtherThreads) {
  PimMonitor monitor;
  monitor.lock();
  monitor.lock();
  std::atomic<bool> otherInside{false};
  std::thread other([&] {
    monitor.lock();
    otherInside = true;
    monitor.unlock();
  });
  // The sleep gives the other thread a chance to reach lock before each check; while it stays
  // outside, the monitor is still excluding it.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(otherInside) << "held twice by this thread";
  monitor.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(otherInside) << "still held once";
  monitor.unlock();
  other.join();
  EXPECT_TRUE(otherInside);
}

TEST_F(ShellUtil, MonitorGuardsSharedStateAcrossThreads) {
  struct Counter : PimMonitor {
    long value = 0;
  } counter;
  std::vector<std::thread> threads;
  // 4 threads × 5000 increments must total 20000; a lost update would show as a smaller count.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        counter.lock();
        ++counter.value;
        counter.unlock();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.value, 20000);
}

TEST_F(ShellUtil, FileReadsInElementsAndStopsAtTheEnd) {
  writeDeviceFile("sound.wav", "RIFFabcdXYZ");
  PmFile file;
  ASSERT_TRUE(file.open("\\sound.wav", plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                        plat::FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(file.size(), 11u);
  char buffer[16] = {};
  // read takes an element size and count and returns bytes: 4 × 2 = 8 bytes of the 11-byte file.
  EXPECT_EQ(file.read(buffer, 4, 2), 8u);
  EXPECT_EQ(std::string(buffer, 8), "RIFFabcd");
  EXPECT_EQ(file.tell(), 8u);
  // From position 8 only 3 of the 11 bytes remain, so asking for one 4-byte element yields those 3
  // bytes.
  EXPECT_EQ(file.read(buffer, 4, 1), 3u) << "a short read returns the bytes there were";
  EXPECT_EQ(file.read(buffer, 4, 1), 0u) << "size 4 count 1 at the end";
  // Origin 2 counts from the end: 11 − 3 = 8.
  EXPECT_TRUE(file.seek(-3, 2));
  EXPECT_EQ(file.tell(), 8u);
  EXPECT_TRUE(file.seek(100, 0)) << "beyond the end succeeds";
  EXPECT_EQ(file.tell(), 100u);
  EXPECT_EQ(file.read(buffer, 1, 4), 0u);
  // Origin 1 counts from the current position, 100; 100 − 200 would be negative, so the seek
  // fails.
  EXPECT_FALSE(file.seek(-200, 1));
  // 0x10000 × 0x10000 is 2^32, one more than 32 bits can hold.
  EXPECT_EQ(file.read(buffer, 0x10000, 0x10000), 0u) << "a byte count past 32 bits is refused";
}

TEST_F(ShellUtil, FileWritesFlushesAndSteps) {
  PmFile file;
  ASSERT_TRUE(file.open("\\Temp\\download.cab", plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS,
                        plat::FILE_ATTRIBUTE_NORMAL));
  const uint16_t words[] = {1, 2, 3};
  // Three 2-byte elements make 6 bytes.
  EXPECT_EQ(file.write(words, 2, 3), 6u);
  EXPECT_TRUE(file.flush());
  EXPECT_TRUE(file.seek(0, 0));
  EXPECT_TRUE(file.stepForward());
  EXPECT_EQ(file.tell(), 1u);
  EXPECT_TRUE(file.seek(0, 2));
  // From the end at 6, one step forward gives 7, past the last byte.
  EXPECT_TRUE(file.stepForward()) << "stepping past the end succeeds like a seek";
  EXPECT_EQ(file.tell(), 7u);
  file.close();
  // The "\Temp\" path lands in the cache directory, and the file stays 6 bytes, since stepping
  // past the end wrote nothing.
  EXPECT_EQ(fs::file_size(fs::path(plat::cacheDirectory()) / "download.cab"), 6u);
}

TEST_F(ShellUtil, UnopenedOrClosedFileFailsQuietly) {
  char buffer[4];
  {
    PmFile never;
    EXPECT_FALSE(never.isOpen());
    EXPECT_EQ(never.read(buffer, 4, 1), 0u);
    EXPECT_EQ(never.write(buffer, 4, 1), 0u);
    EXPECT_FALSE(never.seek(0, 0));
    // 0xFFFFFFFF is what tell and size give on a file that is not open.
    EXPECT_EQ(never.tell(), 0xFFFFFFFFu);
    EXPECT_EQ(never.size(), 0xFFFFFFFFu);
    EXPECT_FALSE(never.flush());
    EXPECT_FALSE(never.stepForward());
    never.close();
  }
  PmFile missing;
  EXPECT_FALSE(missing.open("\\nothing.wav", plat::GENERIC_READ, 0, plat::OPEN_EXISTING, 0));
  EXPECT_FALSE(missing.isOpen());
  // A path that climbs out of the device root with ".." is refused.
  EXPECT_FALSE(missing.open("\\..\\config\\registry.txt", plat::GENERIC_READ, 0, plat::OPEN_EXISTING, 0));
  writeDeviceFile("a.bin", "a");
  PmFile reopened;
  EXPECT_TRUE(reopened.open("\\a.bin", plat::GENERIC_READ, 0, plat::OPEN_EXISTING, 0));
  EXPECT_TRUE(reopened.open("\\a.bin", plat::GENERIC_READ, 0, plat::OPEN_EXISTING, 0)) << "reopening closes first";
  reopened.close();
  EXPECT_EQ(reopened.read(buffer, 1, 1), 0u);
}

TEST_F(ShellUtil, FileIsUsableThroughItsInterface) {
  writeDeviceFile("i.bin", "0123");
  auto file = std::make_unique<PmFile>();
  ASSERT_TRUE(file->open("\\i.bin", plat::GENERIC_READ, 0, plat::OPEN_EXISTING, 0));
  std::unique_ptr<PmIFile> asInterface = std::move(file);
  char buffer[2];
  EXPECT_EQ(asInterface->read(buffer, 2, 1), 2u);
  EXPECT_EQ(asInterface->size(), 4u);
}

}  // namespace
