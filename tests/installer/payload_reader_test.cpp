/*
 * Builds gzip tar payloads with TarBuilder, unpacks them through readPayload into a PayloadFolder
 * aimed at a fresh temporary folder, and checks what lands, what is refused with which message,
 * and that nothing appears beside that folder. The Unpacking fixture makes the folder for each
 * test and removes it afterwards, and unpack, beside and read are its helpers. The table-driven
 * tests reset the target between rows, so each case starts empty. normalisePayloadPath is checked
 * on its own against a table of names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "TarBuilder.h"
#include "installer/PayloadFolder.h"
#include "installer/PayloadReader.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder with the folder "unpack" inside it: whatever lands
// beside "unpack" escaped.
class Unpacking : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string; a null
    // return stops the test before any path is set.
    std::string pattern = (fs::temp_directory_path() / "saltrun-payload-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base = pattern;
    target = base / "unpack";
    fs::create_directory(target);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error code keeps teardown from throwing when removal fails.
    fs::remove_all(base, ignored);
  }

  bool unpack(const std::string& payload, std::string* error, const PayloadLimits& limits = {}) {
    // A new PayloadFolder for each call, so nothing carries over from an earlier unpack.
    PayloadFolder folder(target);
    return readPayload(payload, folder, error, limits);
  }

  std::set<std::string> beside() const {
    std::set<std::string> names;
    // Only direct children of base are listed; any name besides "unpack" means something was
    // written outside the target.
    for (const auto& entry : fs::directory_iterator(base)) names.insert(entry.path().filename().string());
    return names;
  }

  std::string read(const fs::path& path) const {
    // Binary mode keeps byte counts exact; a file that cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path base;
  fs::path target;
};

TEST_F(Unpacking, AGoodPayloadLandsWithItsFoldersLinksAndModes) {
  // Names with "./" must normalise, and the data file comes before the "lib/deep" entry, so the
  // reader has to accept a file whose folders are given later.
  std::string payload = TarBuilder()
                            .directory("./")
                            .file("./runner", "#!/bin/sh\n", 04755)
                            .file("lib/deep/data.bin", std::string(200000, 'd'))
                            .directory("lib/deep")
                            .symlink("lib/alias", "deep/data.bin")
                            .file("plain", "text", 0600)
                            .gzip();
  std::string error;
  ASSERT_TRUE(unpack(payload, &error)) << error;
  EXPECT_EQ(read(target / "runner"), "#!/bin/sh\n");
  // The set-user-id bit is dropped; the permission bits stay.
  EXPECT_EQ(fs::status(target / "runner").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(target / "plain").permissions(), static_cast<fs::perms>(0600));
  EXPECT_EQ(read(target / "lib" / "deep" / "data.bin").size(), 200000u);
  EXPECT_EQ(fs::read_symlink(target / "lib" / "alias"), "deep/data.bin");
  EXPECT_EQ(read(target / "lib" / "alias"), read(target / "lib" / "deep" / "data.bin"));
  EXPECT_EQ(beside(), std::set<std::string>{"unpack"});
}

TEST_F(Unpacking, HostileEntriesAreRefusedAndNothingLeavesTheFolder) {
  // The absolute name points into base, so writing it would show up as "absolute" in beside().
  std::string absolute = (base / "absolute").string();
  // Each row builds a payload, and the error only has to contain the reason text.
  const struct {
    const char* what;
    std::function<TarBuilder()> make;
    const char* reason;
  } cases[] = {
      {"absolute name", [&] { return TarBuilder().file(absolute, "x"); }, "refused entry name"},
      {"dot-dot step", [] { return TarBuilder().file("../escaped", "x"); }, "refused entry name"},
      {"dot-dot inside", [] { return TarBuilder().file("a/../../escaped", "x"); }, "refused entry name"},
      {"link to an absolute path", [] { return TarBuilder().symlink("l", "/etc"); }, "link pointing outside"},
      {"link upwards", [] { return TarBuilder().symlink("l", "../escaped"); }, "link pointing outside"},
      // Lexically inside, but ".." after a link to "." leaves the folder.
      {"link up through a link", [] { return TarBuilder().symlink("self", ".").symlink("up", "self/.."); },
       "link pointing outside"},
      {"file through a link", [] { return TarBuilder().symlink("l", "sub").directory("sub").file("l/x", "x"); },
       "below a file or link"},
      {"file below a file", [] { return TarBuilder().file("f", "x").file("f/x", "x"); }, "below a file or link"},
      {"name given twice", [] { return TarBuilder().file("f", "one").file("f", "two"); }, "given twice"},
      {"link replacing a file", [] { return TarBuilder().file("f", "one").symlink("f", "g"); }, "given twice"},
      {"hard link", [] { return TarBuilder().file("f", "x").hardlink("h", "f"); }, "hard link"},
      {"hard link outside", [&] { return TarBuilder().hardlink("h", absolute); }, "hard link"},
      {"device", [] { return TarBuilder().device("tty"); }, "special file"},
      {"named pipe", [] { return TarBuilder().pipe("fifo"); }, "special file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A refused payload may have written entries before the bad one, so the target is rebuilt for
    // every row.
    fs::remove_all(target);
    fs::create_directory(target);
    std::string error;
    EXPECT_FALSE(unpack(c.make().gzip(), &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(beside(), std::set<std::string>{"unpack"});
  }
}

TEST_F(Unpacking, DamagedOrOversizedPayloadsAreRefused) {
  // The good payload holds two entries and 100001 file bytes; each limited row lowers one bound
  // below that and keeps the others high.
  std::string good = TarBuilder().file("a", std::string(100000, 'a')).file("b", "b").gzip();
  // A 1024-byte tar-sized block with no gzip framing.
  std::string plainTar = "a" + std::string(1023, '\0');
  const struct {
    const char* what;
    std::string payload;
    PayloadLimits limits;
  } cases[] = {
      {"empty", "", {}},
      {"not compressed", plainTar, {}},
      {"cut short", good.substr(0, good.size() / 2), {}},
      {"garbage", std::string(4096, '\x1f'), {}},
      {"more bytes than allowed", good, PayloadLimits{50000, 10000, 1024}},
      {"more entries than allowed", good, PayloadLimits{uint64_t{1} << 30, 1, 1024}},
      {"longer names than allowed", TarBuilder().file(std::string(40, 'n'), "x").gzip(),
       PayloadLimits{uint64_t{1} << 30, 10, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(unpack(c.payload, &error, c.limits));
    // Every refusal has to come with a message.
    EXPECT_FALSE(error.empty());
    fs::remove_all(target);
    fs::create_directory(target);
  }
}

TEST_F(Unpacking, NothingOnTheDiskIsReplacedOrPassedThrough) {
  // A link already in the folder (not from the payload) is not written through.
  fs::create_directory(base / "elsewhere");
  // This link is created on disk rather than taken from a payload, and it points at a sibling of
  // the target: a file written through "sub" would land in "elsewhere".
  fs::create_symlink(base / "elsewhere", target / "sub");
  std::ofstream(target / "existing") << "old";
  // Both names go into the same target, so "existing" is still present when the second payload
  // arrives.
  for (const char* name : {"sub/x", "existing"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(unpack(TarBuilder().file(name, "new").gzip(), &error));
  }
  EXPECT_TRUE(fs::is_empty(base / "elsewhere"));
  EXPECT_EQ(read(target / "existing"), "old");
}

TEST(PayloadPath, NamesAreNormalisedOrRefused) {
  // An empty result means the name is refused: absolute names, any ".." step, and names that
  // reduce to nothing. "..." and "..a" are ordinary names, and doubled slashes, "./" steps and a
  // trailing slash are dropped.
  const struct {
    const char* name;
    const char* normalised;
  } cases[] = {
      {"a", "a"},           {"./a", "a"},     {"a//b/./c", "a/b/c"}, {"a/", "a"},  {"", ""},
      {"/a", ""},           {"..", ""},       {"a/..", ""},          {".", ""},   {"./", ""},
      {"a/../b", ""},       {"...", "..."},   {"..a", "..a"},
  };
  // The name is printed in quotes so that empty and dot names stay readable in a failure.
  for (const auto& c : cases) EXPECT_EQ(normalisePayloadPath(c.name), c.normalised) << "\"" << c.name << "\"";
}

}  // namespace
