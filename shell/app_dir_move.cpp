/*
 * Moves the legacy data folder to the XDG place at start-up, and keeps the old folder in use on
 * any failure. move_legacy_app_data_dir tries the injected rename first. Only when that fails
 * across devices does it copy the tree into a hidden staging folder with copy_tree, check the copy
 * with compare_trees, rename it into place, and then remove the original. The result is an
 * AppDirMove, which app_dir_move_text turns into one log line.
 */
#include "shell/app_dir_move.hpp"

#include "shell/platform/result.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace korvane::shell {
namespace fs = std::filesystem;

namespace {

using platform::Result;

Result<void> failure(std::string text) { return Result<void>::failure(std::move(text)); }

std::string failed_on(const std::string& what, const fs::path& path, const std::error_code& ec) {
  return "cannot " + what + " " + path.string() + ": " + ec.message();
}

// Copies the folder `from` to the new folder `to`: folders, files (with their
// permissions, so the store stays readable by its owner alone) and links as
// links. Anything else (a socket, a device) fails the copy.
Result<void> copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // create_directory returns false without an error when the folder already exists, so that case
  // is given file_exists for the message; an existing target is never filled.
  if (!fs::create_directory(to, ec)) return failure(failed_on("create", to, ec ? ec : std::make_error_code(std::errc::file_exists)));
  fs::directory_iterator it(from, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& source = it->path();
    const fs::path target = to / source.filename();
    std::error_code entry;
    // symlink_status does not follow links, so a link is copied as a link, not as what it points
    // at.
    fs::file_status type = it->symlink_status(entry);
    if (entry) return failure(failed_on("read", source, entry));
    if (fs::is_symlink(type)) {
      fs::copy_symlink(source, target, entry);
    } else if (fs::is_directory(type)) {
      if (auto failed = copy_tree(source, target); !failed.ok()) return failed;
    } else if (fs::is_regular_file(type)) {
      fs::copy_file(source, target, entry);
    } else {
      return failure(source.string() + " is not a file, a folder or a link");
    }
    // This one check serves both copy_symlink and copy_file, which leave their error in entry.
    if (entry) return failure(failed_on("copy", source, entry));
  }
  if (ec) return failure(failed_on("read", from, ec));
  // Last, so that a folder without write permission could still be filled.
  fs::permissions(to, fs::status(from, ec).permissions(), ec);
  if (ec) return failure(failed_on("set the permissions of", to, ec));
  return {};
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  if (!in_a || !in_b) return false;
  // Files are compared in 64 KiB chunks, so a large file is never read whole.
  static constexpr std::size_t kChunk = 1 << 16;
  std::string chunk_a(kChunk, '\0'), chunk_b(kChunk, '\0');
  for (;;) {
    in_a.read(chunk_a.data(), kChunk);
    in_b.read(chunk_b.data(), kChunk);
    if (in_a.gcount() != in_b.gcount()) return false;
    if (chunk_a.compare(0, in_a.gcount(), chunk_b, 0, in_b.gcount()) != 0) return false;
    // The files are equal only when both streams reach the end in the same round with no read
    // error. For a file of exactly 65536 bytes, the first round reads it all without eof, and a
    // second round reads 0 bytes from each and sets eof on both.
    if (in_a.eof() || in_b.eof()) return in_a.eof() && in_b.eof() && !in_a.bad() && !in_b.bad();
  }
}

// What differs between the folders `a` and `b`, or nothing: the same names,
// types, link targets and file bytes, and nothing more in `b`.
Result<void> compare_trees(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  std::size_t entries = 0;
  fs::directory_iterator it(a, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    ++entries;
    const fs::path& one = it->path();
    const fs::path other = b / one.filename();
    std::error_code entry;
    fs::file_status type = it->symlink_status(entry);
    if (entry) return failure(failed_on("read", one, entry));
    // Types are compared without following links. An error reading the copy also counts as
    // missing.
    if (fs::symlink_status(other, entry).type() != type.type() || entry) return failure(other.string() + " is missing or of another kind");
    std::error_code entry_b;
    if (fs::is_symlink(type)) {
      if (fs::read_symlink(one, entry) != fs::read_symlink(other, entry_b) || entry || entry_b) {
        return failure(other.string() + " points elsewhere");
      }
    } else if (fs::is_directory(type)) {
      if (auto differs = compare_trees(one, other); !differs.ok()) return differs;
    } else if (fs::file_size(one, entry) != fs::file_size(other, entry_b) || entry || entry_b || !same_bytes(one, other)) {
      return failure(other.string() + " differs");
    }
  }
  if (ec) return failure(failed_on("read", a, ec));
  std::size_t copied = 0;
  // Every entry of a was found in b, so an equal count means b holds nothing more.
  for (fs::directory_iterator c(b, ec); !ec && c != end; c.increment(ec)) ++copied;
  if (ec) return failure(failed_on("read", b, ec));
  if (copied != entries) return failure(b.string() + " holds more than the original");
  return {};
}

// Earlier versions made ~/AppData/Roaming for their folder alone: once it is
// empty, it goes too. A folder with anything else in it stays.
void remove_empty_parents(const fs::path& legacy) {
  std::error_code ignored;
  fs::path roaming = legacy.parent_path();
  // fs::remove deletes only an empty folder, so $HOME/AppData goes only after Roaming did and only
  // if it is empty too.
  if (fs::remove(roaming, ignored)) fs::remove(roaming.parent_path(), ignored);
}

}  // namespace

std::error_code rename_folder(const fs::path& from, const fs::path& to) {
  // std::rename fails with EXDEV across file systems, which the caller turns into the copy path.
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::error_code(errno, std::generic_category());
}

AppDirMove move_legacy_app_data_dir(const EnvLookup& env, const RenameFolder& rename) {
  AppDirMove move;
  if (env_value(env, "KORVANE_APP_DIR")) return move;
  auto legacy = legacy_app_data_dir(env);
  std::error_code ec;
  if (!legacy || !fs::is_directory(*legacy, ec)) return move;
  move.from = *legacy;
  move.to = xdg_app_data_dir(env);
  // Anything at the new place, even a dangling link, is what app_data_dir already uses, so the old
  // folder is only reported.
  if (fs::exists(fs::symlink_status(move.to, ec))) {
    move.outcome = AppDirMove::Outcome::both;
    return move;
  }
  auto keep = [&move](std::string why) {
    move.outcome = AppDirMove::Outcome::kept;
    move.reason = std::move(why);
    return move;
  };

  // The parent of the new place, such as ~/.local/share, may not exist yet, and the rename needs
  // it.
  fs::create_directories(move.to.parent_path(), ec);
  if (ec) return keep(failed_on("create", move.to.parent_path(), ec));
  std::error_code renamed = rename(move.from, move.to);
  if (!renamed) {
    move.outcome = AppDirMove::Outcome::renamed;
    remove_empty_parents(move.from);
    return move;
  }
  // Only a cross-device failure falls through to the copy; any other error keeps the old folder.
  if (renamed != std::errc::cross_device_link) return keep("cannot rename it: " + renamed.message());

  // Another file system: the copy takes a hidden name until it is complete
  // and verified, so the new place never holds half a folder.
  const fs::path staging = move.to.parent_path() / ("." + move.to.filename().string() + ".moving");
  fs::remove_all(staging, ec);  // what an interrupted start left
  auto discard = [&](std::string why) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return keep(std::move(why));
  };
  if (auto copied = copy_tree(move.from, staging); !copied.ok()) return discard(copied.error());
  if (auto same = compare_trees(move.from, staging); !same.ok()) return discard("the copy is not complete: " + same.error());
  // If this rename fails, the staging copy is discarded and the old folder is kept unchanged.
  if (auto error = rename(staging, move.to)) return discard(failed_on("rename", staging, error));

  move.outcome = AppDirMove::Outcome::copied;
  // The move has already succeeded here, so failing to remove the old folder is only noted in
  // reason; the outcome stays copied.
  fs::remove_all(move.from, ec);
  if (ec) {
    move.reason = failed_on("remove", move.from, ec);
  } else {
    remove_empty_parents(move.from);
  }
  return move;
}

std::string app_dir_move_text(const AppDirMove& move) {
  const std::string from = move.from.string(), to = move.to.string();
  switch (move.outcome) {
    case AppDirMove::Outcome::none:
      return {};
    case AppDirMove::Outcome::renamed:
      return "moved the application data folder from " + from + " to " + to;
    case AppDirMove::Outcome::copied:
      return "copied the application data folder from " + from + " to " + to +
             (move.reason.empty() ? " and removed the old one" : "; the old one stays: " + move.reason);
    case AppDirMove::Outcome::kept:
      return "the application data folder stays at " + from + ": it could not be moved to " + to + ": " + move.reason;
    case AppDirMove::Outcome::both:
      return "the application data folder is " + to + "; the one of an earlier version stays at " + from;
  }
  // This is reached only for a value outside the listed cases.
  return {};
}

}  // namespace korvane::shell
