/*
 * Tests the headless backend's file layer: where its config, data, cache and runtime folders lie,
 * how backslash device paths map to host paths under them, and how the file calls report results
 * through lastError. Each test gets its own TemporaryHome member from gtest, and SetUp selects the
 * Headless backend before anything else runs. Mapping tests call mapDevicePath directly.
 * File-operation tests then inspect the disk with std::filesystem to check where bytes landed and
 * how large the files are.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

class Files : public ::testing::Test {
protected:
  // An ASSERT here ends the test before any file call runs if the backend cannot be selected.
  void SetUp() override { ASSERT_TRUE(selectBackend(Backend::Headless)); }
  // Its path is the root that every folder getter returns while SALTRUN_HOME is in effect, as the
  // first test shows.
  saltrun_testing::TemporaryHome home;
};

// True for the folder itself or anything below it. The added "/" keeps "/h/data2" from counting as
// inside "/h/data".
bool startsWith(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

TEST_F(Files, FoldersLieUnderSaltrunHomeAndExist) {
  std::string root = home.path().string();
  EXPECT_EQ(configDirectory(), root + "/config");
  EXPECT_EQ(dataDirectory(), root + "/data");
  EXPECT_EQ(cacheDirectory(), root + "/cache");
  EXPECT_EQ(runtimeDirectory(), root + "/run");
  // Testing existence after calling the getters shows that each getter creates its folder.
  for (const auto& folder : {configDirectory(), dataDirectory(), cacheDirectory(), runtimeDirectory()})
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

TEST_F(Files, FoldersFollowXdgWithoutSaltrunHome) {
  std::string root = home.path().string();
  // The environment is process-wide and later tests share it, so HOME is saved here and restored
  // at the end. A missing HOME is saved as "".
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("SALTRUN_HOME");
  ::setenv("XDG_CONFIG_HOME", (root + "/xc").c_str(), 1);
  ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  EXPECT_EQ(configDirectory(), root + "/xc/saltrun");
  EXPECT_EQ(dataDirectory(), root + "/home/.local/share/saltrun");
  EXPECT_TRUE(fs::is_directory(root + "/home/.local/share/saltrun"));
  std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  // With XDG_RUNTIME_DIR unset, runtimeDirectory chooses its own folder. The test checks only that
  // the folder is a real directory owned by this user.
  std::string runtime = runtimeDirectory();
  // The variable is restored only if it was set before the test.
  if (!savedRuntime.empty()) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  struct stat info;
  // lstat does not follow links, so a symlink in place of the folder fails S_ISDIR.
  ASSERT_EQ(::lstat(runtime.c_str(), &info), 0) << runtime;
  EXPECT_TRUE(S_ISDIR(info.st_mode)) << runtime;
  EXPECT_EQ(info.st_uid, ::getuid()) << runtime;
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(Files, HandheldPathsMapIntoTheirFolders) {
  const struct {
    const char* device;
    const char* folder;  // "data" or "cache"
    // A leading "\Temp" segment, in any case, goes to the cache folder and is dropped.
    // "\Temporary" does not match because only a whole segment counts. An empty path or "\" maps
    // to the data folder itself, a relative name is treated as rooted, and doubled separators and
    // "." segments collapse.
    const char* rest;
  } cases[] = {
      {"\\TransportDbg.txt", "data", "/TransportDbg.txt"},
      {"\\Application Data\\Saltrun\\a", "data", "/Application Data/Saltrun/a"},
      {"\\Temp\\x.cab", "cache", "/x.cab"},
      {"\\temp\\x.cab", "cache", "/x.cab"},
      {"\\Temp", "cache", ""},
      {"\\Temporary\\x", "data", "/Temporary/x"},
      {"\\", "data", ""},
      {"", "data", ""},
      {"relative.txt", "data", "/relative.txt"},
      {"/a//b/./c", "data", "/a/b/c"},
      {"\\a.\\b..c", "data", "/a./b..c"},
  };
  for (const auto& c : cases) {
    auto mapped = mapDevicePath(c.device);
    // ASSERT stops at the first path that fails to map, so the dereference below is never reached
    // on failure.
    ASSERT_TRUE(mapped) << c.device;
    std::string folder = std::string(c.folder) == "cache" ? cacheDirectory() : dataDirectory();
    EXPECT_EQ(*mapped, folder + c.rest) << c.device;
  }
}

TEST_F(Files, HostilePathsNeverLeaveSaltrunHome) {
  // "escape" and "passwd" link outside the home, while "ok-link" points to a folder inside data.
  fs::create_directories(home.path() / "data" / "inside");
  fs::create_directories(home.path() / "outside");
  fs::create_symlink(home.path() / "outside", home.path() / "data" / "escape");
  fs::create_symlink("/etc/passwd", home.path() / "data" / "passwd");
  fs::create_symlink(home.path() / "data" / "inside", home.path() / "data" / "ok-link");
  // Each path either climbs above the data folder with "..", even through \Temp or mixed slashes,
  // or names a drive, a colon stream or a double-separator share, or goes through a link that
  // leaves the home. The "\ESCAPE" entry shows that link lookup ignores case.
  const char* hostile[] = {
      "\\..\\config\\registry.txt",
      "..",
      "\\Temp\\..\\..\\x",
      "\\a\\..\\..\\x",
      "\\a/../b",
      "C:\\Windows\\x",
      "\\Storage Card\\c:x",
      "\\\\server\\share\\x",
      "//server/share",
      "\\escape\\secret",
      "\\ESCAPE\\secret",
      "\\escape",
      "\\passwd",
  };
  std::string root = fs::canonical(home.path()).string();
  for (const char* path : hostile) {
    auto mapped = mapDevicePath(path);
    EXPECT_FALSE(mapped) << path << " mapped to " << mapped.value_or("");
    // createFile must refuse the same paths with ERROR_ACCESS_DENIED, so nothing is written
    // outside. The final check confirms the outside folder stayed empty.
    EXPECT_EQ(createFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL), nullptr) << path;
    EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED) << path;
  }
  // The explicit length of 9 keeps the embedded NUL, so the string is "\a", NUL, then "\..\..".
  // Mapping must reject it rather than stop reading at the NUL.
  std::string withNul("\\a\0\\..\\..", 9);
  EXPECT_FALSE(mapDevicePath(withNul));
  // A link is accepted when its target stays inside the home.
  auto inside = mapDevicePath("\\ok-link\\x");
  ASSERT_TRUE(inside) << "a link that stays inside is fine";
  EXPECT_TRUE(startsWith(*inside, home.path().string()));
  EXPECT_TRUE(fs::is_empty(home.path() / "outside"));
}

TEST_F(Files, ExistingNamesMatchWithoutRegardToCase) {
  fs::create_directories(home.path() / "data" / "Application Data" / "Saltrun");
  // Existing segments match case-insensitively and take their on-disk spelling. The new last
  // segment keeps the caller's spelling, "New.bin".
  auto mapped = mapDevicePath("\\APPLICATION DATA\\saltrun\\New.bin");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(*mapped, dataDirectory() + "/Application Data/Saltrun/New.bin");
}

class OpenFile : public Files {
protected:
  // Closes a handle that a failed ASSERT left open. Tests that close the handle themselves reset
  // file to nullptr.
  void TearDown() override {
    if (file) closeFile(file);
  }
  FileHandle file = nullptr;
};

TEST_F(OpenFile, ReadsWritesAndSeeksWithTheSystemsSemantics) {
  file = createFile("\\Temp\\part.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(lastError(), ERROR_SUCCESS);
  DWORD count = 0;
  EXPECT_TRUE(writeFile(file, "abcdef", 6, &count));
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(getFileSize(file), 6u);
  // Traced: 6 bytes are written, so seeking -2 from the end gives 4. The following 8-byte read
  // returns only the 2 bytes "ef".
  EXPECT_EQ(setFilePointer(file, -2, FILE_END), 4u);
  char buffer[8] = {};
  EXPECT_TRUE(readFile(file, buffer, 8, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  EXPECT_TRUE(readFile(file, buffer, 4, &count)) << "reading at the end succeeds";
  EXPECT_EQ(count, 0u);
  // Seeking past the end does not grow the file. The 1-byte write at offset 10 then makes the size
  // 11, and the pointer ends at 11.
  EXPECT_EQ(setFilePointer(file, 10, FILE_BEGIN), 10u) << "beyond the end";
  EXPECT_EQ(getFileSize(file), 6u);
  EXPECT_TRUE(writeFile(file, "z", 1, &count));
  EXPECT_EQ(getFileSize(file), 11u);
  EXPECT_EQ(setFilePointer(file, 0, FILE_CURRENT), 11u);
  // -20 from 11 would land before 0, so the seek fails with ERROR_NEGATIVE_SEEK. Method 7 is not a
  // valid origin.
  EXPECT_EQ(setFilePointer(file, -20, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(lastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(setFilePointer(file, 0, 7), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(flushFileBuffers(file));
  EXPECT_TRUE(closeFile(file));
  EXPECT_FALSE(closeFile(file)) << "closing twice";
  EXPECT_EQ(lastError(), ERROR_INVALID_HANDLE);
  // A read through an already closed handle fails as well.
  EXPECT_FALSE(readFile(file, buffer, 1, &count));
  file = nullptr;
  // "\Temp\part.bin" lands in the cache folder with the Temp segment dropped.
  EXPECT_EQ(fs::file_size(home.path() / "cache" / "part.bin"), 11u);
}

TEST_F(OpenFile, DispositionsActAsTheSystemsDo) {
  const struct {
    const char* name;
    bool exists;
    DWORD disposition;
    bool opens;
    DWORD error;
    // 3 is the length of "abc", written when a case starts with the file present. The size is
    // checked only if a file exists after the call.
    uintmax_t sizeAfter;  // of the 3-byte file, when it existed
  } cases[] = {
      {"create new, absent", false, CREATE_NEW, true, ERROR_SUCCESS, 0},
      {"create new, present", true, CREATE_NEW, false, ERROR_FILE_EXISTS, 3},
      {"create always, absent", false, CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
      {"create always, present", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
      {"open existing, absent", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
      {"open existing, present", true, OPEN_EXISTING, true, ERROR_SUCCESS, 3},
      {"open always, absent", false, OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
      {"open always, present", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 3},
      {"truncate existing, absent", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
      {"truncate existing, present", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, 0},
      {"unknown disposition", true, 99, false, ERROR_INVALID_PARAMETER, 3},
  };
  fs::path host = home.path() / "data" / "f.txt";
  for (const auto& c : cases) {
    // Each case starts from a known state: the file is absent, or holds exactly "abc".
    fs::remove(host);
    if (c.exists) std::ofstream(host) << "abc";
    FileHandle handle = createFile("\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, c.disposition, 0);
    EXPECT_EQ(handle != nullptr, c.opens) << c.name;
    EXPECT_EQ(lastError(), c.error) << c.name;
    if (handle) closeFile(handle);
    if (fs::exists(host)) {
      EXPECT_EQ(fs::file_size(host), c.sizeAfter) << c.name;
    }
  }
  // A missing parent folder gives ERROR_PATH_NOT_FOUND, and opening a directory as a file gives
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(createFile("\\missing\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, 0), nullptr);
  EXPECT_EQ(lastError(), ERROR_PATH_NOT_FOUND);
  fs::create_directories(home.path() / "data" / "folder");
  EXPECT_EQ(createFile("\\folder", GENERIC_READ, 0, OPEN_EXISTING, 0), nullptr);
  EXPECT_EQ(lastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, DirectoriesAndDeletion) {
  // createDirectory makes one level only: a second call reports ERROR_ALREADY_EXISTS, and a
  // missing parent reports ERROR_PATH_NOT_FOUND.
  EXPECT_TRUE(createDirectory("\\Application Data"));
  EXPECT_FALSE(createDirectory("\\Application Data"));
  EXPECT_EQ(lastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(createDirectory("\\a\\b"));
  EXPECT_EQ(lastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(fileExists("\\Application Data"));
  FileHandle file = createFile("\\Application Data\\x", GENERIC_WRITE, 0, CREATE_NEW, 0);
  ASSERT_NE(file, nullptr);
  closeFile(file);
  // Lookup ignores case in both the folder and the file name.
  EXPECT_TRUE(fileExists("\\application data\\X"));
  // deleteFile refuses a directory, and a second delete of the same file reports
  // ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(deleteFile("\\Application Data")) << "not a file";
  EXPECT_TRUE(deleteFile("\\Application Data\\x"));
  EXPECT_FALSE(deleteFile("\\Application Data\\x"));
  EXPECT_EQ(lastError(), ERROR_FILE_NOT_FOUND);
  // A path that climbs out of the data folder is reported as not existing.
  EXPECT_FALSE(fileExists("\\..\\config"));
}

}  // namespace
