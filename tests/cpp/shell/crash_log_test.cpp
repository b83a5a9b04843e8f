/*
 * Tests the crash log: crash_entry's exact layout, how append_crash_entry treats files and
 * permissions, and how install_crash_hook reacts to fatal(), uncaught exceptions and fatal
 * signals. The hook tests run in forked children that first set KORVANE_APP_DIR or HOME, then
 * crash. The parent reads panic.log afterwards and matches it against kEntry.
 */
#include "shell/crash_log.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

namespace korvane::shell {
namespace {

using testing::read_file;
using testing::TempDir;

/// The permission bits of `path`.
unsigned mode_of(const std::filesystem::path& path) {
  // perms::mask keeps the permission and special bits and drops the file type, so results compare
  // directly with octal modes.
  return static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

TEST(CrashEntry, HasTheExactLayout) {
  EXPECT_EQ(crash_entry(1734220800, "shell/startup.cpp:12:5", "error while running Korvane: boom"),
            "[1734220800] v1.5.2 panicked at shell/startup.cpp:12:5:\n"
            "error while running Korvane: boom\n");
  // A negative timestamp is written as 0.
  EXPECT_EQ(crash_entry(-5, "a.cpp:1:1", "m"), "[0] v1.5.2 panicked at a.cpp:1:1:\nm\n");
}

TEST(CrashEntry, AppendsAndCreatesMissingParents) {
  TempDir tmp;
  auto dir = tmp / "a/b/c";
  // The second call appends rather than overwriting, and the first creates every missing parent.
  append_crash_entry(dir, "one\n");
  append_crash_entry(dir, "two\n");
  EXPECT_EQ(read_file(dir / "panic.log"), "one\ntwo\n");
  // Only the user reads what Korvane writes.
  for (const auto& made : {tmp / "a", tmp / "a/b", dir}) EXPECT_EQ(mode_of(made), 0700) << made;
  EXPECT_EQ(mode_of(dir / "panic.log"), 0600);
}

// An existing log with mode 0644 keeps its content but is narrowed to 0600.
TEST(CrashEntry, ALogThatOthersCouldReadBecomesTheUsersAlone) {
  TempDir tmp;
  testing::write_file(tmp / "panic.log", "old\n");
  std::filesystem::permissions(tmp / "panic.log", std::filesystem::perms(0644));
  append_crash_entry(tmp.path(), "new\n");
  EXPECT_EQ(read_file(tmp / "panic.log"), "old\nnew\n");
  EXPECT_EQ(mode_of(tmp / "panic.log"), 0600);
}

// A file where the folder should be makes creation fail, and the call returns quietly without
// creating anything.
TEST(CrashEntry, UnwritableFolderIsIgnored) {
  TempDir tmp;
  testing::write_file(tmp / "file", "x");
  append_crash_entry(tmp / "file" / "sub", "entry\n");  // a file blocks the folder
  EXPECT_FALSE(std::filesystem::exists(tmp / "file" / "sub"));
}

// The failures below end the process, so each runs in a forked child (death
// test, "fast" style so the child writes into this test's folder)
// that installs the hook first, as main does.
class CrashHook : public ::testing::Test {
protected:
  // "fast" forks without re-executing the test binary, so the child uses the tmp path this fixture
  // created in the parent.
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "fast"); }
  TempDir tmp;
  // The log is expected under tmp/app, the folder every child sets as KORVANE_APP_DIR.
  std::string log() const { return read_file(tmp / "app" / "panic.log"); }
};

// Group 1 is the location and group 2 the message. The timestamp has at least ten digits.
// regex_match must cover the whole text, so a match means exactly one entry.
const std::regex kEntry(R"(\[\d{10,}\] v1\.5\.2 panicked at ([^\n]+):\n([^\n]*)\n)");

TEST_F(CrashHook, FatalErrorWritesOneEntryInKorvaneAppDirThenTheReport) {
  auto dir = (tmp / "app").string();
  // The standard report must still reach stderr after the entry is written, with a location in
  // this file.
  EXPECT_DEATH(
      {
        setenv("KORVANE_APP_DIR", dir.c_str(), 1);
        install_crash_hook();
        fatal("error while running Korvane: no display");
      },
      "thread 'main' panicked at tests/cpp/shell/crash_log_test.cpp:[0-9]+:[0-9]+:\n"
      "error while running Korvane: no display");
  std::smatch m;
  std::string text = log();
  ASSERT_TRUE(std::regex_match(text, m, kEntry)) << text;
  EXPECT_TRUE(m[1].str().starts_with("tests/cpp/shell/crash_log_test.cpp:")) << m[1];
  EXPECT_EQ(m[2], "error while running Korvane: no display");
  // KORVANE_APP_DIR is used as is: no "Korvane" subfolder is added under it.
  EXPECT_FALSE(std::filesystem::exists(tmp / "app" / "Korvane"));
}

TEST_F(CrashHook, FatalErrorOnASecondThreadIsRecorded) {
  auto dir = (tmp / "app").string();
  EXPECT_DEATH(
      {
        setenv("KORVANE_APP_DIR", dir.c_str(), 1);
        install_crash_hook();
        std::thread([] { fatal("worker gave up"); }).join();
      },
      "panicked at .*\nworker gave up");
  std::smatch m;
  std::string text = log();
  ASSERT_TRUE(std::regex_match(text, m, kEntry)) << text;
  EXPECT_EQ(m[2], "worker gave up");
}

// The exception's message is logged with an "uncaught exception: " prefix, and terminate's own
// report still follows.
TEST_F(CrashHook, UncaughtExceptionOnAThreadIsRecordedBeforeTheStandardReport) {
  auto dir = (tmp / "app").string();
  EXPECT_DEATH(
      {
        setenv("KORVANE_APP_DIR", dir.c_str(), 1);
        install_crash_hook();
        std::thread([] { throw std::runtime_error("bad state"); }).join();
      },
      "terminate called after throwing");
  std::smatch m;
  std::string text = log();
  ASSERT_TRUE(std::regex_match(text, m, kEntry)) << text;
  EXPECT_EQ(m[2], "uncaught exception: bad state");
}

// The handler logs the signal and then lets it kill the process. No source location is known here,
// so it is logged as "<unknown>".
TEST_F(CrashHook, FatalSignalIsRecordedOnceAndStillKillsTheProcess) {
  auto dir = (tmp / "app").string();
  EXPECT_EXIT(
      {
        setenv("KORVANE_APP_DIR", dir.c_str(), 1);
        install_crash_hook();
        std::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::smatch m;
  std::string text = log();
  ASSERT_TRUE(std::regex_match(text, m, kEntry)) << text;
  EXPECT_EQ(m[1], "<unknown>");
  EXPECT_EQ(m[2], "fatal signal 11 (SIGSEGV)");
  EXPECT_EQ(mode_of(tmp / "app"), 0700);
  EXPECT_EQ(mode_of(tmp / "app" / "panic.log"), 0600);
}

// Without KORVANE_APP_DIR the hook follows app_data_dir's rule, including an old folder that has
// not been moved yet.
TEST_F(CrashHook, WithoutAppDirTheLogGoesWhereTheDataFolderRuleSays) {
  auto home = tmp.path().string();
  struct Case {
    const char* what;
    std::optional<std::string> xdg_data_home;
    bool old_folder;  // an earlier version's folder exists
    const char* log;
  } cases[] = {
      {"HOME alone", std::nullopt, false, ".local/share/Korvane/panic.log"},
      {"XDG_DATA_HOME set", (tmp / "xdg").string(), false, "xdg/Korvane/panic.log"},
      {"a relative XDG_DATA_HOME", "xdg", false, ".local/share/Korvane/panic.log"},
      {"an old folder not moved yet", std::nullopt, true, "AppData/Roaming/Korvane/panic.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing ".local" keeps an earlier case's log folder from counting as an existing new
    // folder.
    std::filesystem::remove_all(tmp / ".local");
    if (c.old_folder) std::filesystem::create_directories(tmp / "AppData/Roaming/Korvane");
    EXPECT_EXIT(
        {
          unsetenv("KORVANE_APP_DIR");
          if (c.xdg_data_home) {
            setenv("XDG_DATA_HOME", c.xdg_data_home->c_str(), 1);
          } else {
            unsetenv("XDG_DATA_HOME");
          }
          setenv("HOME", home.c_str(), 1);
          install_crash_hook();
          std::raise(SIGBUS);
        },
        ::testing::KilledBySignal(SIGBUS), "");
    EXPECT_TRUE(std::regex_match(read_file(tmp / c.log), kEntry)) << read_file(tmp / c.log);
  }
}

TEST_F(CrashHook, EntriesAccumulateAcrossCrashes) {
  auto dir = (tmp / "app").string();
  for (int i = 0; i < 2; ++i) {
    EXPECT_DEATH(
        {
          setenv("KORVANE_APP_DIR", dir.c_str(), 1);
          install_crash_hook();
          fatal("again");
        },
        "again");
  }
  std::string text = log();
  // The second entry is found by searching for "[" from position 1, past the first entry's opening
  // bracket.
  auto second = text.find("[", 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_TRUE(std::regex_match(text.substr(0, second), kEntry));
  EXPECT_TRUE(std::regex_match(text.substr(second), kEntry));
}

}  // namespace
}  // namespace korvane::shell
