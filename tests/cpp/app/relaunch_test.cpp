/*
 * Forks and execs the relaunch probe in a new folder whose name contains a space, passing two
 * arguments. It waits for that first instance to exit with 0, then polls the probe's log for two
 * start lines and one reply line. The test then compares the two starts: a different pid, the same
 * working folder and arguments, and only the standard streams open in the second start.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each log line becomes its tab-separated fields.
std::vector<std::vector<std::string>> log_lines(const fs::path& file) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(read_file(file));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    out.push_back(fields);
  }
  return out;
}

TEST(AppRelaunch, AnswersNullStartsTheSameProgramAgainAndEnds) {
  TempDir dir;
  const fs::path log = dir.path() / "log";
  const fs::path folder = dir.path() / "work folder";
  fs::create_directories(folder);

  // The child sets the log variable and changes folder before exec so the probe inherits both.
  // `_exit` on failure keeps the forked copy from running the test framework's exit handlers.
  pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    ::setenv("KORVANE_RELAUNCH_LOG", log.c_str(), 1);
    if (::chdir(folder.c_str()) != 0) ::_exit(2);
    ::execl(KORVANE_RELAUNCH_PROBE, "relaunch_probe", "an argument", "--flag", static_cast<char*>(nullptr));
    ::_exit(2);
  }
  int status = 0;
  // Exit status 0 means the relaunch command ended the probe. A probe still running after its
  // 10-second sleep returns 3 instead.
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first instance did not end itself after answering";

  std::vector<std::vector<std::string>> lines;
  // The second instance runs on after the first has ended, so the log is polled up to 200 times 50
  // ms, 10 seconds in all.
  for (int i = 0; i < 200; ++i) {
    lines = log_lines(log);
    if (lines.size() >= 3) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  std::vector<std::vector<std::string>> starts;
  std::vector<std::string> reply;
  for (const auto& line : lines) {
    if (line[0] == "start") starts.push_back(line);
    else reply = line;
  }
  ASSERT_EQ(starts.size(), 2u) << read_file(log);
  // The first instance logged a value reply whose text is the JSON null.
  EXPECT_EQ(reply, (std::vector<std::string>{"reply", "value", "null"}));
  EXPECT_EQ(starts[0][1], std::to_string(first));
  EXPECT_NE(starts[1][1], starts[0][1]);
  // Same folder and arguments; only the standard streams carried over.
  EXPECT_EQ(starts[1][2], fs::canonical(folder).string());
  // The probe opened a pipe without close-on-exec before relaunching; only descriptors 0, 1 and 2
  // may reach the new instance.
  EXPECT_EQ(starts[1][3], "0,1,2");
  // Fields from index 4 on are argv, the program name included.
  const std::vector<std::string> args(starts[0].begin() + 4, starts[0].end());
  EXPECT_EQ(args, (std::vector<std::string>{"relaunch_probe", "an argument", "--flag"}));
  EXPECT_EQ(std::vector<std::string>(starts[1].begin() + 4, starts[1].end()), args);
}

}  // namespace
}  // namespace korvane::testing
