/*
 * Checks and normalises the JSON body of a node's push. read_push validates the channel object and
 * the post list, throws ApiError 400 for a malformed field or 413 for too many posts, and returns
 * a PushBatch holding the channel fields plus the history and the posts as JSON text. The field
 * helpers treat an absent key and null the same way, and each error message names its place, such
 * as "posts[3]: views ...". History entries are deduplicated by time and posts by raw_id, and both
 * come out sorted by that key.
 */
#include "push.hpp"

#include <algorithm>
#include <map>

#include "errors.hpp"

namespace korvane::server {
namespace {

using nlohmann::json;

// Every validation failure in this file except the batch size answers 400.
[[noreturn]] void bad(const std::string& what) { throw ApiError(400, what); }

bool digits(std::string_view s, size_t at, size_t n) {
  // Also returns false when the text is too short, so callers can test positions past the end
  // without reading out of range.
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; i++)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

/** A count: a whole number of at least 0, or null. */
std::optional<std::int64_t> count_field(const json& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  // An unsigned value above INT64_MAX is refused rather than wrapped. Floats such as 3.0 match
  // neither test and are refused.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) return it->get<std::int64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return it->get<std::int64_t>();
  // Reached for negatives, fractions, text, booleans, arrays and objects.
  bad(where + ": " + key + " must be a whole number of at least 0 or null");
}

std::optional<std::string> time_field(const json& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_string() || !is_iso_time(it->get_ref<const std::string&>())) bad(where + ": " + key + " must be an ISO 8601 date-time or null");
  return it->get<std::string>();
}

std::optional<std::string> text_field(const json& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) bad(where + ": " + key + " must be a text or null");
  return it->get<std::string>();
}

template <class T>
json or_null(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

}  // namespace

// Strips every leading '@', then needs 4 to 32 characters of ASCII letters, digits or '_',
// lowercased, beginning with a letter. For example, "@@Korv_1" gives "korv_1", while "_abc1" and
// "abc" give nullopt.
std::optional<std::string> channel_username(std::string_view input) {
  while (!input.empty() && input.front() == '@') input.remove_prefix(1);
  if (input.size() < 4 || input.size() > 32) return std::nullopt;
  std::string name;
  for (char ch : input) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')) return std::nullopt;
    name += ch;
  }
  // name is never empty here, because the length check needs at least four characters.
  if (name[0] < 'a' || name[0] > 'z') return std::nullopt;
  return name;
}

bool is_iso_time(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS, optional fraction, then Z or +HH:MM / -HH:MM.
  if (!(digits(s, 0, 4) && s.size() > 19 && s[4] == '-' && digits(s, 5, 2) && s[7] == '-' && digits(s, 8, 2) && s[10] == 'T' && digits(s, 11, 2) &&
        s[13] == ':' && digits(s, 14, 2) && s[16] == ':' && digits(s, 17, 2)))
    return false;
  // The earlier size test (> 19) guarantees that s[19] exists.
  size_t i = 19;
  if (s[i] == '.') {
    size_t n = 0;
    while (digits(s, i + 1 + n, 1)) n++;
    // A dot must be followed by 1 to 9 digits, so ":SS.Z" fails with n = 0.
    if (n < 1 || n > 9) return false;
    i += 1 + n;
  }
  // When one character is left it must be 'Z'. Otherwise exactly six must remain in the form
  // +HH:MM or -HH:MM. Only the shape is checked here.
  if (i == s.size() - 1) return s[i] == 'Z';
  return i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && digits(s, i + 1, 2) && s[i + 3] == ':' && digits(s, i + 4, 2);
}

PushBatch read_push(const json& body, std::string_view name, size_t max_posts) {
  if (!body.is_object()) bad("the body must be a JSON object");
  auto ch = body.find("channel");
  if (ch == body.end() || !ch->is_object()) bad("channel must be an object");
  auto list = body.find("posts");
  if (list == body.end() || !list->is_array()) bad("posts must be a list");
  // Checked before any post is read, so an oversized push costs no per-post validation.
  if (list->size() > max_posts)
    throw ApiError(413, "a push holds at most " + std::to_string(max_posts) + " posts; this one has " + std::to_string(list->size()) + ": send them in batches");
  // Both keys are optional; when present each must be an unsigned number of at least 1, and
  // neither value is kept in the PushBatch.
  for (const char* key : {"batch", "batches"}) {
    auto it = body.find(key);
    if (it != body.end() && !(it->is_number_unsigned() && it->get<std::uint64_t>() >= 1)) bad(std::string(key) + " must be a whole number of at least 1");
  }

  PushBatch out;
  auto handle = ch->find("handle");
  if (handle != ch->end() && !handle->is_null()) {
    // The handle is normalised the same way as any username and must equal name exactly, so
    // "@Korvane" matches the name "korvane".
    if (!handle->is_string() || channel_username(handle->get_ref<const std::string&>()) != std::string(name))
      bad("channel.handle does not name the channel of the address (@" + std::string(name) + ")");
  }
  out.title = text_field(*ch, "name", "channel");
  out.subs = count_field(*ch, "subs", "channel");
  out.last_seen_at = time_field(*ch, "last_seen_at", "channel");

  json history = json::array();
  if (auto h = ch->find("subs_history"); h != ch->end() && !h->is_null()) {
    if (!h->is_array()) bad("channel.subs_history must be a list");
    std::map<std::string, std::optional<std::int64_t>> seen;
    for (const auto& s : *h) {
      if (!s.is_object()) bad("channel.subs_history: every entry must be an object");
      auto at = time_field(s, "at", "channel.subs_history");
      if (!at) bad("channel.subs_history: every entry needs its time (at)");
      // emplace keeps the first entry for a repeated time, and the map orders the history by the
      // time text.
      seen.emplace(*at, count_field(s, "subs", "channel.subs_history"));
    }
    for (const auto& [at, subs] : seen) history.push_back({{"at", at}, {"subs", or_null(subs)}});
  }
  // The result is always a JSON array, "[]" when no history was sent.
  out.history_json = history.dump();

  // Several copies of one post in a batch: the newest counts, as across batches.
  std::map<std::int64_t, json> posts;
  // Holds the updated_at of the copy kept for each raw_id, for comparing the later copies against
  // it.
  std::map<std::int64_t, std::string> updated;
  size_t index = 0;
  for (const auto& p : *list) {
    const std::string where = "posts[" + std::to_string(index++) + "]";
    if (!p.is_object()) bad(where + " must be an object");
    auto raw = count_field(p, "raw_id", where);
    // count_field already refuses negatives, so this check only adds null and 0.
    if (!raw || *raw < 1) bad(where + ": raw_id must be a whole number of at least 1");
    auto updated_at = time_field(p, "updated_at", where);
    if (!updated_at) bad(where + ": updated_at is required");
    std::optional<std::string> grouped;
    if (auto g = p.find("grouped_id"); g != p.end() && !g->is_null()) {
      // A numeric id is kept as its decimal text, so 123 and "123" are stored the same way.
      if (g->is_string()) grouped = g->get<std::string>();
      else if (g->is_number_integer()) grouped = g->dump();
      else bad(where + ": grouped_id must be a text, a whole number or null");
    }
    json breakdown = nullptr;
    if (auto b = p.find("reactions_breakdown"); b != p.end() && !b->is_null()) {
      if (!b->is_array()) bad(where + ": reactions_breakdown must be a list or null");
      breakdown = *b;
    }
    std::optional<bool> has_media;
    if (auto m = p.find("has_media"); m != p.end() && !m->is_null()) {
      if (!m->is_boolean()) bad(where + ": has_media must be true, false or null");
      has_media = m->get<bool>();
    }
    // Optional fields that are absent become JSON null, except has_media, which defaults to false.
    json row = {
        {"raw_id", *raw},
        {"published_at", or_null(time_field(p, "published_at", where))},
        {"text", or_null(text_field(p, "text", where))},
        {"views", or_null(count_field(p, "views", where))},
        {"forwards", or_null(count_field(p, "forwards", where))},
        {"reactions", or_null(count_field(p, "reactions", where))},
        {"reactions_breakdown", std::move(breakdown)},
        {"replies", or_null(count_field(p, "replies", where))},
        {"has_media", has_media.value_or(false)},
        {"media_kind", or_null(text_field(p, "media_kind", where))},
        {"edited_at", or_null(time_field(p, "edited_at", where))},
        {"grouped_id", or_null(grouped)},
        {"first_seen_at", or_null(time_field(p, "first_seen_at", where))},
        {"updated_at", *updated_at},
    };
    auto known = updated.find(*raw);
    // Same-format ISO texts compare as times; mixed zones are rare enough to
    // leave to the database's own rule (the newer updated_at wins there too).
    if (known == updated.end() || known->second < *updated_at) {
      updated[*raw] = *updated_at;
      posts[*raw] = std::move(row);
    }
  }
  json rows = json::array();
  // The map yields the posts in ascending raw_id order.
  for (auto& [id, row] : posts) rows.push_back(std::move(row));
  out.posts_json = rows.dump();
  // Counts every entry that was sent, duplicates included, so it can exceed the number of rows in
  // posts_json.
  out.posts_sent = list->size();
  return out;
}

}  // namespace korvane::server
