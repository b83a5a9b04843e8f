/*
 * Table-driven tests of three shell parsers. parse_page_call reads a page's {cmd, args} JSON,
 * is_own_document decides whether a URI lies at or below the start document's origin, and
 * parse_accelerator reads keyboard shortcuts. Each result is checked through ok(), value() and
 * error().
 */
#include "shell/platform/accelerator.hpp"
#include "shell/platform/own_document.hpp"
#include "shell/platform/page_call.hpp"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

// Missing args become an empty object and unknown fields are ignored. cmd is taken as it is, ':'
// and '|' included.
TEST(PageCall, ReadsCommandAndArguments) {
  struct Case {
    std::string_view text;
    std::string cmd;
    Json args;
  } cases[] = {
      {R"({"cmd":"store_get","args":{"key":"k"}})", "store_get", {{"key", "k"}}},
      {R"({"cmd":"get_media_dir"})", "get_media_dir", Json::object()},
      {R"({"args":{},"cmd":"plugin:event|listen","extra":1})", "plugin:event|listen", Json::object()},
  };
  for (const auto& c : cases) {
    auto call = parse_page_call(c.text);
    ASSERT_TRUE(call.ok()) << c.text << ": " << call.error();
    EXPECT_EQ(call.value().cmd, c.cmd);
    EXPECT_EQ(call.value().args, c.args);
  }
}

// Any malformed call gives one generic text. Only once cmd is read does the args error name the
// command, and a null args is refused although a missing one is accepted.
TEST(PageCall, RefusesWhatIsNoCall) {
  struct Case {
    std::string_view text, error;
  } cases[] = {
      {"", "invalid call: expected {cmd, args}"},
      {"{not json", "invalid call: expected {cmd, args}"},
      {R"(["store_get"])", "invalid call: expected {cmd, args}"},
      {R"({"args":{}})", "invalid call: expected {cmd, args}"},
      {R"({"cmd":5})", "invalid call: expected {cmd, args}"},
      {R"({"cmd":"store_get","args":[1]})", "invalid args for command store_get: expected an object"},
      {R"({"cmd":"store_get","args":null})", "invalid args for command store_get: expected an object"},
  };
  for (const auto& c : cases) {
    auto call = parse_page_call(c.text);
    ASSERT_FALSE(call.ok()) << c.text;
    EXPECT_EQ(call.error(), c.error) << c.text;
  }
}

// Scheme, host and port must equal the start's. A missing final slash, a path, a query or a
// fragment are accepted, while a longer host or an added port is refused. A start that is not an
// origin makes nothing own, even an identical URI.
TEST(OwnDocument, IsTheStartOriginAndWhatLiesBelowIt) {
  struct Case {
    std::string_view uri, start;
    bool own;
  } cases[] = {
      {"korvane://localhost/", "korvane://localhost/", true},
      {"korvane://localhost", "korvane://localhost/", true},
      {"korvane://localhost/index.html?x#y", "korvane://localhost/", true},
      {"korvane://localhost.evil/", "korvane://localhost/", false},
      {"korvane://localhost:8080/", "korvane://localhost/", false},
      {"korvane://localhostx", "korvane://localhost/", false},
      {"https://localhost/", "korvane://localhost/", false},
      {"about:blank", "korvane://localhost/", false},
      {"", "korvane://localhost/", false},
      {"korvane://localhost/", "no origin", false},
      {"://x/", "://x/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_own_document(c.uri, c.start), c.own) << c.uri << " from " << c.start;
}

// All four spellings of the primary modifier set primary. A single letter key comes back
// lowercased, named keys keep their case, and in "Control++" the second '+' is the key.
TEST(Accelerator, ReadsModifiersAndKey) {
  struct Case {
    std::string_view text;
    bool primary, shift, alt;
    std::string key;
  } cases[] = {
      {"CmdOrCtrl+N", true, false, false, "n"},
      {"CommandOrControl+Shift+Z", true, true, false, "z"},
      {"Ctrl+Alt+Delete", true, false, true, "Delete"},
      {"Control++", true, false, false, "+"},
      {"F11", false, false, false, "F11"},
      {"Shift+a", false, true, false, "a"},
  };
  for (const auto& c : cases) {
    auto a = parse_accelerator(c.text);
    ASSERT_TRUE(a.ok()) << c.text << ": " << a.error();
    EXPECT_EQ(a.value().primary, c.primary) << c.text;
    EXPECT_EQ(a.value().shift, c.shift) << c.text;
    EXPECT_EQ(a.value().alt, c.alt) << c.text;
    EXPECT_EQ(a.value().key, c.key) << c.text;
  }
  // A misspelt modifier would otherwise bind the bare key and steal typing.
  for (std::string_view bad : {"Super+N", "Ctl+N", "", "CmdOrCtrl+"}) {
    auto a = parse_accelerator(bad);
    ASSERT_FALSE(a.ok()) << bad;
    // The error quotes the whole input text as given.
    EXPECT_EQ(a.error(), "cannot parse the accelerator \"" + std::string(bad) + "\"");
  }
}

}  // namespace
}  // namespace korvane::platform
