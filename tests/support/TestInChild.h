// Running the current test case again in a child process of the test
// program, for settings a process fixes once (such as the display's size):
// the child runs only this case, with extra environment variables, and its
// result becomes this case's. Header only: it needs GoogleTest, which the
// benchmarks that share tests/support do not link.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/ChildProcess.h"

namespace saltrun_testing {

inline constexpr const char* kTestChildVariable = "SALTRUN_TEST_CHILD";

// Whether this process is a child started by runCurrentTestInChild.
inline bool isTestChild() {
  const char* value = std::getenv(kTestChildVariable);
  return value != nullptr && *value != '\0';
}

// Runs the current case in a child with `environment` set on top of this
// process's; records a failure when the child fails or does not end within
// `limit`. A child never starts another one: there it fails at once.
inline void runCurrentTestInChild(std::map<std::string, std::string> environment,
                                  std::chrono::seconds limit = std::chrono::seconds(100)) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  ASSERT_NE(info, nullptr);
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  ASSERT_FALSE(isTestChild()) << name << " cannot get its settings even in a process of its own";
  environment[kTestChildVariable] = "1";
  ChildOptions options;
  options.environment = std::move(environment);
  options.connectStdio = false;
  ChildProcess child("/proc/self/exe", {"--gtest_filter=" + name}, options);
  const int status = child.waitFor(limit);
  EXPECT_EQ(status, 0) << name << " failed in its own process (its output is above; -1: it did not end)";
}

}  // namespace saltrun_testing
