/*
 * Checks window grants in config::kGrants through is_granted, along with the exact texts of the
 * refusal helpers. Each listed operation is granted to the window main and refused to any other
 * label. Near-miss names, with a trailing space or an extra segment, are refused, so matching is
 * on the whole text.
 */
#include "shell/permissions.hpp"

#include "app/config.hpp"

#include <gtest/gtest.h>

namespace korvane::shell {
namespace {

TEST(Permissions, MainMayUseEventsDraggingAndMaximizeOnly) {
  for (std::string_view op : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                              "plugin:event|emit_to", "plugin:window|start_dragging",
                              "plugin:window|toggle_maximize"}) {
    EXPECT_TRUE(is_granted(config::kGrants, "main", op)) << op;
    EXPECT_FALSE(is_granted(config::kGrants, "other", op)) << op;
  }
  for (std::string_view op : {"plugin:window|set_size", "plugin:window|close", "plugin:shell|spawn",
                              "plugin:fs|read_file", "plugin:webview|create_webview_window",
                              "plugin:event|listen ", "plugin:window|start_dragging|x"}) {
    EXPECT_FALSE(is_granted(config::kGrants, "main", op)) << op;
  }
}

TEST(Permissions, RefusalTexts) {
  EXPECT_EQ(permission_error("main", "plugin:window|set_size"),
            "plugin:window|set_size not allowed on window \"main\"");
  EXPECT_EQ(unknown_command_error("delete_everything"), "command delete_everything not found");
  // Plugin operations count as built in, while an app command such as store_get does not.
  EXPECT_TRUE(is_builtin_operation("plugin:event|listen"));
  EXPECT_FALSE(is_builtin_operation("store_get"));
}

}  // namespace
}  // namespace korvane::shell
