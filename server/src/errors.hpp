// An answer other than success, with the text the Sync tab or a reader shows.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane::server {

/** Refuses a request with `status` and `{"error": message}`. */
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

}  // namespace korvane::server
