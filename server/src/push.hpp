// Reading and checking what a node pushes (POST /api/v1/sync/channels/{name}).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::server {

/** A channel's lower-case username from "@name" or "name"; nullopt when it cannot be one. */
std::optional<std::string> channel_username(std::string_view input);

/** Whether `s` is an ISO 8601 date-time with a zone ("2026-12-01T09:30:00.000Z", "...+02:00"). */
bool is_iso_time(std::string_view s);

/** One push, checked, in the form the database statements take. */
struct PushBatch {
  std::optional<std::string> title;
  std::optional<std::int64_t> subs;
  std::optional<std::string> last_seen_at;
  /** [{"at", "subs"}], one entry per moment. */
  std::string history_json;
  /** The posts with the stored fields only, one per raw_id (the newest), ordered by raw_id. */
  std::string posts_json;
  /** Posts in the request as sent. */
  size_t posts_sent = 0;
};

/**
 * Checks a push body for the channel `name`. Throws ApiError: 413 when it
 * holds more than `max_posts` posts, 400 for anything malformed, naming the
 * first fault found.
 */
PushBatch read_push(const nlohmann::json& body, std::string_view name, size_t max_posts);

}  // namespace korvane::server
