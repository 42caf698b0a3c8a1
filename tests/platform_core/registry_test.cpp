/*
 * Tests the registry emulation of the headless backend. Keys and values are created, read and
 * deleted through the reg* calls, which save to a text file that detail::parseRegistry and
 * detail::formatRegistry read and write. The Registry fixture selects the headless backend in a
 * private temporary home and closes every handle recorded in `opened`. Other tests cover damaged
 * or non-file registry paths, size limits, saving to a full disk, and several processes writing at
 * once through the platform_core_helper program. The RegistryText tests drive the parser and
 * formatter directly, with no backend.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/backend.h"
#include "platform/registry.h"
#include "platform/registry_text.h"
#include "platform/unicode.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SiblingProgram.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
  // Binary mode keeps carriage returns and raw bytes exactly as they are stored.
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class Registry : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(selectBackend(Backend::Headless)); }
  void TearDown() override {
    // Handles from create and any pushed by tests are closed here, so no test leaks a handle into
    // the next.
    for (HKEY key : opened) regCloseKey(key);
  }

  HKEY create(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    // The handle is recorded even when creation fails.
    EXPECT_EQ(regCreateKey(root, path, &key), static_cast<LONG>(ERROR_SUCCESS)) << path;
    opened.push_back(key);
    return key;
  }

  // The store as another process would read it from the file.
  detail::RegistryStore onDisk() {
    std::string why;
    // If parsing fails, the test fails, and an empty store comes back so later lookups miss
    // instead of dereferencing nothing.
    auto parsed = detail::parseRegistry(readText(registryFilePath()), &why);
    EXPECT_TRUE(parsed) << why;
    return parsed.value_or(detail::RegistryStore{});
  }

  saltrun_testing::TemporaryHome home;
  std::vector<HKEY> opened;
};

// The output (standard output and error) of a shell command.
std::string commandOutput(const std::string& command, int* status = nullptr) {
  std::string out;
  // If popen fails, the result is empty and *status is left as the caller set it.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  int result = ::pclose(pipe);
  // Exit is -1 when the shell did not end normally, for example when killed by a signal.
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return out;
}

size_t occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  // Searching again from at + 1 counts overlapping matches: "aaa" holds "aa" twice.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// "[HKEY_CURRENT_USER\k\k...]" with `levels` components of `length` letters.
std::string deepPath(int levels, size_t length) {
  std::string path = "HKEY_CURRENT_USER";
  // Letters cycle a to z, so deepPath(3, 2) is "HKEY_CURRENT_USER\aa\bb\cc". Callers' substr(18)
  // drops the 17-letter root and its backslash to get a subkey path.
  for (int i = 0; i < levels; ++i) path += "\\" + std::string(length, static_cast<char>('a' + i % 26));
  return path;
}

struct ValueCase {
  const char* name;
  DWORD type;
  std::vector<BYTE> data;
};

std::vector<BYTE> allByteValues() {
  std::vector<BYTE> bytes;
  // Holds 0 through 255 once each, in order.
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<BYTE>(i));
  return bytes;
}

TEST_F(Registry, EveryValueSurvivesTheFileByteForByte) {
  // Includes strings with no terminator, an odd size, an inner NUL and a lone surrogate, a
  // three-byte DWORD and an unknown type 7. The store must keep them as raw bytes and never fix
  // them. 2916 bytes matches the options record used in the save-loop test below.
  const ValueCase cases[] = {
      {"plain string", REG_SZ, plat::utf8ToUtf16Bytes("CONNECT")},
      {"empty string", REG_SZ, plat::utf8ToUtf16Bytes("")},
      {"escapes", REG_SZ, plat::utf8ToUtf16Bytes("a \"quoted\" \\ path\nnext\tline\r\x01\x7F")},
      {"non-ASCII", REG_SZ, plat::utf8ToUtf16Bytes("Club Velmo\u2122 caf\u00e9 \U0001F3B0")},
      {"string without terminator", REG_SZ, {'a', 0, 'b', 0}},
      {"string of odd size", REG_SZ, {'a', 0, 0}},
      {"string with inner NUL", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}},
      {"lone surrogate", REG_SZ, {0x00, 0xD8, 0, 0}},
      {"DWORD zero", REG_DWORD, {0, 0, 0, 0}},
      {"DWORD all ones", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"DWORD of three bytes", REG_DWORD, {1, 2, 3}},
      {"binary, every byte value", REG_BINARY, allByteValues()},
      {"binary, empty", REG_BINARY, {}},
      {"binary, options record size", REG_BINARY, std::vector<BYTE>(2916, 0xA5)},
      {"other type", 7, {'x', 0, 0, 0, 0, 0}},
  };
  // The leading backslash is accepted, and the key is stored under its lowercased path, as the
  // lookup on the disk store below shows.
  HKEY key = create(HKEY_LOCAL_MACHINE, "\\Software\\Velmo\\Saltrun\\TM");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(regSetValue(key, c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    DWORD size = 0;
    // The first query has no buffer and only reports the size. The second fetches exactly that
    // many bytes.
    ASSERT_EQ(regQueryValue(key, c.name, &type, nullptr, &size), static_cast<LONG>(ERROR_SUCCESS));
    std::vector<BYTE> back(size);
    ASSERT_EQ(regQueryValue(key, c.name, &type, back.data(), &size), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(back, c.data);
  }
  auto disk = onDisk();
  auto found = disk.find("hkey_local_machine\\software\\velmo\\saltrun\\tm");
  ASSERT_NE(found, disk.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Value names in the store are keyed by foldCase of the name, while the spelling is kept
    // inside the value.
    auto value = found->second.values.find(detail::foldCase(c.name));
    ASSERT_NE(value, found->second.values.end());
    EXPECT_EQ(value->second.type, c.type);
    EXPECT_EQ(value->second.data, c.data);
  }
  std::string text = readText(registryFilePath());
  // A printable string is written as readable text, and a DWORD as eight lowercase hex digits.
  EXPECT_NE(text.find("\"plain string\"=\"CONNECT\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"DWORD all ones\"=dword:ffffffff"), std::string::npos) << text;
}

TEST_F(Registry, TypedValuesRoundTripAndRefuseOtherTypes) {
  HKEY key = create(HKEY_CURRENT_USER, "ControlPanel\\Sounds\\Keypress");
  EXPECT_TRUE(regSetDword(key, "BeepMode", 7));
  EXPECT_TRUE(regSetString(key, "Name", "caf\u00e9"));
  BYTE blob[] = {1, 2, 3};
  EXPECT_TRUE(regSetBinary(key, "Blob", blob, sizeof blob));

  DWORD number = 0;
  std::string text;
  std::vector<BYTE> bytes;
  EXPECT_TRUE(regGetDword(key, "BeepMode", &number));
  EXPECT_EQ(number, 7u);
  EXPECT_TRUE(regGetString(key, "Name", &text));
  EXPECT_EQ(text, "caf\u00e9");
  EXPECT_TRUE(regGetBinary(key, "Blob", &bytes));
  EXPECT_EQ(bytes, std::vector<BYTE>(blob, blob + 3));

  // The typed getters refuse a value of another type rather than converting it.
  EXPECT_FALSE(regGetDword(key, "Name", &number));
  EXPECT_FALSE(regGetString(key, "BeepMode", &text));
  EXPECT_FALSE(regGetBinary(key, "BeepMode", &bytes));
  EXPECT_FALSE(regGetDword(key, "Missing", &number));
  BYTE three[] = {1, 2, 3};
  // regSetValue accepts a three-byte DWORD, but regGetDword refuses anything that is not exactly
  // four bytes.
  regSetValue(key, "Short", REG_DWORD, three, 3);
  EXPECT_FALSE(regGetDword(key, "Short", &number)) << "a DWORD must have four bytes";
}

TEST_F(Registry, QueryReportsTheSizeItNeeds) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Velmo\\Saltrun");
  std::vector<BYTE> record(272, 9);
  regSetBinary(key, "Update", record.data(), 272);
  DWORD size = 0;
  DWORD type = 0;
  EXPECT_EQ(regQueryValue(key, "Update", &type, nullptr, &size), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(size, 272u);
  EXPECT_EQ(type, REG_BINARY);
  std::vector<BYTE> small(100, 0);
  size = 100;
  // When the buffer is too small, the call reports ERROR_MORE_DATA, sets the size to the 272 bytes
  // needed and leaves the buffer untouched.
  EXPECT_EQ(regQueryValue(key, "Update", &type, small.data(), &size), static_cast<LONG>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 272u);
  EXPECT_EQ(small, std::vector<BYTE>(100, 0)) << "nothing is copied when it does not fit";
  // Passing a buffer without a size pointer is refused, since the call could not know the buffer's
  // length.
  EXPECT_EQ(regQueryValue(key, "Update", &type, small.data(), nullptr), static_cast<LONG>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(regQueryValue(key, "Missing", &type, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirSpelling) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "Software\\Velmo\\Saltrun");
  regSetDword(key, "Reconnect Count", 3);
  HKEY same = nullptr;
  // Matching ignores case for both key paths and value names, but the file keeps the spelling used
  // when each was first created. So the second write, spelled in capitals, still appears as
  // "Reconnect Count".
  ASSERT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\velmo\\SALTRUN", &same), static_cast<LONG>(ERROR_SUCCESS));
  opened.push_back(same);
  DWORD number = 0;
  EXPECT_TRUE(regGetDword(same, "reconnect count", &number));
  EXPECT_EQ(number, 3u);
  regSetDword(same, "RECONNECT COUNT", 4);
  EXPECT_TRUE(regGetDword(key, "Reconnect Count", &number));
  EXPECT_EQ(number, 4u);
  std::string text = readText(registryFilePath());
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Velmo\\Saltrun]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Reconnect Count\"=dword:00000004"), std::string::npos) << text;
}

TEST_F(Registry, KeysAreCreatedOpenedAndDeleted) {
  HKEY key = nullptr;
  // Opening does not create, and the out-handle stays null on failure.
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "System\\GDI\\Rotation", &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);
  bool created = false;
  ASSERT_EQ(regCreateKey(HKEY_LOCAL_MACHINE, "\\System\\GDI\\Rotation", &key, &created),
            static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_TRUE(created);
  regSetDword(key, "Angle", 90);
  // Creating a key that already exists succeeds and gives another handle to the same key.
  HKEY again = create(HKEY_LOCAL_MACHINE, "System\\GDI\\Rotation");
  HKEY parent = nullptr;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "System\\GDI", &parent), static_cast<LONG>(ERROR_SUCCESS))
      << "ancestors exist";
  opened.push_back(parent);
  // A subkey path may be relative to an open key, and both handles reach the same value.
  HKEY relative = create(parent, "Rotation");
  DWORD angle = 0;
  EXPECT_TRUE(regGetDword(relative, "Angle", &angle));
  EXPECT_EQ(angle, 90u);
  // "GDI Other" starts with the same text as "GDI" but is not under it, so deleting GDI must not
  // take it along.
  HKEY sibling = create(HKEY_LOCAL_MACHINE, "System\\GDI Other");

  EXPECT_EQ(regDeleteValue(key, "Angle"), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(regDeleteValue(key, "Angle"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // Deleting GDI removes its whole subtree, even while handles to Rotation are still open. Those
  // handles then report ERROR_KEY_DELETED when written.
  EXPECT_EQ(regDeleteKey(HKEY_LOCAL_MACHINE, "System\\GDI"), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(regSetDword(again, "Angle", 1), false) << "the key is gone";
  EXPECT_EQ(regSetValue(again, "Angle", REG_NONE, nullptr, 0), static_cast<LONG>(ERROR_KEY_DELETED));
  HKEY gone = nullptr;
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "System\\GDI\\Rotation", &gone), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(regDeleteKey(HKEY_LOCAL_MACHINE, "System\\GDI"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(regSetDword(sibling, "Kept", 1)) << "a sibling sharing the prefix survives";
  // An empty subkey would delete the root itself, and that is refused.
  EXPECT_EQ(regDeleteKey(HKEY_LOCAL_MACHINE, ""), static_cast<LONG>(ERROR_ACCESS_DENIED));
  // Root handles can hold values directly, and their names ignore case like any other.
  EXPECT_TRUE(regSetDword(HKEY_CURRENT_USER, "AtTheRoot", 3)) << "values may sit on a root";
  EXPECT_TRUE(regGetDword(HKEY_CURRENT_USER, "attheroot", &angle));
  EXPECT_EQ(angle, 3u);
  EXPECT_EQ(regCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));
  // A handle is valid for one close only.
  EXPECT_EQ(regCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(Registry, BadArgumentsAreRefused) {
  HKEY key = nullptr;
  const struct {
    const char* name;
    HKEY root;
    std::string subKey;
    LONG status;
  } cases[] = {
      {"control character", HKEY_CURRENT_USER, "bad\nname", ERROR_INVALID_PARAMETER},
      {"component too long", HKEY_CURRENT_USER, std::string(256, 'k'), ERROR_INVALID_PARAMETER},
      {"unknown handle", reinterpret_cast<HKEY>(&key), "x", ERROR_INVALID_HANDLE},
      {"null handle", nullptr, "x", ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regCreateKey(c.root, c.subKey, &key), c.status) << c.name;
    EXPECT_EQ(regOpenKey(c.root, c.subKey, &key), c.status == ERROR_INVALID_HANDLE ? c.status : c.status) << c.name;
  }
  // Creating a key needs somewhere to put the handle, so a null out-pointer is refused.
  EXPECT_EQ(regCreateKey(HKEY_CURRENT_USER, "x", nullptr), static_cast<LONG>(ERROR_INVALID_PARAMETER));
  HKEY good = create(HKEY_CURRENT_USER, "x");
  // Null data with a nonzero size is refused before anything is written.
  EXPECT_EQ(regSetValue(good, "v", REG_BINARY, nullptr, 4), static_cast<LONG>(ERROR_INVALID_PARAMETER));
  // The save goes through a ".new" file beside the registry, and a refused write must leave none
  // behind.
  EXPECT_FALSE(fs::exists(fs::path(registryFilePath()).string() + ".new")) << "no temporary file is left";
}

TEST_F(Registry, DamagedFileIsSetAsideAndDefaultsAreUsed) {
  fs::path file = registryFilePath();
  // A file cut off partway through its third line, with no final newline.
  const std::string damaged = "SALTRUN REGISTRY 1\n[HKEY_LOCAL_MACHINE\\Software]\n\"Options\"=hex:01,0";
  {
    std::ofstream out(file, std::ios::binary);
    out << damaged;
  }
  testing::internal::CaptureStderr();
  HKEY key = nullptr;
  // Loading the damaged file fails quietly for the caller: the key is simply not found, and the
  // reason goes to standard error with its line number.
  EXPECT_EQ(regOpenKey(HKEY_LOCAL_MACHINE, "Software", &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("damaged"), std::string::npos) << message;
  EXPECT_NE(message.find("line 3"), std::string::npos) << message;
  int aside = 0;
  // Exactly one renamed copy, "registry.txt.damaged-" followed by a suffix, must hold the original
  // bytes, and the original name must be free.
  for (auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().rfind("registry.txt.damaged-", 0) == 0) {
      ++aside;
      EXPECT_EQ(readText(entry.path()), damaged) << "kept as it was";
    }
  }
  EXPECT_EQ(aside, 1);
  EXPECT_FALSE(fs::exists(file));
  // After the damaged file is set aside, the registry starts empty and saves normally.
  HKEY fresh = create(HKEY_LOCAL_MACHINE, "Software");
  EXPECT_TRUE(regSetDword(fresh, "Works", 1));
  EXPECT_TRUE(onDisk().count("hkey_local_machine\\software"));
}

TEST_F(Registry, SomethingOtherThanAFileIsSetAsideWithoutWaiting) {
  // A FIFO would block a plain open for ever, holding the registry lock.
  fs::path file = registryFilePath();
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directory(file); }},
      {"device", [&] { fs::create_symlink("/dev/zero", file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    testing::internal::CaptureStderr();
    // Opening runs on another thread so that an open that blocks shows up as a timeout instead of
    // hanging the test.
    auto opened = std::async(std::launch::async, [] {
      HKEY key = nullptr;
      LONG result = regOpenKey(HKEY_CURRENT_USER, "Test", &key);
      if (key) regCloseKey(key);
      return result;
    });
    if (opened.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      // Release the blocked reader by opening the other end, then fail.
      int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      opened.wait();
      testing::internal::GetCapturedStderr();
      FAIL() << "opening the registry blocks";
    }
    // A path that is not a regular file is treated like a missing registry: it is moved aside and
    // the key is not found.
    EXPECT_EQ(opened.get(), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
    // symlink_status looks at the link itself, so a symlink left in place would count as still
    // there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << "moved aside";
    HKEY key = create(HKEY_CURRENT_USER, "Test");
    EXPECT_TRUE(regSetDword(key, "Works", 1));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    // The new registry file is removed so the next case can create its own kind of object at the
    // same path.
    fs::remove(file);
  }
}

TEST_F(Registry, KeyPathsFollowTheLimitsTheFileIsReadWith) {
  // kDeepestKey one-letter components are the most the file reader accepts, so creation must allow
  // exactly that depth.
  HKEY deepest = create(HKEY_CURRENT_USER, deepPath(detail::kDeepestKey, 1).substr(18));
  EXPECT_TRUE(regSetDword(deepest, "Deep", 1));
  EXPECT_TRUE(onDisk().count(detail::foldCase(deepPath(detail::kDeepestKey, 1))));
  HKEY key = nullptr;
  EXPECT_EQ(regCreateKey(HKEY_CURRENT_USER, deepPath(detail::kDeepestKey + 1, 1).substr(18), &key),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
  // Adding a level relative to the deepest key is refused, just as when the full path is given
  // from the root.
  EXPECT_EQ(regCreateKey(deepest, "one-more", &key), static_cast<LONG>(ERROR_INVALID_PARAMETER));
  // A single component of kLongestKeyPath characters is refused.
  EXPECT_EQ(regCreateKey(HKEY_CURRENT_USER, std::string(detail::kLongestKeyPath, 'x'), &key),
            static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(Registry, AFailingSaveIsReportedOnceAndRetriedAtTheNextSave) {
  // A full disk: a small tmpfs of our own, mounted in a private namespace.
  int status = -1;
  // "unshare -rm" makes a user and mount namespace. This first run only checks that the system
  // allows one.
  commandOutput("unshare -rm true 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "cannot make a mount namespace here (unshare -rm), so no small disk to fill";
  fs::path mountPoint = home.path() / "small";
  fs::create_directory(mountPoint);
  // Inside the namespace a 256 KB tmpfs is mounted at the mount point ($0), and the helper ($1)
  // runs with SALTRUN_HOME there, so its saves hit a full disk.
  std::string output = commandOutput("unshare -rm sh -c 'mount -t tmpfs -o size=256k tmpfs \"$0\" && "
                                     "SALTRUN_HOME=\"$0\" exec \"$1\" registry-disk-full' \"" +
                                         mountPoint.string() + "\" \"" + saltrun_testing::siblingProgram("platform_core_helper") + "\" 2>&1",
                                     &status);
  EXPECT_EQ(status, 0) << output;
  // The helper's saves fail three times with the same status, but the message about it appears
  // only once.
  EXPECT_EQ(occurrences(output, "cannot be saved"), 1u) << output;
  EXPECT_NE(output.find("first save: 0\n"), std::string::npos) << output;
  // Each of the three failed saves returns the same status, 112.
  EXPECT_NE(output.find("on a full disk: 112 112 112\n"), std::string::npos) << output;
  EXPECT_NE(output.find("old file intact\n"), std::string::npos) << output;
  EXPECT_NE(output.find("with room again: 0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("all saved\n"), std::string::npos) << output;
}

TEST_F(Registry, AHomeThatIsAFileSaysSettingsCannotBeKept) {
  fs::path notAFolder = home.path() / "file";
  std::ofstream(notAFolder) << "x";
  int status = -1;
  // A home that is a regular file cannot hold the registry. The helper must exit with an error and
  // print the warning once.
  std::string output = commandOutput("SALTRUN_HOME=\"" + notAFolder.string() + "\" \"" +
                                         saltrun_testing::siblingProgram("platform_core_helper") + "\" registry-write A 3 2>&1",
                                     &status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(occurrences(output, "settings cannot be kept"), 1u) << output;
}

TEST_F(Registry, ChangesOfAnotherProcessAreSeenAtOpen) {
  HKEY mine = create(HKEY_CURRENT_USER, "Test");
  regSetDword(mine, "Mine", 5);
  // The child adds "Theirs0" and saves while this process still holds its own handle.
  saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"registry-write", "Theirs", "1"});
  ASSERT_EQ(child.wait(), 0);
  // Opening the key again reloads the file. The child's value appears, and this process's earlier
  // "Mine" survived the child's save.
  HKEY reopened = create(HKEY_CURRENT_USER, "Test");
  DWORD value = 99;
  EXPECT_TRUE(regGetDword(reopened, "Theirs0", &value));
  EXPECT_EQ(value, 0u);
  EXPECT_TRUE(regGetDword(reopened, "Mine", &value));
  EXPECT_EQ(value, 5u);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  HKEY key = create(HKEY_CURRENT_USER, "Test");
  regSetDword(key, "Before", 1);
  constexpr int count = 60;
  {
    // Both children write 60 values at the same time, and every save must merge with what is
    // already on disk.
    saltrun_testing::ChildProcess first(saltrun_testing::siblingProgram("platform_core_helper"), {"registry-write", "A", std::to_string(count)});
    saltrun_testing::ChildProcess second(saltrun_testing::siblingProgram("platform_core_helper"), {"registry-write", "B", std::to_string(count)});
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
  }
  regSetDword(key, "After", 2);
  auto disk = onDisk();
  // operator[] adds an empty key if it is missing, so a lost key shows up as a size mismatch
  // instead of a crash.
  const auto& values = disk["hkey_current_user\\test"].values;
  // 60 from each child plus Before and After: 2 × 60 + 2 = 122.
  EXPECT_EQ(values.size(), 2u * count + 2);
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(values.count("a" + std::to_string(i))) << "A" << i;
    EXPECT_TRUE(values.count("b" + std::to_string(i))) << "B" << i;
  }
}

TEST_F(Registry, ProcessKilledWhileSavingLeavesOldOrNewContent) {
  constexpr size_t size = 2916;
  // Each pass kills the saving child after a different delay, so the kill lands at different
  // points of a save.
  for (int delayMs : {0, 3, 15, 40}) {
    SCOPED_TRACE(delayMs);
    saltrun_testing::ChildProcess child(saltrun_testing::siblingProgram("platform_core_helper"), {"registry-save-loop", std::to_string(size)});
    ASSERT_EQ(child.readLine(), "saving");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    child.kill(SIGKILL);
    // The test expects ChildProcess to report a SIGKILL as 128 plus the signal number, which is
    // 137.
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    auto disk = onDisk();
    const auto& values = disk["hkey_local_machine\\software\\velmo\\saltrun"].values;
    auto options = values.find("options");
    ASSERT_NE(options, values.end());
    const auto& bytes = options->second.data;
    ASSERT_EQ(bytes.size(), size);
    // Every byte of the 2916 must equal the first, so the file holds one complete save and not a
    // mix of two.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), bytes[0]), static_cast<long>(size)) << "one whole save";
  }
  // No kill may leave a file that a later open treats as damaged and sets aside.
  for (auto& entry : fs::directory_iterator(fs::path(registryFilePath()).parent_path()))
    EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
}

TEST(RegistryText, MalformedFilesAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"not a registry\n", "line 1"},
      {"SALTRUN REGISTRY 1\n\"x\"=dword:1\n", "line 2"},
      {"SALTRUN REGISTRY 1\n[HKEY_CLASSES_ROOT\\x]\n", "line 2"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER\\\\x]\n", "line 2"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER\\x\n", "line 2"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=dword:123456789\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=dword:\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=hex:0g\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=hex:01,,02\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=hex(99999999999):01\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x=\"1\"\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=\"bad \\q escape\"\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=\"\\x4\"\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=\"open\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"x\"=hex:01,\\\n", "line 3"},
      {"SALTRUN REGISTRY 1\n[HKEY_CURRENT_USER]\n\"\"=\"x\"\n", "line 3"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(detail::parseRegistry(c.text, &why)) << c.text;
    // Every refusal must name the line where the problem is.
    EXPECT_NE(why.find(c.line), std::string::npos) << c.text << " gave: " << why;
  }
}

TEST(RegistryText, KeyPathsBeyondTheLimitsAreRefused) {
  const struct {
    int levels;
    size_t length;
    bool accepted;
  } cases[] = {
      {detail::kDeepestKey, 1, true},
      {detail::kDeepestKey + 1, 1, false},
      {5000, 1, false},  // 10 KB of header once took seconds and hundreds of megabytes
      {1, 255, true},
      {1, 256, false},
      {3, 255, true},
      {4, 255, false},  // each component allowed, the whole path too long
  };
  for (const auto& c : cases) {
    std::string text = "SALTRUN REGISTRY 1\n[" + deepPath(c.levels, c.length) + "]\n\"v\"=dword:00000001\n";
    std::string why;
    auto parsed = detail::parseRegistry(text, &why);
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.levels << " x " << c.length << ": " << why;
    if (!c.accepted) {
      EXPECT_NE(why.find("line 2"), std::string::npos) << why;
    }
  }
  std::string many = "SALTRUN REGISTRY 1\n";
  // Each header adds one key directly under the root.
  for (size_t i = 0; i < detail::kMostKeys; ++i) many += "[HKEY_CURRENT_USER\\k" + std::to_string(i) + "]\n";
  std::string why;
  EXPECT_FALSE(detail::parseRegistry(many, &why)) << "the root and kMostKeys more";
  EXPECT_NE(why.find("too many keys"), std::string::npos) << why;
}

TEST(RegistryText, EveryCutOfAWrittenFileIsDetectedAndOldFilesStillLoad) {
  detail::RegistryStore store;
  detail::addRegistryKey(store, "HKEY_LOCAL_MACHINE\\Software\\Velmo\\Saltrun");
  std::vector<BYTE> options(400);
  for (size_t i = 0; i < options.size(); ++i) options[i] = static_cast<BYTE>(i * 7);
  store["hkey_local_machine\\software\\velmo\\saltrun"].values["options"] = {"Options", REG_BINARY, options};
  store["hkey_local_machine\\software\\velmo\\saltrun"].values["name"] = {"Name", REG_SZ,
                                                                          utf8ToUtf16Bytes("a \"name\"")};
  // The formatted text carries its own end, so any cut can be told apart from a whole file.
  const std::string text = detail::formatRegistry(store);
  std::string why;
  auto whole = detail::parseRegistry(text, &why);
  ASSERT_TRUE(whole) << why;
  EXPECT_EQ(*whole, store);
  size_t accepted = 0;
  for (size_t cut = 1; cut < text.size(); ++cut)
    if (detail::parseRegistry(text.substr(0, cut), &why)) ++accepted;
  EXPECT_EQ(accepted, 0u) << "of " << text.size() - 1 << " cuts";
  // A changed byte is caught too.
  std::string changed = text;
  // Flipping the low bit can keep the text well formed ('0' becomes '1'). Rejection then has to
  // come from a check on the content, not on the syntax.
  changed[text.find("hex:") + 5] ^= 1;
  EXPECT_FALSE(detail::parseRegistry(changed, &why));
  EXPECT_FALSE(detail::parseRegistry(text + "[HKEY_CURRENT_USER\\Later]\n", &why)) << "nothing after the end";
  // Files written before the end line existed load as they did.
  auto old = detail::parseRegistry(
      "SALTRUN REGISTRY 1\n[HKEY_LOCAL_MACHINE\\Software]\n\"Options\"=hex:01,02\n", &why);
  ASSERT_TRUE(old) << why;
  EXPECT_EQ(old->at("hkey_local_machine\\software").values.at("options").data, (std::vector<BYTE>{1, 2}));
}

TEST(RegistryText, AcceptsCommentsWrappedHexAndEmptyFiles) {
  std::string why;
  // A file holding only whitespace is a valid, empty registry.
  auto empty = detail::parseRegistry("  \n", &why);
  ASSERT_TRUE(empty) << why;
  EXPECT_TRUE(empty->empty());
  auto parsed = detail::parseRegistry(
      "# note \\\n; another\nSALTRUN REGISTRY 1\r\n[hkey_current_user\\A\\B]\r\n"
      "\"Data\"=hex:01,02,\\\n    03\n@=\"default\"\n",
      &why);
  ASSERT_TRUE(parsed) << why;
  EXPECT_TRUE(parsed->count("hkey_current_user\\a")) << "ancestors are made";
  const auto& key = parsed->at("hkey_current_user\\a\\b");
  // The root is written in capitals while the later components keep their spelling.
  EXPECT_EQ(key.path, "HKEY_CURRENT_USER\\A\\B");
  EXPECT_EQ(key.values.at("data").data, (std::vector<BYTE>{1, 2, 3}));
  // The default value is stored under the empty name.
  EXPECT_EQ(key.values.at("").data, plat::utf8ToUtf16Bytes("default"));
  // Formatting the parsed store and parsing it again must give the same store.
  auto again = detail::parseRegistry(detail::formatRegistry(*parsed), &why);
  ASSERT_TRUE(again) << why;
  EXPECT_EQ(*again, *parsed);
}

}  // namespace
