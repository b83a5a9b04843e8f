/*
 * Checks the application menu against a `FakeApp`: the six submenu titles in order, the three
 * Custom items with their ids, labels and accelerators, and About first and Quit last in the first
 * submenu. It then checks `on_menu_event`: "add_channel" emits a page event only while a main
 * window exists, "github" opens one https address, and other ids neither emit nor open anything.
 */
#include "app/menu.hpp"

#include "support/fake_app.hpp"

#include <gtest/gtest.h>

namespace korvane::app {
namespace {

using platform::MenuItem;
using platform::MenuRole;
using testing::FakeApp;

TEST(ApplicationMenu, HasSixSubmenusAndTheThreeOwnItems) {
  auto menu = application_menu();
  std::vector<std::string> titles;
  for (const auto& sub : menu) titles.push_back(sub.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Korvane", "File", "Edit", "View", "Window", "Help"}));

  struct Own {
    std::string id, label, accelerator;
  };
  std::vector<Own> own;
  for (const auto& sub : menu) {
    for (const auto& item : sub.items) {
      // Role items are skipped; Custom items are collected in submenu order, then item order
      // within each submenu.
      if (item.kind == MenuItem::Kind::Custom) own.push_back({item.id, item.label, item.accelerator});
    }
  }
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0].id, "check_updates");
  EXPECT_EQ(own[0].label, "Check for Updates\u2026");
  EXPECT_EQ(own[0].accelerator, "");
  EXPECT_EQ(own[1].id, "add_channel");
  EXPECT_EQ(own[1].label, "Add Channel\u2026");
  EXPECT_EQ(own[1].accelerator, "CmdOrCtrl+N");
  EXPECT_EQ(own[2].id, "github");
  EXPECT_EQ(own[2].label, "Open Korvane on GitHub");
  EXPECT_EQ(menu[0].items.front().role, MenuRole::About);
  EXPECT_EQ(menu[0].items.back().role, MenuRole::Quit);
}

TEST(MenuHandler, AddChannelReachesThePageOnlyWithAMainWindow) {
  FakeApp app;
  on_menu_event(app, "add_channel");
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "menu:add-channel");
  EXPECT_EQ(events[0].payload_json, "null");

  // With no windows left, the second event emits nothing, so the count stays at 1.
  app.windows.clear();
  on_menu_event(app, "add_channel");
  EXPECT_EQ(app.events().size(), 1u);
}

TEST(MenuHandler, GithubOpensTheProjectPageAndOtherIdsDoNothing) {
  FakeApp app;
  on_menu_event(app, "github");
  ASSERT_EQ(app.opened().size(), 1u);
  EXPECT_TRUE(app.opened()[0].starts_with("https://")) << app.opened()[0];
  // Neither of these ids may open an address or emit a page event on the fake app.
  on_menu_event(app, "check_updates");
  on_menu_event(app, "unknown");
  EXPECT_EQ(app.opened().size(), 1u);
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
}  // namespace korvane::app
