/*
 * Turns engine progress notices into desktop notifications and sends a clicked one back to the
 * page. watch_alerts runs alert_notification on each notice and passes any result to notify.
 * open_alert reads the target text that alert_notification wrote, checks it again and emits
 * alert:open, so the keys written at one end must match those read at the other.
 */
#include "app/alerts.hpp"

#include "engine/notices.hpp"

#include <memory>

namespace korvane::app {

using platform::Json;

namespace {

// Points into the object's own string, or is null when the member is missing or is not a string;
// the pointer lives only as long as the object.
const std::string* string_member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// A raw_id may be an integer or a string; floats, booleans and all other kinds are refused.
bool is_raw_id(const Json& value) { return value.is_number_integer() || value.is_string(); }

}  // namespace

std::optional<platform::Notification> alert_notification(std::string_view progress_json) {
  // Most notices are progress of scans and passes, some carrying a hundred
  // posts: only one that can be an alert is parsed.
  if (progress_json.find("\"alert\"") == std::string_view::npos) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which fails the object check
  // below.
  Json notice = Json::parse(progress_json, nullptr, /*allow_exceptions=*/false);
  if (!notice.is_object()) return std::nullopt;
  const std::string* type = string_member(notice, "type");
  auto alert = notice.find("alert");
  if (!type || *type != "alert" || alert == notice.end() || !alert->is_object()) return std::nullopt;

  const std::string* handle = string_member(*alert, "handle");
  auto raw_id = alert->find("raw_id");
  if (!handle || handle->empty() || raw_id == alert->end() || !is_raw_id(*raw_id)) return std::nullopt;
  const std::string* title = string_member(*alert, "title");
  const std::string* excerpt = string_member(*alert, "excerpt");

  platform::Notification n;
  // A string is used as it is and a number is dumped, so handle h with raw_id 42 or "42" both give
  // the id alert:h:42.
  const std::string id_text = raw_id->is_string() ? raw_id->get<std::string>() : raw_id->dump();
  // One notification per post: a second alert on it (a rule and the views) replaces the first.
  n.id = "alert:" + *handle + ":" + id_text;
  n.title = title && !title->empty() ? *title : *handle;
  n.body = excerpt ? *excerpt : "";
  // The replace handler keeps dump from throwing on invalid UTF-8 and puts replacement characters
  // in its place.
  n.target = Json{{"handle", *handle}, {"raw_id", *raw_id}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  return n;
}

void watch_alerts(platform::App& app) {
  auto observer = std::make_shared<engine::NoticeObserver>();
  observer->on_notice = [&app](std::string_view progress_json) {
    if (auto n = alert_notification(progress_json)) app.notify(*n);
  };
  app.manage(observer);
}

void open_alert(platform::App& app, std::string_view target) {
  Json value = Json::parse(target, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return;
  const std::string* handle = string_member(value, "handle");
  auto raw_id = value.find("raw_id");
  if (!handle || raw_id == value.end() || !is_raw_id(*raw_id)) return;
  app.emit("alert:open", Json{{"handle", *handle}, {"raw_id", *raw_id}});
}

}  // namespace korvane::app
