// The update check of the whole game against saltrun-server over loopback:
// the game runs headless as its own process, driven by a timer that taps as a
// user would; the installer is a stand-in that records its command line.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/UpdateFixture.h"
#include "UpdateRig.h"
#include "online/UpdateAnnouncement.h"
#include "online/UpdateSession.h"
#include "online/UpdateVerifier.h"
#include "tests/support/FileText.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPartSize = 1024;

// A package signed with the TEST key for build 32 that comes in `parts` parts.
std::string signedPackage(uint32_t parts, const std::string& comment = "app=saltrun build=32") {
  PackageRecipe recipe;
  // The header and signature block take a few hundred bytes.
  recipe.payload = std::string(kPartSize * parts - 700, '\0');
  for (size_t i = 0; i < recipe.payload.size(); ++i) {
    recipe.payload[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  }
  recipe.trustedComment = comment;
  std::string package = makePackage(recipe, treeTestKeys());
  EXPECT_GT(package.size(), kPartSize * (parts - 1));
  EXPECT_LE(package.size(), kPartSize * parts);
  return package;
}

std::string sizeText(size_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "  (size: %.2fKb)", static_cast<double>(static_cast<float>(bytes) / 1024.0f));
  return text;
}

const std::string kOffer = "A new version of Saltrun is available. Download Now?";
const std::string kNoConnection = "Connection not available.  Please try again.";

std::string progress(int percent) { return "Downloading ... \\n " + std::to_string(percent) + " % complete."; }

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& seen : texts) {
    if (seen == text) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "  " + line + "\n";
  return all;
}

TEST(UpdateEndToEnd, CheckDownloadVerifyInstallAndClose) {
  UpdateRig rig;
  std::string package = signedPackage(4);
  rig.release("saltrun-32.pkg", package);
  rig.startServer(kPartSize);

  UpdateRig::Run run = rig.runGame();
  SCOPED_TRACE(joined(run.lines));
  std::vector<std::string> boxes = run.boxes();
  EXPECT_TRUE(contains(boxes, "Welcome to the tables"));
  EXPECT_TRUE(contains(boxes, kOffer + sizeText(package.size())));
  // Every progress text the driver saw is one of the four parts'.
  for (const std::string& text : boxes) {
    if (text.rfind("Downloading ... ", 0) == 0) {
      EXPECT_TRUE(text == progress(25) || text == progress(50) || text == progress(75)) << text;
    }
  }
  EXPECT_TRUE(run.closedByGame) << "the game did not close itself";

  UpdateRig::Record record = rig.record();
  EXPECT_EQ(record.build, 32u);
  EXPECT_EQ(record.parts, 4u);
  EXPECT_EQ(record.total, 4u);
  EXPECT_TRUE(saltrun_testing::readFile(record.file) == package) << "the download differs from the served package";
  auto arguments = rig.installerArguments();
  ASSERT_TRUE(arguments) << "the installer was not started";
  ASSERT_EQ(arguments->size(), 1u);
  EXPECT_EQ(fs::path((*arguments)[0]), fs::absolute(record.file));
  EXPECT_TRUE(fs::path((*arguments)[0]).is_absolute());
}

TEST(UpdateEndToEnd, NoAnswerLeavesEverythingAsItWas) {
  UpdateRig rig;
  rig.release("saltrun-32.pkg", signedPackage(2));
  rig.startServer(kPartSize);
  UpdateRig::Run run = rig.runGame("no");
  SCOPED_TRACE(joined(run.lines));
  EXPECT_TRUE(run.conversationOver);
  EXPECT_FALSE(run.saw("download-from 1"));
  EXPECT_FALSE(rig.installerArguments());
}

TEST(UpdateEndToEnd, TheSameBuildIsNoUpdate) {
  UpdateRig rig;
  rig.release("saltrun-31.pkg", signedPackage(2, "app=saltrun build=31"));
  rig.startServer(kPartSize);
  UpdateRig::Run run = rig.runGame();
  SCOPED_TRACE(joined(run.lines));
  EXPECT_TRUE(contains(run.boxes(), "No updates available on server."));
  EXPECT_TRUE(run.conversationOver);
  EXPECT_FALSE(rig.installerArguments());
}

TEST(UpdateEndToEnd, ServerKilledAfterPartTwoResumesLater) {
  UpdateRig rig;
  constexpr uint32_t kParts = 64;
  std::string package = signedPackage(kParts);
  rig.release("saltrun-32.pkg", package);
  rig.startServer(kPartSize);
  const std::string file = UpdateRig::downloadPath("saltrun-32.pkg");

  // The server goes the moment the game has written part 2.
  UpdateRig::Run first = rig.runGame("yes", [&](saltrun_testing::ChildProcess&) {
    std::error_code error;
    if (fs::file_size(file, error) < 2 * kPartSize || error) return false;
    rig.killServer();
    return true;
  });
  SCOPED_TRACE(joined(first.lines));
  EXPECT_TRUE(contains(first.boxes(), "Disconnecting...")) << "the lost server was not reported";
  EXPECT_TRUE(first.conversationOver);
  EXPECT_FALSE(rig.installerArguments());
  UpdateRig::Record kept = rig.record();
  // Parts already on their way when the server went may have arrived too.
  ASSERT_GE(kept.parts, 2u);
  ASSERT_LT(kept.parts, kParts);
  std::string partial = saltrun_testing::readFile(kept.file);
  EXPECT_TRUE(partial == package.substr(0, size_t{kept.parts} * kPartSize)) << "the kept parts are not the package's";
  // A second name for the partial file: it sees the parts appended by a
  // resume, but not a file made afresh.
  const fs::path link = fs::path(kept.file).parent_path() / "kept-parts";
  fs::create_hard_link(kept.file, link);

  rig.startServer(kPartSize);
  UpdateRig::Run second = rig.runGame();
  SCOPED_TRACE(joined(second.lines));
  EXPECT_TRUE(second.closedByGame);
  UpdateRig::Record record = rig.record();
  EXPECT_EQ(record.parts, kParts);
  EXPECT_TRUE(saltrun_testing::readFile(record.file) == package) << "the resumed download differs from the served package";
  EXPECT_TRUE(saltrun_testing::readFile(link) == package) << "the download started over instead of resuming at part "
                                               << kept.parts + 1;
  ASSERT_TRUE(rig.installerArguments());
}

TEST(UpdateEndToEnd, AGameTakesOnlyTheKeyItWasBuiltWith) {
  UpdateRig rig;
  rig.useBuiltInKey();
  std::string package = signedPackage(2);
  rig.release("saltrun-32.pkg", package);
  rig.startServer(kPartSize);
  UpdateRig::Run run = rig.runGame();
  SCOPED_TRACE(joined(run.lines));
  std::vector<std::string> boxes = run.boxes();
  ASSERT_FALSE(boxes.empty());
  if (hasBuiltInUpdateKey() && builtInUpdateKey().id == treeTestKeys().publicKey.id) {
    // A trial build configured with the TEST key takes the package.
    EXPECT_TRUE(run.closedByGame);
    EXPECT_TRUE(rig.installerArguments());
    return;
  }
  if (hasBuiltInUpdateKey()) {
    // Built for an operator's key: the TEST-signed package fails its check.
    UpdateExpectation expectation{"saltrun", 31, 32, package.size()};
    EXPECT_EQ(boxes.back(), UpdateVerifier(builtInUpdateKey(), expectation).verifyBytes(package).message);
  } else {
    EXPECT_EQ(boxes.back(), UpdateSession::kNoKeyText);
    EXPECT_FALSE(contains(boxes, kOffer + sizeText(package.size()))) << "offered what it cannot take";
  }
  EXPECT_TRUE(run.conversationOver);
  EXPECT_FALSE(rig.installerArguments());
}

// Attacks on the update that only the whole conversation shows: each ends
// with a box that says why, and nothing is installed.
struct Attack {
  const char* name;
  std::string file;        // in the release folder
  std::string bytes;       // its contents
  uint64_t sparseSize = 0; // or a sparse file of this size
  bool silentServer = false;
  std::string message;     // the last box's text
};

TEST(UpdateEndToEnd, AttacksAreRefusedWithAMessageAndNothingIsInstalled) {
  UpdateExpectation expectation;
  expectation.runningBuild = 31;
  expectation.announcedBuild = 32;
  auto verdictOf = [&](const std::string& bytes, uint32_t announced) {
    UpdateExpectation e = expectation;
    e.announcedBuild = announced;
    e.announcedSize = bytes.size();
    return UpdateVerifier(treeTestKeys().publicKey, e).verifyBytes(bytes).message;
  };
  std::string unsigned_(3 * kPartSize, 'u');
  std::string otherApp = signedPackage(2, "app=othergame build=32");
  std::string older = signedPackage(2, "app=saltrun build=31");
  std::string build32 = signedPackage(2);
  const std::vector<Attack> attacks = {
      {"no signature", "saltrun-32.pkg", unsigned_, 0, false, verdictOf(unsigned_, 32)},
      {"signed for another application", "saltrun-32.pkg", otherApp, 0, false, verdictOf(otherApp, 32)},
      {"rollback: the running build offered as newer", "saltrun-32.pkg", older, 0, false, verdictOf(older, 32)},
      {"login names another build than the signed one", "saltrun-33.pkg", build32, 0, false, verdictOf(build32, 33)},
      {"announced size above the cap", "saltrun-33.pkg", "", uint64_t{300} << 20, false,
       checkUpdateAnnouncement({33, "id", "saltrun-33.pkg", uint64_t{300} << 20, 1}).value_or("")},
      {"a name that starts with a dash", "-saltrun-33.pkg", build32, 0, false,
       checkUpdateFileName("-saltrun-33.pkg").value_or("")},
      {"a name with a quotation mark", "salt\"run-33.pkg", build32, 0, false,
       checkUpdateFileName("salt\"run-33.pkg").value_or("")},
      {"a server that says nothing", "", "", 0, true, kNoConnection},
  };
  for (const Attack& attack : attacks) {
    SCOPED_TRACE(attack.name);
    UpdateRig rig;
    std::optional<SilentServer> silent;
    if (attack.silentServer) {
      silent.emplace(rig.port());
    } else {
      if (attack.sparseSize) {
        rig.releaseSparse(attack.file, attack.sparseSize);
      } else {
        rig.release(attack.file, attack.bytes);
      }
      rig.startServer(kPartSize);
    }
    UpdateRig::Run run = rig.runGame();
    SCOPED_TRACE(joined(run.lines));
    std::vector<std::string> boxes = run.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_FALSE(attack.message.empty());
    EXPECT_EQ(boxes.back(), attack.message);
    EXPECT_TRUE(run.conversationOver) << "the conversation did not end by itself";
    EXPECT_FALSE(rig.installerArguments()) << "the installer was started";
    UpdateRig::Record record = rig.record();
    if (!record.file.empty()) {
      EXPECT_FALSE(fs::exists(record.file) && record.parts == record.total && record.total > 0)
          << "a refused package is still kept as finished";
    }
  }
}

}  // namespace

namespace {

// Killing the game at any moment of a download neither loses nor doubles a
// part: 50 kills (SIGKILL) at random points of downloads, each followed by a
// resume; every download that finishes is the served package byte for byte.
// SALTRUN_TEST_SEED repeats a failed run's choices.
TEST(UpdateCrashSafety, FiftyKillsDuringDownloadsEachResumeToTheServedBytes) {
  const char* given = std::getenv("SALTRUN_TEST_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  SCOPED_TRACE("SALTRUN_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);

  UpdateRig rig;
  constexpr uint32_t kParts = 16;
  const std::string package = signedPackage(kParts);
  rig.release("saltrun-32.pkg", package);
  rig.startServer(kPartSize);
  const std::string file = UpdateRig::downloadPath("saltrun-32.pkg");

  auto expectFinished = [&](const UpdateRig::Run& run, int round) {
    SCOPED_TRACE(joined(run.lines));
    EXPECT_TRUE(run.closedByGame) << "round " << round;
    EXPECT_TRUE(saltrun_testing::readFile(file) == package) << "round " << round << ": the finished file differs";
    EXPECT_TRUE(rig.installerArguments()) << "round " << round;
  };

  int kills = 0;
  int finished = 0;
  for (int round = 0; kills < 50 && round < 200 && !HasFatalFailure(); ++round) {
    std::error_code error;
    uint64_t base = fs::exists(file) ? fs::file_size(file, error) : 0;
    if (base >= package.size()) base = 0;
    // Somewhere in what is left to fetch, then up to half a millisecond
    // more; one time in five or so beyond the end, so that the game finishes.
    const uint64_t threshold = std::uniform_int_distribution<uint64_t>(base + 1, package.size() * 5 / 4)(random);
    const int lagMicroseconds = std::uniform_int_distribution<int>(0, 500)(random);
    UpdateRig::Run run = rig.runGame("yes", [&](saltrun_testing::ChildProcess& game) {
      std::error_code sizeError;
      if (fs::file_size(file, sizeError) < threshold || sizeError) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(lagMicroseconds));
      game.kill(SIGKILL);
      return true;
    });
    if (run.killed) {
      ++kills;
      // The file only ever holds the beginning of the package.
      std::string partial = saltrun_testing::readFile(file);
      ASSERT_LE(partial.size(), package.size()) << "round " << round;
      ASSERT_TRUE(package.compare(0, partial.size(), partial) == 0) << "round " << round << ": foreign bytes";
      continue;
    }
    // It finished: check it, then download afresh.
    expectFinished(run, round);
    ++finished;
    rig.forgetInstaller();
    fs::remove(file);
  }
  EXPECT_EQ(kills, 50);
  UpdateRig::Run last = rig.runGame();
  expectFinished(last, -1);
  std::printf("%d kills, %d downloads finished between them\n", kills, finished);
}

}  // namespace
