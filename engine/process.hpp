// Finding the engine in the installation and starting its process.
#pragma once

#include "shell/platform/result.hpp"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::engine {

namespace fs = std::filesystem;
using platform::Result;

/// Where the engine lives in an installation.
struct EngineLayout {
  fs::path runtime;  ///< the script host beside the executable
  fs::path folder;   ///< the engine folder (its working folder)
  fs::path script;   ///< sidecar/host.cjs inside the engine folder
};

/// Finds the runtime and the engine folder for the executable at `exe`
/// (or passes on why its path is unknown), searching the candidate folders.
/// `resource_dir` is the platform's resource folder when it is known.
Result<EngineLayout> locate_engine(const Result<fs::path>& exe,
                                   const std::optional<fs::path>& resource_dir);

/// A started engine: its id and the shell's ends of its three pipes, all
/// close-on-exec so no other child of the shell inherits them.
struct EngineProcess {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  int error = -1;
};

/// Starts `runtime script` in the engine folder with the shell's environment
/// plus KORVANE_VERSION. The engine gets a parent-death signal, so it never
/// outlives the shell that spawned it, and inherits none of the shell's other
/// descriptors. Must be called from a thread that lives as long as the
/// program (the main thread), since the parent-death signal follows the
/// spawning thread.
Result<EngineProcess> spawn_engine(const EngineLayout& layout, std::string_view version);

}  // namespace korvane::engine
