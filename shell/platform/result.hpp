// Expected failures as values: either a T or the text the page or log will see.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvane::platform {

/// A value, or the plain error text explaining why there is none.
template <class T>
class Result {
public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  static Result failure(std::string text) {
    Result r;
    r.error_ = std::move(text);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const std::string& error() const { return error_; }

private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

/// Success, or the plain error text explaining the failure.
template <>
class Result<void> {
public:
  /// Success.
  Result() = default;
  static Result failure(std::string text) {
    Result r;
    r.error_ = std::move(text);
    return r;
  }

  bool ok() const { return !error_.has_value(); }
  /// The failure text ("" on success).
  const std::string& error() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

private:
  std::optional<std::string> error_;
};

}  // namespace korvane::platform
