// Alert notices from a real engine process become desktop notifications on the
// platform layer's test double; a click on one sends the page `alert:open`.
#include "app/alerts.hpp"
#include "engine_fixture.hpp"

#include <gtest/gtest.h>

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;

std::string line(const Json& notice) { return Json{{"progress", notice}}.dump() + "\n"; }

Json alert_notice(Json alert) { return Json{{"type", "alert"}, {"alert", std::move(alert)}}; }

TEST(Alerts, EachAlertNoticeOfTheEngineBecomesOneNotificationAndStillReachesThePage) {
  RunningEngine engine("scripted.cjs");
  app::watch_alerts(engine.app());
  const Json keyword = alert_notice({{"rule_id", "r1"}, {"kind", "keyword"}, {"handle", "@durov"}, {"title", "Durov's Channel"},
                                     {"raw_id", 412}, {"published_at", "2026-12-17T10:00:00Z"}, {"excerpt", "Привет, мир"}});
  const Json views = alert_notice({{"rule_id", nullptr}, {"kind", "views"}, {"handle", "@tech"}, {"title", ""},
                                   {"raw_id", 7}, {"published_at", "2026-12-17T11:00:00Z"}, {"excerpt", "Big post"}, {"factor", 3.5}});
  // A scan's progress, a notice that names an alert but is none, and a broken alert pass by.
  const Json others[] = {
      Json{{"type", "background"}, {"handle", "@durov"}, {"total_so_far", 100}, {"cap", 5000}, {"new_posts", Json::array({{{"text", "alert"}}})}},
      Json{{"type", "alert_settings"}, {"alert", {{"handle", "@x"}, {"raw_id", 1}}}},
      alert_notice({{"handle", "@x"}}),
      alert_notice({{"raw_id", 3}}),
  };
  std::string out = line(others[0]) + line(keyword) + line(others[1]) + line(others[2]) + line(others[3]) + line(views) +
                    Json{{"id", "$ID"}, {"ok", true}, {"result", nullptr}}.dump() + "\n";
  // "$ID" is replaced by the call's id, so the call is answered after every notice.
  out.replace(out.find("\"$ID\""), 5, "$ID");
  auto call = engine.execute("write", {{"lines", Json::array({out})}});
  ASSERT_EQ(await(call).kind, Reply::Kind::Value);

  auto shown = engine.app().wait_for_notifications(2, 5s);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, "alert:@durov:412");
  EXPECT_EQ(shown[0].title, "Durov's Channel");
  EXPECT_EQ(shown[0].body, "Привет, мир");
  EXPECT_EQ(Json::parse(shown[0].target), (Json{{"handle", "@durov"}, {"raw_id", 412}}));
  EXPECT_EQ(shown[1].title, "@tech") << "a channel without a title is named by its handle";
  EXPECT_EQ(shown[1].body, "Big post");

  // Every notice, alerts included, still reaches the page as progress.
  auto events = engine.app().events();
  std::size_t progress = 0;
  for (const auto& e : events) progress += e.name == "telethon:progress";
  EXPECT_EQ(progress, 6u);
}

TEST(Alerts, AClickedNotificationAsksThePageToOpenThatPost) {
  FakeApp app;
  const auto n = app::alert_notification(
      alert_notice({{"kind", "regex"}, {"handle", "@durov"}, {"title", "Durov"}, {"raw_id", "412"}, {"excerpt", "x"}}).dump());
  ASSERT_TRUE(n.has_value());
  app::open_alert(app, n->target);
  // Targets that are not an alert's are ignored.
  for (const char* target : {"", "not json", "[]", R"({"handle":"@a"})", R"({"raw_id":1})", R"({"handle":"@a","raw_id":null})"}) {
    app::open_alert(app, target);
  }
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "alert:open");
  EXPECT_EQ(Json::parse(events[0].payload_json), (Json{{"handle", "@durov"}, {"raw_id", "412"}}));
}

}  // namespace
}  // namespace korvane::testing
