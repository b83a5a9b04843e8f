// Test support for the updater: release keys and signatures made with the
// minisign command, installation trees and their archives, the stand-in update
// host (tests/fixtures/update-host/server.cjs) and an App that records.
#pragma once

#include "shell/platform/platform.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane::test {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

namespace fs = std::filesystem;

/// Runs a command line through the shell; the test fails when it fails.
/// "ok", or the failure text: what an expectation on an outcome compares.
inline std::string outcome_text(const platform::Result<void>& outcome) {
  return outcome.ok() ? "ok" : outcome.error();
}

inline void sh(const std::string& command) {
  int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << command;
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

/// A minisign key pair made by `minisign -G -W` in `folder`.
struct KeyPair {
  fs::path public_file, secret_file;
  /// The compiled-in form: Base64 of the public-key file, one line.
  std::string line;

  static KeyPair make(const fs::path& folder) {
    KeyPair keys{folder / "key.pub", folder / "key.sec", {}};
    fs::create_directories(folder);
    sh("minisign -G -W -f -p '" + keys.public_file.string() + "' -s '" + keys.secret_file.string() +
       "' >/dev/null");
    keys.line = base64(read_file(keys.public_file));
    return keys;
  }

  /// Signs `file` (prehashed, or legacy when asked) and returns the signature file's text.
  std::string sign(const fs::path& file, bool legacy = false) const {
    fs::path sig = file.string() + ".minisig";
    sh("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + secret_file.string() + "' -m '" +
       file.string() + "' -x '" + sig.string() + "' >/dev/null");
    return read_file(sig);
  }
};

/// Writes an installation tree of the given version and form at `tree`.
inline void make_tree(const fs::path& tree, std::string_view version, std::string_view form = "archive") {
  write_file(tree / "korvane", "#!/bin/sh\necho korvane " + std::string(version) + "\n");
  fs::permissions(tree / "korvane", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  write_file(tree / "korvane-tree.json",
             "{\"version\":\"" + std::string(version) + "\",\"form\":\"" + std::string(form) + "\"}\n");
  write_file(tree / "sidecar-runtime" / "sidecar" / "host.cjs", "// engine " + std::string(version) + "\n");
}

/// Packs the tree at `tree` as `archive` (.tar.gz) under the top folder `top`.
inline void pack(const fs::path& tree, const fs::path& archive, std::string_view top) {
  fs::path staging = archive.parent_path() / ("pack-" + std::string(top));
  fs::remove_all(staging);
  fs::create_directories(staging);
  fs::copy(tree, staging / top, fs::copy_options::recursive);
  sh("tar -C '" + staging.string() + "' -czf '" + archive.string() + "' '" + std::string(top) + "'");
  fs::remove_all(staging);
}

/// The stand-in update host serving `root` over HTTPS on 127.0.0.1.
class UpdateHost {
public:
  explicit UpdateHost(const fs::path& root, const fs::path& state) {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::string script = KORVANE_SOURCE_ROOT "tests/fixtures/update-host/server.cjs";
    std::string root_text = root.string(), state_text = state.string();
    char* argv[] = {const_cast<char*>("node"), script.data(), root_text.data(), state_text.data(), nullptr};
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];
    // The first line says where it listens; certificate making can take a while.
    std::FILE* out = ::fdopen(from_child[0], "r");
    char line[4096] = {};
    if (out && std::fgets(line, sizeof line, out)) {
      char ca[4000] = {};
      if (std::sscanf(line, "ready %d %3999s", &port_, ca) == 2) ca_file_ = ca;
    }
    if (out) std::fclose(out);
  }
  ~UpdateHost() {
    if (input_ >= 0) ::close(input_);  // the host ends when its input closes
    if (pid_ > 0) {
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool ready() const { return port_ > 0; }
  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
  }
  const fs::path& ca_file() const { return ca_file_; }

private:
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
  fs::path ca_file_;
};

}  // namespace korvane::test
