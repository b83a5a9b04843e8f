/*
 * Tests the export_csv command end to end against a FakeApp whose save-dialog answers are
 * scripted. Each test sets how the fake dialog replies, invokes the command, awaits the page's
 * reply, and then checks the file on disk and the dialog requests the fake recorded. The cases
 * cover writing exact bytes, the filter and proposed name chosen from format, and a dialog that
 * runs on the main thread without blocking it. They also cover file errors returned as status
 * values, paths that are not valid UTF-8, and argument checks.
 */
#include "engine_fixture.hpp"
#include "services/export_csv.hpp"
#include "services/services.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace korvane::testing {
namespace {

using namespace std::chrono_literals;
using SaveDone = std::function<void(std::optional<fs::path>)>;

class ExportCsv : public ::testing::Test {
protected:
  // Registers all service commands into the fixture's own table, through which run invokes
  // export_csv.
  ExportCsv() { services::register_commands(table_); }

  /// Answers every save dialog with `choice` (nothing = cancel).
  void choose(std::optional<fs::path> choice) {
    // The choice is copied into the lambda, so it stays valid for every later dialog; done is
    // called at once, as if the user answered immediately.
    app_.fake_dialogs().answer_saves_with(
        [choice](const platform::SaveDialogOptions&, SaveDone done) { done(choice); });
  }
  Reply run(Json args) {
    auto f = invoke(app_, table_, "export_csv", std::move(args));
    return await(f);
  }
  // Finds the main thread's id by running a task there and blocking until it reports back.
  std::thread::id main_thread() {
    std::promise<std::thread::id> id;
    app_.run_on_main([&] { id.set_value(std::this_thread::get_id()); });
    return id.get_future().get();
  }

  FakeApp app_;
  platform::CommandTable table_;
  TempDir dir_;
};

TEST_F(ExportCsv, WritesExactlyTheGivenBytes) {
  const fs::path file = dir_.path() / "out.csv";
  struct Case {
    std::string name;
    std::string before;  // file contents before the export ("" = no file)
    std::string content;
  };
  // The second case writes a shorter export over 5000 bytes, so any leftover tail would show. The
  // third writes nothing over old contents. The last must keep its quoting, Cyrillic text and \r\n
  // exactly as given.
  const Case cases[] = {
      {"new file", "", "date,views\n2024-01-01,5"},
      {"shorter export over a longer file", std::string(5000, 'z'), "a,b\n1,2\n"},
      {"empty content", "old contents", ""},
      {"Cyrillic text and line endings left alone", "",
       "\"Привет, мир\",\"Пост с \"\"кавычками\"\"\"\r\nвторая строка\n"},
  };
  choose(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (!c.before.empty()) write_file(file, c.before);
    EXPECT_EQ(run({{"content", c.content}}), value_reply({{"status", "saved"}, {"path", file.string()}}));
    EXPECT_EQ(read_file(file), c.content);
  }
}

TEST_F(ExportCsv, OffersTheProposedNameAndOneCsvFilterOnTheMainThread) {
  std::vector<std::thread::id> dialog_threads;
  app_.fake_dialogs().answer_saves_with([&](const platform::SaveDialogOptions&, SaveDone done) {
    dialog_threads.push_back(std::this_thread::get_id());
    done(std::nullopt);
  });
  const Json cancelled = {{"status", "cancelled"}};
  // A cancelled dialog gives a value reply with status cancelled, not an error. A missing or null
  // suggestedName falls back to korvane-export.csv.
  EXPECT_EQ(run({{"content", "x"}, {"suggestedName", "Durov — 30d — 2024-05-01.csv"}}), value_reply(cancelled));
  EXPECT_EQ(run({{"content", "x"}}), value_reply(cancelled));
  EXPECT_EQ(run({{"content", "x"}, {"suggestedName", nullptr}}), value_reply(cancelled));

  auto saves = app_.fake_dialogs().saves();
  ASSERT_EQ(saves.size(), 3u);
  EXPECT_EQ(saves[0].suggested_name, "Durov — 30d — 2024-05-01.csv");
  EXPECT_EQ(saves[1].suggested_name, "korvane-export.csv");
  EXPECT_EQ(saves[2].suggested_name, "korvane-export.csv");
  for (const auto& s : saves) {
    EXPECT_EQ(s.title, "");
    ASSERT_EQ(s.filters.size(), 1u);
    EXPECT_EQ(s.filters[0].name, "CSV");
    EXPECT_EQ(s.filters[0].extensions, std::vector<std::string>{"csv"});
  }
  // Every dialog request must have run on the main thread, even though the command was invoked
  // from the test thread.
  const auto main = main_thread();
  for (const auto& id : dialog_threads) EXPECT_EQ(id, main);
}

TEST_F(ExportCsv, TheFormatPicksTheFilterAndTheProposedName) {
  choose(std::nullopt);
  struct Case {
    Json args;
    std::string filter;
    std::string extension;
    std::string name;
  };
  // A null format behaves like csv. gexf and jsonl each bring their own filter name and default
  // file name, and a given suggestedName takes the place of the default.
  const Case cases[] = {
      {{{"content", "x"}, {"format", "csv"}}, "CSV", "csv", "korvane-export.csv"},
      {{{"content", "x"}, {"format", nullptr}}, "CSV", "csv", "korvane-export.csv"},
      {{{"content", "<gexf/>"}, {"format", "gexf"}}, "GEXF graph", "gexf", "korvane-network.gexf"},
      {{{"content", "{}"}, {"format", "jsonl"}, {"suggestedName", "durov.jsonl"}}, "JSON Lines", "jsonl", "durov.jsonl"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args), value_reply({{"status", "cancelled"}})) << c.args;
  auto saves = app_.fake_dialogs().saves();
  ASSERT_EQ(saves.size(), std::size(cases));
  for (std::size_t i = 0; i < saves.size(); ++i) {
    SCOPED_TRACE(cases[i].args.dump());
    ASSERT_EQ(saves[i].filters.size(), 1u);
    EXPECT_EQ(saves[i].filters[0].name, cases[i].filter);
    EXPECT_EQ(saves[i].filters[0].extensions, std::vector<std::string>{cases[i].extension});
    EXPECT_EQ(saves[i].suggested_name, cases[i].name);
  }
}

TEST_F(ExportCsv, TheMainThreadKeepsRunningWhileTheDialogIsOpen) {
  // The fake keeps the completion instead of calling it, so the dialog stays open until the test
  // answers it.
  std::promise<SaveDone> opened;
  app_.fake_dialogs().answer_saves_with(
      [&](const platform::SaveDialogOptions&, SaveDone done) { opened.set_value(std::move(done)); });
  auto call = invoke(app_, table_, "export_csv", {{"content", "later"}});
  auto done_future = opened.get_future();
  ASSERT_EQ(done_future.wait_for(10s), std::future_status::ready);
  SaveDone done = done_future.get();

  // Other main-thread work runs while the dialog is up and the call waits.
  std::promise<void> ran;
  app_.run_on_main([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  // Other main-thread work runs while the reply is still pending, which shows that waiting on the
  // dialog does not hold the main thread.
  EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);

  const fs::path file = dir_.path() / "later.csv";
  // The answer is delivered on the main thread; the command then writes the file and reports its
  // path.
  app_.run_on_main([done, file] { done(file); });
  EXPECT_EQ(await(call), value_reply({{"status", "saved"}, {"path", file.string()}}));
  EXPECT_EQ(read_file(file), "later");
}

TEST_F(ExportCsv, FileErrorsAreResultsNotRejections) {
  fs::path read_only;
  if (::geteuid() == 0) {
    // Permissions do not stop root; this file system refuses new files to anyone.
    read_only = "/sys";
  } else {
    read_only = dir_.path() / "locked";
    fs::create_directories(read_only);
    // The owner may list and enter the folder but not write to it, so creating export.csv inside
    // fails with Permission denied.
    fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
  }
  struct Case {
    fs::path path;
    std::string message;
  };
  // Each failure comes back as status error carrying the system's message: a folder that cannot be
  // written, a missing parent folder, and a path that is itself a folder.
  const Case cases[] = {
      {read_only / "export.csv", "Permission denied"},
      {dir_.path() / "gone" / "export.csv", "No such file or directory"},
      {dir_.path(), "Is a directory"},
  };
  for (const auto& c : cases) {
    choose(c.path);
    EXPECT_EQ(run({{"content", "a,b\n"}}), value_reply({{"status", "error"}, {"message", c.message}})) << c.path;
  }
}

TEST_F(ExportCsv, ReportsAPathThatIsNotUnicodeWithReplacementCharacters) {
  // The name holds a byte that is not valid UTF-8. The file is created under the raw name, while
  // the reported path shows the replacement character in its place.
  const fs::path file = dir_.path() / "bad\xff" "name.csv";
  choose(file);
  EXPECT_EQ(run({{"content", "x"}}),
            value_reply({{"status", "saved"}, {"path", dir_.path().string() + "/bad\uFFFDname.csv"}}));
  EXPECT_EQ(read_file(file), "x");
}

TEST_F(ExportCsv, ADialogThatNeverAnswersRejectsWithChannelClosed) {
  // The completion is dropped without ever being called, and the pending call rejects with
  // "channel closed" instead of waiting for ever.
  app_.fake_dialogs().answer_saves_with([](const platform::SaveDialogOptions&, SaveDone) {});
  EXPECT_EQ(run({{"content", "x"}}), error_reply("channel closed"));
}

TEST_F(ExportCsv, BadArgumentsAreRejectedWithoutADialog) {
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "invalid args `content` for command `export_csv`: command export_csv missing required key content"},
      {{{"content", nullptr}}, "invalid args `content` for command `export_csv`: invalid type: null, expected a string"},
      {{{"content", {{"rows", 1}}}}, "invalid args `content` for command `export_csv`: invalid type: map, expected a string"},
      {{{"content", "x"}, {"suggestedName", 3}},
       "invalid args `suggestedName` for command `export_csv`: invalid type: integer `3`, expected a string"},
      {{{"content", "x"}, {"format", "xml"}},
       "invalid args `format` for command `export_csv`: unknown variant `xml`, expected one of `csv`, `gexf`, `jsonl`"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(run(args), error_reply(error)) << args;
  // No save dialog was requested, so the arguments are checked before any dialog opens.
  EXPECT_TRUE(app_.fake_dialogs().saves().empty());
}

}  // namespace
}  // namespace korvane::testing
