// A temporary installation tree as the shell finds it beside its executable:
// <root>/bin/korvane (never written), optionally the `node` runtime and an
// engine folder holding sidecar/host.cjs.
#pragma once

#include "support/temp_dir.hpp"

#include <filesystem>
#include <string>

namespace korvane::testing {

struct Installation {
  TempDir root;
  std::filesystem::path bin = root.path() / "bin";
  std::filesystem::path exe = bin / "korvane";
  std::filesystem::path engine_folder = bin / "sidecar-runtime";

  /// The bin folder alone.
  Installation() { std::filesystem::create_directories(bin); }

  /// A runnable one: `node` links to `node_binary`, and `engine_script` (a
  /// path) is the engine's host script.
  Installation(const std::filesystem::path& node_binary, const std::filesystem::path& engine_script) : Installation() {
    std::filesystem::create_symlink(node_binary, bin / "node");
    std::filesystem::create_directories(engine_folder / "sidecar");
    std::filesystem::copy_file(engine_script, engine_folder / "sidecar" / "host.cjs");
  }

  /// An empty stand-in for the runtime, for code that only looks for it.
  void add_runtime_file() { write_file(bin / "node", ""); }
  /// An empty host script in `folder`'s sidecar/.
  void add_script(const std::filesystem::path& folder) { write_file(folder / "sidecar" / "host.cjs", ""); }
};

}  // namespace korvane::testing
