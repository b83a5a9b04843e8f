/*
 * Checks the application menu's layout and the handlers behind it, using a FakeApp whose emitted
 * events and opened addresses the tests read back. The menu test walks every submenu and keeps
 * only Custom items, so role items such as About and Quit stay out of the count of own entries.
 * Menu clicks arrive as ids through on_menu_event. The ShellCommands fixture registers the
 * commands in SetUp, and each call looks a command up by name, requires it to run Immediate and
 * records its result in a shared Outcome.
 */
#include "fake_app.hpp"
#include "shell/commands.hpp"
#include "shell/menu.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvane::shell {
namespace {

using platform::MenuItem;
using platform::MenuRole;
using test::FakeApp;
using test::Outcome;

TEST(ApplicationMenu, HasSixSubmenusAndTheThreeOwnItems) {
  auto menu = application_menu();
  std::vector<std::string> titles;
  for (const auto& sub : menu) titles.push_back(sub.title);
  // The vector comparison checks order as well as names, so the application's own menu must come
  // first and Help last.
  EXPECT_EQ(titles, (std::vector<std::string>{"Korvane", "File", "Edit", "View", "Window", "Help"}));

  struct Own {
    std::string id, label, accelerator;
  };
  std::vector<Own> own;
  for (const auto& sub : menu) {
    for (const auto& item : sub.items) {
      // Items of any other kind are skipped, so the three entries below are the custom ones in
      // menu order across all submenus.
      if (item.kind == MenuItem::Kind::Custom) own.push_back({item.id, item.label, item.accelerator});
    }
  }
  // ASSERT rather than EXPECT, so a short list stops the test before own[2] is indexed out of
  // range.
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0].id, "check_updates");
  EXPECT_EQ(own[0].label, "Check for Updates\u2026");
  // An empty accelerator means this entry has no keyboard shortcut.
  EXPECT_EQ(own[0].accelerator, "");
  EXPECT_EQ(own[1].id, "add_channel");
  EXPECT_EQ(own[1].label, "Add Channel\u2026");
  EXPECT_EQ(own[1].accelerator, "CmdOrCtrl+N");
  EXPECT_EQ(own[2].id, "github");
  EXPECT_EQ(own[2].label, "Open Korvane on GitHub");
  // The first submenu starts with the About role and ends with the Quit role.
  EXPECT_EQ(menu[0].items.front().role, MenuRole::About);
  EXPECT_EQ(menu[0].items.back().role, MenuRole::Quit);
}

TEST(MenuHandler, AddChannelReachesThePageOnlyWithAMainWindow) {
  FakeApp app;
  on_menu_event(app, "add_channel");
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].first, "menu:add-channel");
  // The page receives a null payload; the event name alone carries the request.
  EXPECT_TRUE(app.emitted[0].second.is_null());

  // With no window left, the same id emits nothing, so the count stays at one.
  app.windows.clear();
  on_menu_event(app, "add_channel");
  EXPECT_EQ(app.emitted.size(), 1u);
}

TEST(MenuHandler, GithubOpensTheProjectPageAndOtherIdsDoNothing) {
  FakeApp app;
  on_menu_event(app, "github");
  ASSERT_EQ(app.opened.size(), 1u);
  // Only the scheme of the opened address is checked.
  EXPECT_TRUE(app.opened[0].starts_with("https://")) << app.opened[0];
  // These ids neither open an address nor emit an event.
  on_menu_event(app, "check_updates");
  on_menu_event(app, "unknown");
  EXPECT_EQ(app.opened.size(), 1u);
  EXPECT_TRUE(app.emitted.empty());
}

class ShellCommands : public ::testing::Test {
protected:
  // Registering in SetUp gives each test a fresh table.
  void SetUp() override { register_commands(table); }
  std::shared_ptr<Outcome> call(const std::string& name, const platform::Json& args) {
    auto outcome = std::make_shared<Outcome>();
    const auto* command = table.find(name);
    // A missing command records a failure but returns the untouched outcome instead of crashing.
    EXPECT_NE(command, nullptr) << name;
    if (command) {
      // An Immediate handler runs synchronously, so the outcome is already filled when call
      // returns.
      EXPECT_EQ(command->thread, platform::CommandThread::Immediate) << name;
      command->handler(app, args, platform::InvokeResolver(outcome));
    }
    return outcome;
  }
  platform::CommandTable table;
  FakeApp app;
};

TEST_F(ShellCommands, GetMediaDirFollowsTheAppDirRule) {
  setenv("KORVANE_APP_DIR", "/data/kv", 1);
  auto outcome = call("get_media_dir", platform::Json::object());
  // The variable is removed before the checks so later tests do not inherit it; the expected path
  // is that folder plus media.
  unsetenv("KORVANE_APP_DIR");
  EXPECT_EQ(outcome->kind, Outcome::Resolved);
  EXPECT_EQ(outcome->value, "/data/kv/media");
}

TEST_F(ShellCommands, OpenExternalResolvesNullWhateverTheUrl) {
  // A local program path and an empty text resolve to null as well; the command does not judge the
  // address.
  for (std::string url : {"https://t.me/durov/1", "/usr/bin/xterm", ""}) {
    auto outcome = call("open_external", {{"url", url}});
    EXPECT_EQ(outcome->kind, Outcome::Resolved) << url;
    EXPECT_TRUE(outcome->value.is_null()) << url;
  }
  // The open service itself applies the pattern; the command hands every text on.
  EXPECT_EQ(app.opened, (std::vector<std::string>{"https://t.me/durov/1", "/usr/bin/xterm", ""}));
}

TEST_F(ShellCommands, OpenExternalWithoutATextUrlIsRejected) {
  auto missing = call("open_external", platform::Json::object());
  EXPECT_EQ(missing->kind, Outcome::Rejected);
  // The rejection text names both the argument and the command.
  EXPECT_EQ(missing->error,
            "invalid args `url` for command `open_external`: command open_external missing "
            "required key url");
  // A number where text is expected is also refused, and neither refused call opens anything.
  auto number = call("open_external", {{"url", 5}});
  EXPECT_EQ(number->kind, Outcome::Rejected);
  EXPECT_TRUE(app.opened.empty());
}

}  // namespace
}  // namespace korvane::shell
