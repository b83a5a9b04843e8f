// A made-up environment for code that reads variables through an EnvLookup.
#pragma once

#include "shell/app_dir.hpp"

#include <map>
#include <optional>
#include <string>

namespace korvane::testing {

/// An environment holding exactly `vars`.
inline shell::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace korvane::testing
