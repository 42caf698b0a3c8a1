/*
 * Checks the resource layer against data built into this test executable: embedded blobs looked up
 * by type and id, the game's string table, the path of the running module, and the refusal
 * messages of the embedding tool. The tool tests run saltrun-embed from the test's own directory
 * through the shell. Each bad table is written to a temporary folder named by the process id. Each
 * test looks only for a fragment of the tool's stderr, so extra context in a message does not
 * break it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/resources.h"

namespace {

namespace fs = std::filesystem;
using namespace plat;

// Copies the bytes into a string so EXPECT_EQ can compare them and print them as text.
std::string asText(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Resources, EmbeddedBytesAreFoundByTypeAndId) {
  auto tiny = findResource("SKINDAT", 101);
  EXPECT_EQ(asText(tiny), "tiny");
  EXPECT_EQ(asText(findResource("skindat", 101)), "tiny") << "types ignore case";
  auto sound = findResource("SOUND", 153);
  ASSERT_EQ(sound.size(), 300u) << "a file above the inline limit, made by another target";
  // Byte i must equal i * 7 cut to eight bits, e.g. byte 40 must be 280 mod 256 = 24, so any shift
  // or truncation in the embedded copy fails at its own index.
  for (size_t i = 0; i < sound.size(); ++i) ASSERT_EQ(sound[i], static_cast<uint8_t>(i * 7)) << i;
  // Both a large and a small resource must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(sound.data()) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tiny.data()) % 16, 0u);
  // Misses give an empty span rather than failing: a known type with an unknown id, a known id
  // under another type, and an empty type.
  EXPECT_TRUE(findResource("SKINDAT", 102).empty());
  EXPECT_TRUE(findResource("SOUND", 101).empty());
  EXPECT_TRUE(findResource("", 0).empty());
}

TEST(Resources, TheGamesStringTableReadsAsWritten) {
  const struct {
    UINT id;
    const char* text;
  } cases[] = {
      {1, "Saltrun"},
      {2, "Saltrun Velmo."},
      {3, "31"},
      {5, "Connecting to Club Velmo\u2122"},
      {8, "Connection not available.  Please try again."},
      {13, "Starting a new game will end the current game.\nAre you sure you want to continue?"},
      {34, "Downloading ... \n %d %% complete."},
      {36, "The Casino grants you another credit equal to $500."},
  };
  for (const auto& c : cases) {
    bool found = false;
    EXPECT_EQ(loadString(c.id, &found), c.text) << c.id;
    EXPECT_TRUE(found) << c.id;
  }
  // Ids before, between and after the known entries must give an empty string and clear found;
  // found starts true so that a call which never writes it also fails.
  for (UINT missing : {0u, 6u, 10u, 37u, 38u, 65535u}) {
    bool found = true;
    EXPECT_EQ(loadString(missing, &found), "") << missing;
    EXPECT_FALSE(found) << missing;
  }
}

TEST(Resources, ModulePathIsThisExecutable) {
  // The file name must match the test target's name, so renaming the target breaks this check.
  EXPECT_EQ(fs::path(modulePath()).filename(), "platform_core_resources_test");
  EXPECT_EQ(fs::path(moduleDirectory()), fs::path(modulePath()).parent_path());
  EXPECT_TRUE(fs::exists(modulePath()));
}

// Runs the embedding tool; its exit status and what it wrote to stderr.
std::pair<int, std::string> runTool(const std::string& arguments) {
  // The tool is expected beside this binary, and its stderr goes to a file named by the process id
  // so that parallel runs do not share it.
  fs::path tool = fs::path(moduleDirectory()) / "saltrun-embed";
  fs::path errors = fs::temp_directory_path() / ("saltrun-embed-" + std::to_string(::getpid()) + ".err");
  // Only the tool path and the stderr file are quoted here; callers must quote their own paths
  // inside arguments.
  std::string command = "'" + tool.string() + "' " + arguments + " 2>'" + errors.string() + "'";
  int status = std::system(command.c_str());
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  fs::remove(errors);
  // An exit by signal becomes -1, which no case expects.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(EmbedTool, RefusesBadInputWithItsPlace) {
  fs::path folder = fs::temp_directory_path() / ("saltrun-embed-test-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"1 \"ok\"\n1 \"again\"\n", "table:2: entry 1 appears twice"},
      {"x \"text\"\n", "table:1: expected an entry number"},
      {"70000 \"text\"\n", "table:1: entry number above 65535"},
      {"1 text\n", "table:1: expected a quoted text"},
      {"1 \"open\n", "table:1: unterminated text"},
      {"1 \"a\" b\n", "table:1: unexpected text"},
      {"# fine\n\n2 \"bad \\q\"\n", "table:3: unknown escape \\q"},
      {"1 \"\\x4\"\n", "table:1: \\x needs two hex digits"},
      {"1 \"\\uD800\"\n", "table:1: \\u names no character"},
      {"1 \"caf\xE9\"\n", "not UTF-8"},
  };
  for (const auto& c : cases) {
    // Every case overwrites the same file, so the expected prefix is the file name "table" and a
    // 1-based line, e.g. the repeated entry on the second line gives table:2.
    std::ofstream(folder / "table", std::ios::binary) << c.table;
    auto [status, errors] = runTool("--output '" + (folder / "out.cpp").string() + "' --strings '" +
                                    (folder / "table").string() + "'");
    EXPECT_EQ(status, 1) << c.table;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.table << " gave: " << errors;
  }
  const struct {
    std::string arguments;
    const char* message;
  } commands[] = {
      {"", "--output is required"},
      {"--output x.cpp --resource SOUND 1 relative.bin", "must be an absolute path"},
      {"--output x.cpp --resource 'SO UND' 1 /etc/hostname", "must be letters"},
      {"--output x.cpp --resource SOUND 99999 /etc/hostname", "from 0 to 65535"},
      {"--output x.cpp --resource SOUND 1 /nonexistent/file", "cannot read /nonexistent/file"},
      {"--output x.cpp --resource SOUND 1", "needs 3 argument"},
      {"--output x.cpp --bogus", "unknown option --bogus"},
  };
  for (const auto& c : commands) {
    auto [status, errors] = runTool(c.arguments);
    EXPECT_EQ(status, 1) << c.arguments;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.arguments << " gave: " << errors;
  }
  fs::remove_all(folder);
}

}  // namespace
