/*
 * FakeApp stands in for the platform App. It records emitted events and opened URLs, runs every
 * task inline, and reports a single window, "main". Outcome is a reply sink that records whether a
 * command resolved or rejected, and with what value or message.
 */
#pragma once

#include "shell/platform/platform.hpp"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test {

/// An App that records what the code under test asked of the platform.
class FakeApp : public platform::App {
public:
  std::set<std::string> windows{"main"};
  std::vector<std::pair<std::string, platform::Json>> emitted;
  std::vector<std::string> opened;

  void emit(std::string_view event, const platform::Json& payload) override {
    emitted.emplace_back(std::string(event), payload);
  }
  void emit_json_text(std::string_view event, std::string payload_json) override {
    // JSON text is parsed so recorded events compare as values, whichever emit method was called.
    emitted.emplace_back(std::string(event), platform::Json::parse(payload_json));
  }
  // Tasks run at once on the calling thread, so effects are visible as soon as the call returns.
  void run_on_main(std::function<void()> task) override { task(); }
  void spawn(std::function<void()> task) override { task(); }
  bool has_window(std::string_view label) const override {
    return windows.count(std::string(label)) > 0;
  }
  // Any use of dialogs aborts the run.
  platform::Dialogs& dialogs() override { std::abort(); }
  std::optional<std::filesystem::path> resource_dir() const override { return std::nullopt; }
  bool open_url(std::string_view url) override {
    opened.emplace_back(url);
    // Every URL is recorded and reported as opened.
    return true;
  }
};

/// Captures one command outcome.
struct Outcome : platform::InvokeReplySink {
  // The kind stays None until resolve or reject is called, and a later call overwrites an earlier
  // one.
  enum { None, Resolved, Rejected } kind = None;
  platform::Json value;
  std::string error;
  void resolve(platform::Json v) override { kind = Resolved, value = std::move(v); }
  void resolve_json_text(std::string text) override {
    kind = Resolved, value = platform::Json::parse(text);
  }
  void reject(std::string message) override { kind = Rejected, error = std::move(message); }
};

}  // namespace korvane::test
