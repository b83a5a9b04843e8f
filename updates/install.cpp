/*
 * Installs a verified update archive in place of the running tree. It first checks that the tree's
 * marker allows self-update and that the version is newer. The archive is unpacked into a hidden
 * staging folder beside the tree, and the staged tree's marker and executable are checked before
 * the swap. inner_path rewrites each entry path relative to the archive's single top folder, so
 * entries land in the staging folder whatever that top folder is named. install_archive runs one
 * install at a time, and on every failure after the staging folder exists it removes that folder.
 * swap_in prefers one atomic exchange and falls back to two renames.
 */
#include "updates/install.hpp"

#include "shell/platform/write_all.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace korvane::updates {

namespace fs = std::filesystem;

namespace {

using Outcome = platform::Result<void>;

Outcome fail(std::string text) { return Outcome::failure(std::move(text)); }

std::string errno_text(int error) { return std::strerror(error); }

// Reading handles and disk-writing handles need different free functions, so each gets its own
// deleter.
struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct DiskDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// The entry path below the archive's top folder; nothing for the top folder
// itself. Fails for paths outside one shared top folder or that climb out.
platform::Result<std::string> inner_path(std::string_view path, std::string& top) {
  while (path.starts_with("./")) path.remove_prefix(2);
  // Runs after leading "./" segments are stripped, so "./" alone also ends up empty and is refused
  // here.
  if (path.empty() || path.front() == '/') {
    return platform::Result<std::string>::failure("the update archive holds an absolute path");
  }
  auto slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  // The first entry fixes the top folder ("korvane-1.5.3/bin/x" sets "korvane-1.5.3"), and every
  // later entry must share it.
  if (top.empty()) top = std::string(first);
  if (first != top) {
    return platform::Result<std::string>::failure("the update archive holds more than one top folder");
  }
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  // Each segment below the top folder is checked; "a/../b" is refused, while "a..b" passes because
  // only a whole ".." segment counts.
  for (std::string_view part = rest; !part.empty();) {
    auto at = part.find('/');
    if (part.substr(0, at) == "..") {
      return platform::Result<std::string>::failure("the update archive holds a path that leaves its folder");
    }
    if (at == std::string_view::npos) break;
    part.remove_prefix(at + 1);
  }
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Trailing slashes are trimmed, so "top/lib/" gives "lib" and "top/" gives an empty path, which
  // stands for the top folder itself.
  return std::string(rest);
}

Outcome unpack(const fs::path& archive_path, const fs::path& into) {
  std::unique_ptr<archive, ArchiveDeleter> in(archive_read_new());
  std::unique_ptr<archive, DiskDeleter> out(archive_write_disk_new());
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  // Permissions and times are restored; the two SECURE flags make libarchive refuse to write
  // through symlinks or along ".." paths, a second check after inner_path.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  // 1 << 16 is the read block size, 64 KiB.
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return fail("cannot open the update archive: " + std::string(archive_error_string(in.get())));
  }
  std::string top;
  archive_entry* entry = nullptr;
  for (;;) {
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    // Warnings are tolerated; only real errors stop the unpack.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      return fail("cannot read the update archive: " + std::string(archive_error_string(in.get())));
    }
    auto rest = inner_path(archive_entry_pathname(entry), top);
    if (!rest.ok()) return fail(rest.error());
    if (rest.value().empty()) continue;  // the top folder itself
    // Each entry is rewritten to an absolute path inside the staging folder, and its hard link
    // target is rewritten the same way.
    archive_entry_set_pathname(entry, (into / rest.value()).c_str());
    // Hard link targets pass the same checks, so a link cannot point outside the tree or at the
    // top folder itself.
    if (const char* link = archive_entry_hardlink(entry)) {
      auto target = inner_path(link, top);
      if (!target.ok() || target.value().empty()) return fail("the update archive holds a bad hard link");
      archive_entry_set_hardlink(entry, (into / target.value()).c_str());
    }
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return fail("cannot unpack the update: " + std::string(archive_error_string(out.get())));
    }
    const void* block;
    size_t size;
    la_int64_t offset;
    // The block offsets let libarchive write sparse files with holes.
    while ((r = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) {
        return fail("cannot unpack the update: " + std::string(archive_error_string(out.get())));
      }
    }
    if (r != ARCHIVE_EOF) return fail("cannot read the update archive: " + std::string(archive_error_string(in.get())));
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return fail("cannot unpack the update: " + std::string(archive_error_string(out.get())));
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return fail("cannot unpack the update: " + std::string(archive_error_string(out.get())));
  }
  // An archive with no entries leaves `top` unset.
  if (top.empty()) return fail("the update archive is empty");
  return {};
}

// The staged tree needs a marker with exactly the announced version and the "archive" form, plus
// an executable korvane, before it may replace the tree.
Outcome check_new_tree(const fs::path& tree, const Semver& version) {
  auto marker = read_tree_marker(tree);
  if (!marker.ok()) return fail("the update archive is not a Korvane installation: " + marker.error());
  auto marked = parse_semver(marker.value().version);
  if (!marked || *marked != version || marker.value().form != "archive") {
    return fail("the update archive holds version " + marker.value().version + " (" + marker.value().form +
                "), not the announced one");
  }
  if (::access((tree / "korvane").c_str(), X_OK) != 0) {
    return fail("the update archive holds no korvane executable");
  }
  return {};
}

// Puts `staged` in the place of `tree` and the old tree at `previous`.
Outcome swap_in(const fs::path& staged, const fs::path& tree, const fs::path& previous) {
  std::error_code ec;
  // An older previous tree is cleared first, because the rename of the old tree to `previous`
  // needs that name free; a missing path is no error.
  fs::remove_all(previous, ec);
  if (ec) return fail("cannot remove " + previous.string() + ": " + ec.message());
  // One atomic exchange: at every moment `tree` is a whole installation.
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, tree.c_str(), RENAME_EXCHANGE) == 0) {
    // After the exchange, the staging name holds the old tree, and this moves it to `previous`.
    if (::rename(staged.c_str(), previous.c_str()) != 0) {
      // The new tree is in place; the old one just keeps the staging name.
      platform::write_stderr_line("[updater] cannot keep the previous tree as " + previous.string() + ": " +
                                  errno_text(errno));
    }
    return {};
  }
  // EINVAL or ENOSYS means the file system or kernel has no exchange; any other error is a real
  // failure.
  if (errno != EINVAL && errno != ENOSYS) {
    return fail("cannot replace " + tree.string() + ": " + errno_text(errno));
  }
  // File systems without exchange: move the old tree aside, then the new one in.
  if (::rename(tree.c_str(), previous.c_str()) != 0) {
    return fail("cannot replace " + tree.string() + ": " + errno_text(errno));
  }
  if (::rename(staged.c_str(), tree.c_str()) != 0) {
    // errno is saved because the rollback rename below may overwrite it.
    int error = errno;
    ::rename(previous.c_str(), tree.c_str());
    return fail("cannot replace " + tree.string() + ": " + errno_text(error));
  }
  return {};
}

}  // namespace

platform::Result<TreeMarker> read_tree_marker(const fs::path& tree) {
  std::ifstream in(tree / kTreeMarker, std::ios::binary);
  if (!in) return platform::Result<TreeMarker>::failure("no " + std::string(kTreeMarker) + " in " + tree.string());
  // With exceptions off, invalid JSON gives a discarded value, which the is_object test refuses.
  auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object() || !json.contains("version") || !json["version"].is_string() ||
      !json.contains("form") || !json["form"].is_string()) {
    return platform::Result<TreeMarker>::failure("malformed " + (tree / kTreeMarker).string());
  }
  return TreeMarker{json["version"].get<std::string>(), json["form"].get<std::string>()};
}

platform::Result<void> install_archive(const fs::path& archive, const fs::path& install_dir,
                                       const Semver& version) {
  // Two checks may reach this step at once; one swaps at a time.
  static std::mutex installing;
  // The mutex is process-wide; a second caller waits, then finds the new marker and returns early
  // below.
  std::lock_guard lock(installing);

  auto installed = read_tree_marker(install_dir);
  if (!installed.ok()) {
    return fail("this copy of Korvane (" + install_dir.string() +
                ") was not installed from the Korvane archive and cannot update itself");
  }
  if (installed.value().form != "archive") {
    return fail("this installation (" + install_dir.string() +
                ") is managed by the system's package manager and cannot update itself");
  }
  // A current version equal to or above the target needs nothing (1.5.3 over 1.5.3 returns
  // success); a current version that does not parse goes on to install.
  if (auto current = parse_semver(installed.value().version); current && *current >= version) {
    return {};  // another check installed it meanwhile
  }

  const fs::path tree = install_dir.lexically_normal();
  const fs::path parent = tree.parent_path();
  const std::string name = tree.filename().string();
  // Staging happens in the same parent so the renames stay on one file system; for /opt/korvane
  // mkdtemp creates /opt/.korvane.update- with six chars of its own.
  std::string pattern = (parent / ("." + name + ".update-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    return fail("cannot write to " + parent.string() + ": " + errno_text(errno));
  }
  const fs::path staged = pattern;
  // After a successful swap the staging name no longer exists, so cleanup is needed only on the
  // failure paths.
  auto cleanup = [&] {
    std::error_code ignored;
    fs::remove_all(staged, ignored);
  };
  // mkdtemp makes the folder 0700; the tree gets the usual 0755.
  fs::permissions(staged, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  if (auto failed = unpack(archive, staged); !failed.ok()) {
    cleanup();
    return failed;
  }
  if (auto failed = check_new_tree(staged, version); !failed.ok()) {
    cleanup();
    return failed;
  }
  // The old tree is kept as "<name>.previous" in the same parent.
  if (auto failed = swap_in(staged, tree, parent / (name + ".previous")); !failed.ok()) {
    cleanup();
    return failed;
  }
  return {};
}

}  // namespace korvane::updates
