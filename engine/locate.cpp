/*
 * Finds the engine's runtime and script for an executable: the runtime must sit beside the
 * executable, then a fixed list of candidate folders is searched in order, adjacent duplicates
 * dropped, and the first holding sidecar/host.cjs wins.
 */
#include "engine/process.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace korvane::engine {

namespace {

// The parent of a path; none for an empty path or a root.
std::optional<fs::path> parent_of(const fs::path& p) {
  // "/" has an empty relative path and "" is empty, so both yield none; "a" yields an empty path.
  if (p.empty() || p.relative_path().empty()) return std::nullopt;
  fs::path parent = p;
  // "a/b/" names "a/b"; drop the empty last component first.
  while (!parent.has_filename() && parent.has_relative_path()) parent = parent.parent_path();
  return parent.parent_path();
}

// The components that name a path, ignoring trailing separators and "."
// components after the first.
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& part : p) {
    // Trailing separators appear as empty parts, so "a/b/" and "a/b" give the same list; a "."
    // after the first part is dropped, so "a/./b" matches "a/b".
    if (part.empty()) continue;
    if (part == "." && !out.empty()) continue;
    out.push_back(part);
  }
  return out;
}

bool path_exists(const fs::path& p) {
  std::error_code ec;
  // The error_code overload turns an unreadable status into "missing" instead of throwing.
  return fs::exists(fs::status(p, ec));
}

}  // namespace

Result<EngineLayout> locate_engine(const Result<fs::path>& exe,
                                   const std::optional<fs::path>& resource_dir) {
  if (!exe.ok()) return Result<EngineLayout>::failure(exe.error());
  // With no parent, exe_dir is empty and every path below is relative to the working folder.
  const fs::path exe_dir = parent_of(exe.value()).value_or(fs::path());

  const fs::path runtime = exe_dir / "node";
  if (!path_exists(runtime)) {
    return Result<EngineLayout>::failure(
        "Korvane's Telegram engine is missing from this installation (" + runtime.string() +
        " not found). Reinstall the latest build to fix it.");
  }

  std::vector<fs::path> candidates;
  if (resource_dir) candidates.push_back(*resource_dir / "sidecar-runtime");
  candidates.push_back(exe_dir / "sidecar-runtime");
  candidates.push_back(exe_dir / "resources" / "sidecar-runtime");
  if (auto parent = parent_of(exe_dir)) candidates.push_back(*parent / "Resources" / "sidecar-runtime");

  std::vector<fs::path> unique;
  for (auto& candidate : candidates) {
    // Compares only with the last kept folder, so only back-to-back duplicates are dropped, such
    // as a resource folder equal to exe_dir.
    if (!unique.empty() && components(unique.back()) == components(candidate)) continue;
    unique.push_back(std::move(candidate));
  }

  for (const auto& folder : unique) {
    fs::path script = folder / "sidecar" / "host.cjs";
    if (path_exists(script)) return EngineLayout{runtime, folder, script};
  }

  std::string text = "Korvane's Telegram engine is missing from this installation. " + runtime.string() +
                     " is present but sidecar/host.cjs was not found in any of:";
  for (const auto& folder : unique) text += "\n  " + folder.string();
  text += "\nReinstall the app to restore it.";
  return Result<EngineLayout>::failure(std::move(text));
}

}  // namespace korvane::engine
