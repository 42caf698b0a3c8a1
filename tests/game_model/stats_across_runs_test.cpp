// Statistics written by one run of the game are the start values of the next:
// two real processes against the same settings folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/support/SiblingProgram.h"
#include "tests/support/TemporaryHome.h"

namespace {

struct RunOutput {
  std::string start;
  std::string end;
};

// Runs the statistics program and returns its two statistics lines without
// their "start"/"end" labels.
RunOutput runGame(int spins, int seed) {
  const std::string command = saltrun_testing::siblingProgram("game_model_stats_run") + " " + std::to_string(spins) + " " + std::to_string(seed);
  RunOutput output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  std::array<char, 512> line{};
  while (fgets(line.data(), static_cast<int>(line.size()), pipe)) {
    std::string text(line.data());
    if (text.rfind("start ", 0) == 0) output.start = text.substr(6);
    if (text.rfind("end ", 0) == 0) output.end = text.substr(4);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

TEST(StatisticsAcrossRunsTest, OneRunsEndIsTheNextRunsStart) {
  const saltrun_testing::TemporaryHome home;
  const RunOutput first = runGame(25, 11);
  ASSERT_FALSE(first.end.empty());
  EXPECT_EQ(first.start, "credit=0x1.f4p+8 highest=0x0p+0 average=0x0p+0 spins=0\n");
  EXPECT_NE(first.end.find("spins=25\n"), std::string::npos) << first.end;

  const RunOutput second = runGame(10, 12);
  EXPECT_EQ(second.start, first.end);
  EXPECT_NE(second.end.find("spins=35\n"), std::string::npos) << second.end;
}

}  // namespace
