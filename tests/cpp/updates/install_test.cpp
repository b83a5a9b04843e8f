/*
 * Exercises install_archive on real folders. SetUp builds an installed 1.5.2 tree at
 * dir/lib/korvane. archive_of packs a tree of another version into a tar.gz, and crafted builds
 * archives with arbitrary entry names through Python's tarfile. Tests read the installed version
 * from the tree marker and list the tree's parent folder: a successful swap leaves exactly korvane
 * and korvane.previous, and any refusal leaves only korvane at 1.5.2. The last test forks so the
 * install runs without root rights, and the child sends its outcome text back through a pipe.
 */
#include "updates/install.hpp"

#include "tests/cpp/updates/update_support.hpp"

#include <sys/wait.h>

namespace korvane::updates {
namespace {

using test::TempDir;
namespace fs = std::filesystem;
using test::outcome_text;

class Install : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder is readable and enterable by group and others, so the unprivileged child in the
    // last test can reach the tree and the archive.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    test::make_tree(tree, "1.5.2");
  }
  // Packs a tree of `version` as the archive of `announced`.
  fs::path archive_of(std::string_view version, std::string_view form = "archive") {
    fs::path source = dir / ("source-" + std::string(version));
    test::make_tree(source, version, form);
    // The archive is named Korvane-<version>-linux-x86_64.tar.gz, and its one top folder uses the
    // same stem.
    fs::path archive = dir / ("Korvane-" + std::string(version) + "-linux-x86_64.tar.gz");
    test::pack(source, archive, "Korvane-" + std::string(version) + "-linux-x86_64");
    return archive;
  }
  // Crafts an archive with entries of the given names (python's tarfile takes any name).
  fs::path crafted(const std::vector<std::string>& names) {
    fs::path archive = dir / "crafted.tar.gz";
    std::string list;
    // Each name is quoted and followed by a comma, which builds the body of a Python list literal.
    for (const auto& name : names) list += "'" + name + "',";
    test::sh("python3 -c \"import io,tarfile\nwith tarfile.open('" + archive.string() +
             "','w:gz') as t:\n for n in [" + list +
             "]:\n  i=tarfile.TarInfo(n); d=b'x'; i.size=len(d); t.addfile(i, io.BytesIO(d))\"");
    return archive;
  }
  std::string installed_version(const fs::path& at) {
    auto marker = read_tree_marker(at);
    // An unreadable marker yields its error in parentheses, so a failed comparison shows the
    // reason.
    return marker.ok() ? marker.value().version : "(" + marker.error() + ")";
  }
  // Names in the tree's parent folder: the tree, its previous copy, no leftovers.
  std::set<std::string> beside() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.parent_path())) names.insert(entry.path().filename());
    return names;
  }

  TempDir dir;
  fs::path tree = dir / "lib" / "korvane";
};

TEST_F(Install, SwapsTheNewTreeInAndKeepsThePreviousOne) {
  ASSERT_EQ(outcome_text(install_archive(archive_of("1.5.3"), tree, *parse_semver("1.5.3"))), "ok");
  EXPECT_EQ(installed_version(tree), "1.5.3");
  EXPECT_EQ(test::read_file(tree / "sidecar-runtime/sidecar/host.cjs"), "// engine 1.5.3\n");
  // X_OK checks that extraction kept the executable bit.
  EXPECT_EQ(::access((tree / "korvane").c_str(), X_OK), 0) << "the executable keeps its mode";
  EXPECT_EQ(installed_version(dir / "lib/korvane.previous"), "1.5.2");
  EXPECT_EQ(beside(), (std::set<std::string>{"korvane", "korvane.previous"}));

  // The next update replaces the kept tree with the one it replaces.
  ASSERT_EQ(outcome_text(install_archive(archive_of("1.6.0"), tree, *parse_semver("1.6.0"))), "ok");
  // The second update moves 1.5.3 into the previous slot and drops 1.5.2, so only one earlier copy
  // is kept.
  EXPECT_EQ(installed_version(tree), "1.6.0");
  EXPECT_EQ(installed_version(dir / "lib/korvane.previous"), "1.5.3");
  EXPECT_EQ(beside(), (std::set<std::string>{"korvane", "korvane.previous"}));
}

TEST_F(Install, AnAlreadyInstalledVersionIsLeftAlone) {
  auto archive = archive_of("1.5.3");
  ASSERT_EQ(outcome_text(install_archive(archive, tree, *parse_semver("1.5.3"))), "ok");
  ASSERT_EQ(outcome_text(install_archive(archive, tree, *parse_semver("1.5.3"))), "ok");
  // The second call reports ok without swapping, so the previous copy is still 1.5.2, not 1.5.3.
  EXPECT_EQ(installed_version(dir / "lib/korvane.previous"), "1.5.2") << "the second install did not swap";
}

TEST_F(Install, RefusesAndLeavesTheTreeAsItWas) {
  struct Case {
    std::string name;
    std::function<fs::path()> archive;
    std::string announced;
    // A prefix is compared because some failure texts end with a path.
    std::string error;  // the failure text begins with this
  } cases[] = {
      {"another version inside", [&] { return archive_of("1.5.4"); }, "1.5.3",
       "the update archive holds version 1.5.4 (archive), not the announced one"},
      {"a Debian tree inside", [&] { return archive_of("1.5.3", "deb"); }, "1.5.3",
       "the update archive holds version 1.5.3 (deb), not the announced one"},
      {"a path climbing out", [&] { return crafted({"top/korvane", "top/../../escaped"}); }, "1.5.3",
       "the update archive holds a path that leaves its folder"},
      {"an absolute path", [&] { return crafted({"/tmp/korvane-escaped"}); }, "1.5.3",
       "the update archive holds an absolute path"},
      {"two top folders", [&] { return crafted({"a/korvane", "b/korvane"}); }, "1.5.3",
       "the update archive holds more than one top folder"},
      {"no installation inside", [&] { return crafted({"top/readme.txt"}); }, "1.5.3",
       "the update archive is not a Korvane installation: no korvane-tree.json in "},
      {"not an archive", [&] {
         // 5000 repeated letters are not gzip data, so opening the archive fails.
         test::write_file(dir / "junk.tar.gz", std::string(5000, 'j'));
         return dir / "junk.tar.gz";
       },
       "1.5.3", "cannot open the update archive: "},
  };
  for (auto& c : cases) {
    // Each archive is built only when its case runs, inside the same dir that earlier cases used.
    auto failed = install_archive(c.archive(), tree, *parse_semver(c.announced));
    ASSERT_FALSE(failed.ok()) << c.name;
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(failed.error().rfind(c.error, 0), 0u) << c.name << ": " << failed.error();
    EXPECT_EQ(installed_version(tree), "1.5.2") << c.name;
    // No temporary or previous folder may be left behind after a refusal.
    EXPECT_EQ(beside(), std::set<std::string>{"korvane"}) << c.name << ": nothing left beside the tree";
  }
  // The escape attempts wrote nothing outside the tree.
  EXPECT_FALSE(fs::exists(dir / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/korvane-escaped"));
}

TEST_F(Install, OnlyAnArchiveInstallationReplacesItself) {
  auto archive = archive_of("1.5.3");
  // Remade in deb form, the tree is refused with the package-manager text.
  test::make_tree(tree, "1.5.2", "deb");
  EXPECT_EQ(outcome_text(install_archive(archive, tree, *parse_semver("1.5.3"))),
            "this installation (" + tree.string() +
                ") is managed by the system's package manager and cannot update itself");
  // Without its marker file the tree gets a second, distinct refusal text.
  fs::remove(tree / "korvane-tree.json");  // a build tree
  EXPECT_EQ(outcome_text(install_archive(archive, tree, *parse_semver("1.5.3"))),
            "this copy of Korvane (" + tree.string() +
                ") was not installed from the Korvane archive and cannot update itself");
  EXPECT_EQ(beside(), std::set<std::string>{"korvane"});
}

TEST_F(Install, AnInstallationTheUserCannotWriteFails) {
  auto archive = archive_of("1.5.3");
  // The parent is left readable and enterable but not writable, so no sibling folder can be
  // created in it.
  fs::permissions(tree.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Others may read the archive, so the dropped user can still open it.
  fs::permissions(archive, fs::perms::others_read, fs::perm_options::add);
  // Root writes anywhere: run the install as an unprivileged user then.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // When running as root, the child switches to group and user id 65534 first; if either call
    // fails it exits with 2, which the parent's status check turns into a failure.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(2);
    std::string text = outcome_text(install_archive(archive, tree, *parse_semver("1.5.3")));
    (void)!::write(pipe_fds[1], text.data(), text.size());
    _exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buf[512];
  // The parent closed its write end, so the read loop ends once the child has exited.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The text names the parent folder that cannot be written, followed by the system's error text.
  EXPECT_EQ(text, "cannot write to " + tree.parent_path().string() + ": Permission denied");
  EXPECT_EQ(installed_version(tree), "1.5.2");
  // Owner write rights are restored so the temporary folder can be removed afterwards.
  fs::permissions(tree.parent_path(), fs::perms::owner_all, fs::perm_options::add);
}

}  // namespace
}  // namespace korvane::updates
