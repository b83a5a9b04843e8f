// Where this program's executable lives.
#pragma once

#include "shell/platform/result.hpp"

#include <filesystem>

namespace korvane::platform {

/// The path of this program's executable, read once while the program loads:
/// an update that swaps the installation later does not change it. Fails with
/// the reason when it could not be read.
const Result<std::filesystem::path>& executable_path();

}  // namespace korvane::platform
