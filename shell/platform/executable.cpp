#include "shell/platform/executable.hpp"

#include <cstring>
#include <system_error>

namespace korvane::platform {
namespace {

Result<std::filesystem::path> read_executable_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Result<std::filesystem::path>::failure("current_exe: " + std::string(std::strerror(ec.value())));
  return exe;
}

// Read while the program loads, before anything can move the installation.
[[maybe_unused]] const auto& read_at_load = executable_path();

}  // namespace

const Result<std::filesystem::path>& executable_path() {
  static const Result<std::filesystem::path> path = read_executable_path();
  return path;
}

}  // namespace korvane::platform
