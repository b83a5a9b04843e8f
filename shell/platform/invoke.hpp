// Answering one page call: the backend's reply sink and the one-shot resolver
// handed to native commands.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace korvane::platform {

using Json = nlohmann::json;

/// Receiver of one page call's outcome; implemented by the backend (or a test).
class InvokeReplySink {
public:
  virtual ~InvokeReplySink() = default;
  /// Success with a JSON value.
  virtual void resolve(Json value) = 0;
  /// Success with a value already serialised as JSON text (passed on unparsed).
  virtual void resolve_json_text(std::string json_text) = 0;
  /// Failure with the plain error text the page receives.
  virtual void reject(std::string message) = 0;
};

/// One-shot, copyable handle to answer a page call from any thread.
/// Only the first outcome counts; later ones are ignored.
class InvokeResolver {
public:
  explicit InvokeResolver(std::shared_ptr<InvokeReplySink> sink)
      : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(Json value) const {
    if (auto sink = take()) sink->resolve(std::move(value));
  }
  void resolve_json_text(std::string json_text) const {
    if (auto sink = take()) sink->resolve_json_text(std::move(json_text));
  }
  void reject(std::string message) const {
    if (auto sink = take()) sink->reject(std::move(message));
  }

private:
  struct State {
    explicit State(std::shared_ptr<InvokeReplySink> s) : sink(std::move(s)) {}
    std::mutex mutex;
    std::shared_ptr<InvokeReplySink> sink;
  };
  std::shared_ptr<InvokeReplySink> take() const {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->sink, nullptr);
  }
  std::shared_ptr<State> state_;
};

}  // namespace korvane::platform
