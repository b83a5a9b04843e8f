/*
 * Tests how the application data folder is chosen from environment variables, and the one-time
 * move of an earlier version's folder into it. DirCase tables feed app_data_dir through env_of, so
 * each case sees a fixed environment instead of the process's own. LegacyAppDir's SetUp builds an
 * old-style folder under a temporary home. Each move test then calls move_legacy_app_data_dir,
 * sometimes with a substitute rename function. It checks the outcome, the log text from
 * app_dir_move_text, and, through expect_data_at, that every file, permission and link arrived
 * unchanged.
 */
#include "shell/app_dir.hpp"
#include "shell/app_dir_move.hpp"
#include "shell/media.hpp"

#include "support/env.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

namespace korvane::shell {
namespace {

namespace fs = std::filesystem;
using testing::env_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// One table row: a label printed on failure, the variables the lookup may see, and the path it
// must return.
struct DirCase {
  const char* what;
  std::map<std::string, std::string> env;
  std::string expected;
};

TEST(AppDataDir, FollowsTheFirstUsableVariable) {
  // Rows follow the precedence. KORVANE_APP_DIR is taken as given, then an absolute XDG_DATA_HOME
  // plus "Korvane", then HOME plus ".local/share/Korvane". A value that is empty, not valid UTF-8,
  // or (for XDG_DATA_HOME) relative is skipped as if unset. With nothing set, only the suffix
  // remains, so the result is relative.
  const DirCase cases[] = {
      {"KORVANE_APP_DIR is used unchanged",
       {{"KORVANE_APP_DIR", "/data/kv"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}},
       "/data/kv"},
      {"XDG_DATA_HOME gets Korvane appended", {{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/u"}}, "/xdg/Korvane"},
      {"HOME gets .local/share/Korvane", {{"HOME", "/home/u"}}, "/home/u/.local/share/Korvane"},
      {"a relative XDG_DATA_HOME is ignored", {{"XDG_DATA_HOME", "xdg"}, {"HOME", "/home/u"}}, "/home/u/.local/share/Korvane"},
      {"empty values count as unset",
       {{"KORVANE_APP_DIR", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.local/share/Korvane"},
      {"APPDATA is not read on Linux", {{"APPDATA", "/roam"}, {"HOME", "/home/u"}}, "/home/u/.local/share/Korvane"},
      {"nothing set gives a relative path", {}, ".local/share/Korvane"},
      {"invalid UTF-8 counts as unset",
       {{"KORVANE_APP_DIR", "/bad\xff"}, {"XDG_DATA_HOME", "/x\xc3"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/Korvane"},
      {"non-ASCII UTF-8 is fine", {{"KORVANE_APP_DIR", "/d/\xd0\xb4"}}, "/d/\xd0\xb4"},
  };
  for (const auto& c : cases) {
    // Streaming c.what names the failing row, since every row runs in the same test.
    EXPECT_EQ(app_data_dir(env_of(c.env)), fs::path(c.expected)) << c.what;
  }
}

// media_dir adds "media" to whichever folder app_data_dir picked, whether that is an explicit
// folder or the HOME fallback.
TEST(AppDataDir, MediaFolderSitsInside) {
  EXPECT_EQ(media_dir(env_of({{"KORVANE_APP_DIR", "/data/kv"}})), "/data/kv/media");
  EXPECT_EQ(media_dir(env_of({{"HOME", "/h"}})), "/h/.local/share/Korvane/media");
}

// The disk is consulted on each call. The old folder is named only while it exists and the new one
// does not. Once both exist the new one wins, and KORVANE_APP_DIR overrides both whatever is on
// disk.
TEST(AppDataDir, NamesTheOldFolderOnlyWhileNothingIsAtTheNewPlace) {
  TempDir home;
  auto env = env_of({{"HOME", home.path().string()}});
  fs::path legacy = home / "AppData/Roaming/Korvane";
  fs::path xdg = home / ".local/share/Korvane";
  EXPECT_EQ(app_data_dir(env), xdg) << "neither exists";
  fs::create_directories(legacy);
  EXPECT_EQ(app_data_dir(env), legacy) << "only the old one exists";
  fs::create_directories(xdg);
  EXPECT_EQ(app_data_dir(env), xdg) << "both exist";
  EXPECT_EQ(app_data_dir(env_of({{"HOME", home.path().string()}, {"KORVANE_APP_DIR", "/data/kv"}})), "/data/kv");
}

// A home folder holding the data of an earlier version.
class LegacyAppDir : public ::testing::Test {
protected:
  // make_legacy is separate from SetUp so a loop can rebuild the folder after a move has taken it
  // away.
  void SetUp() override { make_legacy(); }
  void make_legacy() {
    write_file(legacy / "engine.db", kDatabase);
    ::chmod((legacy / "engine.db").c_str(), 0600);
    write_file(legacy / "engine.db-wal", "wal");
    write_file(legacy / "media/sim/design_inspo/12000.png", "png");
    write_file(legacy / "panic.log", "[1] v1.5.1 panicked at a:\nb\n");
    // The link is relative. It resolves in the new place only if it is moved as a link and not
    // replaced by what it points to.
    fs::create_symlink("media/sim", legacy / "latest");
  }
  // Everything the folder held, as it was.
  void expect_data_at(const fs::path& dir) {
    EXPECT_EQ(read_file(dir / "engine.db"), kDatabase);
    // Masking with perms::all drops type bits, leaving exactly the owner read and write set in
    // make_legacy.
    EXPECT_EQ(fs::status(dir / "engine.db").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(dir / "engine.db-wal"), "wal");
    EXPECT_EQ(read_file(dir / "media/sim/design_inspo/12000.png"), "png");
    // One read goes through the link, and the next line checks the link text itself. Together they
    // catch both a broken link and a link that was flattened.
    EXPECT_EQ(read_file(dir / "latest/design_inspo/12000.png"), "png");
    EXPECT_EQ(fs::read_symlink(dir / "latest"), "media/sim");
  }
  // The explicit length of 20 keeps the embedded NUL and the bytes after it. A view built from the
  // literal alone would stop at the NUL, and the copy check would then miss those bytes.
  static constexpr std::string_view kDatabase = std::string_view("SQLite format 3\0keys", 20);
  TempDir home;
  fs::path legacy = home / "AppData/Roaming/Korvane";
  fs::path xdg = home / ".local/share/Korvane";
};

TEST_F(LegacyAppDir, IsRenamedToTheXdgDataFolderAndNothingStaysBehind) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> extra;
    fs::path to;
  } cases[] = {
      {"HOME alone", {}, home / ".local/share/Korvane"},
      {"XDG_DATA_HOME set", {{"XDG_DATA_HOME", (home / "data").string()}}, home / "data/Korvane"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case moves the old folder away, so the second case rebuilds it before running.
    if (!fs::exists(legacy)) make_legacy();
    auto vars = c.extra;
    vars["HOME"] = home.path().string();
    auto env = env_of(vars);
    AppDirMove move = move_legacy_app_data_dir(env);
    EXPECT_EQ(move.outcome, AppDirMove::Outcome::renamed);
    EXPECT_EQ(app_dir_move_text(move), "moved the application data folder from " + legacy.string() + " to " + c.to.string());
    expect_data_at(c.to);
    // The empty AppData parents are removed too, not just the Korvane folder.
    EXPECT_FALSE(fs::exists(home / "AppData")) << "the old place is left empty";
    EXPECT_EQ(app_data_dir(env), c.to);
    // A second call finds no old folder and reports none, so repeated starts do nothing.
    EXPECT_EQ(move_legacy_app_data_dir(env).outcome, AppDirMove::Outcome::none) << "only once";
  }
}

TEST_F(LegacyAppDir, OnAnotherFileSystemIsCopiedVerifiedAndThenRemoved) {
  auto env = env_of({{"HOME", home.path().string()}});
  std::vector<std::pair<fs::path, fs::path>> renames;
  // The old folder's rename fails as it does across file systems; the
  // staged copy's rename (same folder) goes through.
  auto across = [&](const fs::path& from, const fs::path& to) {
    renames.emplace_back(from, to);
    if (from == legacy) return std::make_error_code(std::errc::cross_device_link);
    return rename_folder(from, to);
  };
  AppDirMove move = move_legacy_app_data_dir(env, across);
  EXPECT_EQ(move.outcome, AppDirMove::Outcome::copied);
  EXPECT_EQ(app_dir_move_text(move), "copied the application data folder from " + legacy.string() + " to " +
                                         xdg.string() + " and removed the old one");
  // There are exactly two renames: the refused one on the old folder, then the staged copy moved
  // from ".Korvane.moving" beside the target into place.
  ASSERT_EQ(renames.size(), 2u);
  EXPECT_EQ(renames[1], (std::pair{home / ".local/share/.Korvane.moving", xdg}));
  expect_data_at(xdg);
  EXPECT_FALSE(fs::exists(home / "AppData"));
  EXPECT_FALSE(fs::exists(home / ".local/share/.Korvane.moving"));
}

TEST_F(LegacyAppDir, ThatCannotBeMovedIsUsedWhereItIsAndTheLogSaysWhy) {
  auto env = env_of({{"HOME", home.path().string()}});
  auto across = [&](const fs::path& from, const fs::path& to) {
    // Only the old folder's rename fails, so the move falls back to copying, as in the previous
    // test.
    return from == legacy ? std::make_error_code(std::errc::cross_device_link) : rename_folder(from, to);
  };
  // prepare changes the disk before the call. reason is the tail of the log text that explains the
  // failure.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    RenameFolder rename;
    std::string reason;  // the log line ends with this
  } cases[] = {
      {"a copy that meets a pipe", [&] { ASSERT_EQ(::mkfifo((legacy / "media/pipe").c_str(), 0600), 0); }, across,
       (legacy / "media/pipe").string() + " is not a file, a folder or a link"},
      {"a rename refused", [] {}, [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); },
       "cannot rename it: Permission denied"},
      {"a file where the data folder's parent belongs", [&] { write_file(home / ".local/share", "x"); }, rename_folder,
       "cannot create " + (home / ".local/share").string() + ": Not a directory"},
  };
  // The cases are: a FIFO that the copy cannot handle; a rename refused with permission denied;
  // and a plain file where the target's parent folder must be created. Each must leave the old
  // folder in use.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    AppDirMove move = move_legacy_app_data_dir(env, c.rename);
    EXPECT_EQ(move.outcome, AppDirMove::Outcome::kept);
    std::string text = app_dir_move_text(move);
    EXPECT_TRUE(text.starts_with("the application data folder stays at " + legacy.string() + ": it could not be moved to " +
                                 xdg.string() + ": "))
        << text;
    EXPECT_TRUE(text.ends_with(c.reason)) << text;
    // Whatever failed, the old data is untouched, and neither a partial target nor a staging
    // folder is left behind.
    expect_data_at(legacy);
    EXPECT_FALSE(fs::exists(xdg));
    EXPECT_FALSE(fs::exists(home / ".local/share/.Korvane.moving"));
    EXPECT_EQ(app_data_dir(env), legacy) << "every process keeps using it";
    // Cleanup lets every case start from the same disk. Errors are ignored because each case
    // created at most one of these paths.
    std::error_code ignored;
    fs::remove(legacy / "media/pipe", ignored);
    fs::remove(home / ".local/share", ignored);
  }
}

TEST_F(LegacyAppDir, StaysAloneWhenTheNewFolderExistsOrTheFolderIsChosen) {
  // A file in the new folder makes it count as existing, so the outcome is both and nothing is
  // moved.
  write_file(xdg / "engine.db", "newer");
  AppDirMove both = move_legacy_app_data_dir(env_of({{"HOME", home.path().string()}}));
  EXPECT_EQ(both.outcome, AppDirMove::Outcome::both);
  EXPECT_EQ(app_dir_move_text(both), "the application data folder is " + xdg.string() +
                                         "; the one of an earlier version stays at " + legacy.string());
  fs::remove_all(xdg);
  // With KORVANE_APP_DIR chosen the old folder is not touched at all, and the log text is empty.
  AppDirMove chosen = move_legacy_app_data_dir(env_of({{"HOME", home.path().string()}, {"KORVANE_APP_DIR", (home / "k").string()}}));
  EXPECT_EQ(chosen.outcome, AppDirMove::Outcome::none);
  EXPECT_EQ(app_dir_move_text(chosen), "");
  expect_data_at(legacy);
  EXPECT_EQ(read_file(home / ".local/share/Korvane/engine.db"), "");
}

}  // namespace
}  // namespace korvane::shell
