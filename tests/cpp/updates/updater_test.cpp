/*
 * Runs Updater end to end against a local HTTPS update host that is started once for the suite.
 * SetUpTestSuite makes two key pairs, builds and packs a 1.5.3 tree, signs it in several ways and
 * writes one manifest per scenario into the host's root. Each test starts from a fresh 1.5.2 tree.
 * updater() points an Updater at a named manifest, trusting the host's CA, counting restarts and
 * collecting log lines. Checks run on a FakeApp, and the helpers settle it before reading events,
 * dialogs or opened addresses. The suite also covers HttpsClient's download limits and the
 * registered commands.
 */
#include "updates/updater.hpp"

#include "updates/install.hpp"

#include "support/fake_app.hpp"
#include "tests/cpp/updates/update_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace korvane::updates {
namespace {

using platform::Json;
using test::KeyPair;
using testing::FakeApp;
using test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The events a check sent, in order, once every task it started has ended;
// a run of progress events counts as one.
std::vector<std::string> event_names(FakeApp& app) {
  // Waits for every task the check started, so the event list is complete before it is read.
  app.settle();
  std::vector<std::string> names;
  for (const auto& e : app.events()) {
    // A progress event is dropped only when the previous kept name is also progress. For example,
    // checking, available, progress, progress, downloaded becomes checking, available, progress,
    // downloaded.
    if (names.empty() || e.name != "updater:progress" || names.back() != "updater:progress") names.push_back(e.name);
  }
  return names;
}

std::vector<std::pair<std::string, Json>> emitted(FakeApp& app) {
  app.settle();
  std::vector<std::pair<std::string, Json>> out;
  // Parses each payload back into Json so tests can compare structure rather than text.
  for (const auto& e : app.events()) out.emplace_back(e.name, Json::parse(e.payload_json));
  return out;
}

std::vector<platform::MessageBoxOptions> boxes(FakeApp& app) {
  app.settle();
  return app.fake_dialogs().boxes();
}

// The signed archive's file name at the host root; the chunked/, tampered/, truncated/ and other
// variants reuse it behind a path prefix.
constexpr const char* kArchive = "Korvane-1.5.3-linux-x86_64.tar.gz";

// One update host for the suite, serving the manifests of every scenario.
class UpdaterFlow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Held through a raw pointer so one set of keys, one archive and one host serve every test;
    // TearDownTestSuite deletes it.
    shared = new Shared;
    auto& s = *shared;
    s.release = KeyPair::make(s.dir / "keys/release");
    s.other = KeyPair::make(s.dir / "keys/other");
    fs::path source = s.dir / "source";
    test::make_tree(source, "1.5.3");
    // sodium_init must succeed before randombytes_buf is used.
    ASSERT_GE(sodium_init(), 0);
    // Random bytes barely compress, so the archive stays large enough for the download to arrive
    // in several progress events (checked below with chunks > 1).
    std::string payload(300000, '\0');  // incompressible: the archive arrives in many chunks
    randombytes_buf(payload.data(), payload.size());
    test::write_file(source / "sidecar-runtime/payload.bin", payload);
    fs::path archive = s.root / kArchive;
    test::pack(source, archive, "Korvane-1.5.3-linux-x86_64");
    // Recorded so tests can compare it with the sum of progress chunks and with the announced
    // total.
    s.archive_size = fs::file_size(archive);
    // The same archive gets three signatures: prehashed and legacy with the release key, and
    // prehashed with the other key.
    std::string good = s.release.sign(archive);
    std::string legacy = s.release.sign(archive, /*legacy=*/true);
    std::string foreign = s.other.sign(archive);
    // The same name with one byte changed, signed as the original.
    std::string tampered = test::read_file(archive);
    tampered[tampered.size() / 2] ^= 0x20;
    test::write_file(s.root / "tampered" / kArchive, tampered);

    s.host = std::make_unique<test::UpdateHost>(s.root, s.dir / "host");
    ASSERT_TRUE(s.host->ready()) << "the update host did not start";
    // Writes a manifest with the given version, a url on the host, and the signature file's text
    // in Base64, which is the form parse_manifest reads.
    auto manifest = [&](const std::string& name, const std::string& version, const std::string& path,
                        const std::string& signature) {
      Json doc = {{"version", version},
                  {"notes", "Test release"},
                  {"pub_date", "2026-12-01T10:00:00Z"},
                  {"platforms",
                   {{"linux-x86_64", {{"url", s.host->url(path)}, {"signature", test::base64(signature)}}}}}};
      test::write_file(s.root / name, doc.dump());
    };
    // same.json announces 1.5.2, which equals current_version, so a check finds no update.
    manifest("same.json", "1.5.2", kArchive, good);
    manifest("newer.json", "1.5.3", kArchive, good);
    manifest("legacy.json", "1.5.3", kArchive, legacy);
    manifest("chunked.json", "1.5.3", std::string("chunked/") + kArchive, good);
    // Each path prefix picks how the host answers, as the tests using it expect: status/404/ with
    // a 404, chunked/ with no announced length, truncated/ with a broken transfer.
    manifest("missing.json", "1.5.3", std::string("status/404/") + kArchive, good);
    manifest("foreign.json", "1.5.3", kArchive, foreign);
    manifest("tampered.json", "1.5.3", std::string("tampered/") + kArchive, good);
    manifest("truncated.json", "1.5.3", std::string("truncated/") + kArchive, good);
    manifest("plain-http.json", "1.5.3", kArchive, good);
    // 2 GB where the manifest announces 1 MiB.
    manifest("oversized.json", "1.5.3", "flood/2147483648", good);
    Json oversized = Json::parse(test::read_file(s.root / "oversized.json"));
    // The size is added after the manifest is written, so the Updater caps the download at 1048576
    // bytes while the host sends 2 GB.
    oversized["platforms"]["linux-x86_64"]["size"] = 1048576;
    test::write_file(s.root / "oversized.json", oversized.dump());
    // The same, but with a plain http:// download address.
    std::string text = test::read_file(s.root / "plain-http.json");
    text.replace(text.find("https://"), 8, "http://");
    test::write_file(s.root / "plain-http.json", text);
  }
  static void TearDownTestSuite() {
    // Destroying Shared also destroys the host, whose destructor closes its input and waits for
    // its process to exit.
    delete shared;
    shared = nullptr;
  }

  void SetUp() override {
    // If suite setup failed, every test stops here instead of failing later with confusing errors.
    ASSERT_TRUE(shared && shared->host && shared->host->ready());
    // Each test gets its own TempDir, and the tree starts at 1.5.2 in archive form.
    test::make_tree(tree, "1.5.2");
  }

  std::shared_ptr<Updater> updater(const std::string& manifest, std::string key = {}) {
    UpdaterSettings settings;
    settings.current_version = "1.5.2";
    // A bare manifest name is resolved against the host; a full address is used unchanged, as the
    // unreachable-host and init-error tests need.
    settings.endpoint = manifest.find("://") == std::string::npos ? shared->host->url(manifest) : manifest;
    // An empty key means the release key's compiled-in line; a non-empty one replaces it.
    settings.public_key = key.empty() ? shared->release.line : key;
    settings.extra_ca_file = shared->host->ca_file();
    settings.install_dir = tree;
    return std::make_shared<Updater>(
        settings, [this] { ++restarts; },
        [this](std::string_view line) {
          // The log is locked because the callback may run on a task thread while the test reads
          // log afterwards.
          std::lock_guard lock(log_mutex);
          log.emplace_back(line);
        });
  }

  std::string installed() {
    auto marker = read_tree_marker(tree);
    // Returns the marker's version or its error text, so a broken tree shows up in the failing
    // expectation.
    return marker.ok() ? marker.value().version : marker.error();
  }
  Json payload_of(const std::string& event) {
    for (const auto& [name, payload] : emitted(app))
      if (name == event) return payload;
    // A null Json means the event was never sent; it compares unequal to any payload that was
    // expected.
    return nullptr;
  }

  struct Shared {
    TempDir dir;
    fs::path root = dir / "www";
    KeyPair release, other;
    std::uintmax_t archive_size = 0;
    std::unique_ptr<test::UpdateHost> host;
  };
  static inline Shared* shared = nullptr;

  TempDir local;
  fs::path tree = local / "lib/korvane";
  std::mutex log_mutex;
  std::vector<std::string> log;
  std::atomic<int> restarts{0};
  // Members are destroyed in reverse order, so app goes first and its threads stop before log,
  // restarts and tree go.
  FakeApp app;  // last: its threads stop before the rest goes
};

TEST_F(UpdaterFlow, AnEqualVersionIsNoUpdate) {
  // Uses a fresh FakeApp and an empty log for each mode, so manual and silent checks are judged
  // separately.
  for (bool manual : {true, false}) {
    FakeApp run;
    log.clear();
    updater("same.json")->check(run, manual);
    EXPECT_EQ(event_names(run), (std::vector<std::string>{"updater:checking", "updater:none"}));
    EXPECT_EQ(emitted(run)[0].second, Json::object());
    EXPECT_EQ(emitted(run)[1].second, Json::object());
    EXPECT_EQ(log, (std::vector<std::string>{std::string("check start (current 1.5.2, manual ") +
                                                 (manual ? "true" : "false") + ")",
                                             "up to date"}));
    // Only a manual check tells the user they are up to date; the box has no buttons.
    if (manual) {
      ASSERT_EQ(boxes(run).size(), 1u);
      EXPECT_EQ(boxes(run)[0].title, "Korvane");
      EXPECT_EQ(boxes(run)[0].message, "You're on the latest version (1.5.2).");
      EXPECT_TRUE(boxes(run)[0].buttons.empty());
    } else {
      EXPECT_TRUE(boxes(run).empty());
    }
  }
  EXPECT_EQ(installed(), "1.5.2");
}

TEST_F(UpdaterFlow, ANewerVersionIsDownloadedVerifiedInstalledAndRestartedOnRequest) {
  struct Case {
    std::string manifest;
    bool total_announced;
  } cases[] = {{"newer.json", true}, {"chunked.json", false}, {"legacy.json", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    test::make_tree(tree, "1.5.2");
    // Clears the last round's backup, so the check at the end sees the backup this check made.
    fs::remove_all(local / "lib/korvane.previous");
    FakeApp run;
    // Answer 0 picks the first button, "Restart", which must call the restart callback once.
    run.fake_dialogs().answer_boxes_with(0);  // "Restart"
    log.clear();
    restarts = 0;
    updater(c.manifest)->check(run, true);

    EXPECT_EQ(event_names(run), (std::vector<std::string>{"updater:checking", "updater:available",
                                                           "updater:progress", "updater:downloaded"}));
    std::uint64_t received = 0;
    std::size_t chunks = 0;
    for (const auto& [name, payload] : emitted(run)) {
      if (name == "updater:available" || name == "updater:downloaded") {
        EXPECT_EQ(payload, Json({{"version", "1.5.3"}}));
      }
      if (name != "updater:progress") continue;
      ++chunks;
      // "downloaded" is the size of one chunk, not a running total, so the sum across events must
      // equal archive_size.
      received += payload.at("downloaded").get<std::uint64_t>();
      EXPECT_EQ(payload.at("total"), c.total_announced ? Json(shared->archive_size) : Json(nullptr));
    }
    EXPECT_EQ(received, shared->archive_size) << "each progress event counts its own chunk";
    EXPECT_GT(chunks, 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"check start (current 1.5.2, manual true)",
                                             "update available: 1.5.3", "installed 1.5.3"}));
    ASSERT_EQ(boxes(run).size(), 1u);
    EXPECT_EQ(boxes(run)[0].message, "Korvane 1.5.3 installed. Restart now?");
    EXPECT_EQ(boxes(run)[0].buttons, (std::vector<std::string>{"Restart", "Later"}));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(installed(), "1.5.3");
    // The replaced tree is kept beside the new one as korvane.previous.
    EXPECT_EQ(read_tree_marker(local / "lib/korvane.previous").value().version, "1.5.2");
  }
}

TEST_F(UpdaterFlow, ASilentCheckInstallsWithoutAsking) {
  // A silent check installs but shows no dialog and does not restart.
  updater("newer.json")->check(app, false);
  EXPECT_EQ(event_names(app).back(), "updater:downloaded");
  EXPECT_TRUE(boxes(app).empty());
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(installed(), "1.5.3");
}

TEST_F(UpdaterFlow, AFailedDownloadOffersTheManualDownload) {
  // Answer 0 picks "Download", which opens the manual download address.
  app.fake_dialogs().answer_boxes_with(0);  // "Download"
  updater("missing.json")->check(app, true);
  EXPECT_EQ(event_names(app),
            (std::vector<std::string>{"updater:checking", "updater:available", "updater:error"}));
  EXPECT_EQ(payload_of("updater:error"), Json({{"message", "Download request failed with status: 404"}}));
  EXPECT_EQ(log.back(), "install error: Download request failed with status: 404");
  ASSERT_EQ(boxes(app).size(), 1u);
  EXPECT_EQ(boxes(app)[0].message,
            "Korvane 1.5.3 is available, but the in-place update failed:\n"
            "Download request failed with status: 404\n\n"
            "Open the download page to install it manually?");
  EXPECT_EQ(boxes(app)[0].buttons, (std::vector<std::string>{"Download", "Cancel"}));
  // The form this installation came from: the user-local archive.
  EXPECT_EQ(app.opened(), (std::vector<std::string>{shared->host->url(kArchive)}));
  EXPECT_EQ(installed(), "1.5.2");

  // Answer 1 picks "Cancel": the box is still shown, but nothing is opened.
  FakeApp cancelled;  // "Cancel" opens nothing
  cancelled.fake_dialogs().answer_boxes_with(1);
  updater("missing.json")->check(cancelled, true);
  EXPECT_EQ(boxes(cancelled).size(), 1u);
  EXPECT_TRUE(cancelled.opened().empty());
}

// A download larger than announced, or too slow to finish, is ended early and
// leaves nothing behind.
TEST_F(UpdaterFlow, DownloadsStopAtTheirSizeAndBelowTheMinimumRate) {
  // 1 << 20 is 1048576 bytes, the cap that appears in the expected error text.
  constexpr std::uint64_t kCap = 1 << 20;
  struct Case {
    const char* label;
    std::string path;
    std::optional<std::string> error;  // nullopt: the text of a too-slow transfer
    std::chrono::seconds within;
  } cases[] = {
      {"2 GB sent chunked", "flood/2147483648", "the download is larger than 1048576 bytes", 20s},
      {"2 GB announced", "flood-announced/2147483648", "the download is larger than 1048576 bytes", 20s},
      {"a byte every 0.9 s", std::string("drip/") + kArchive, std::nullopt, 20s},
  };
  // Besides the host's CA, the options take 1024 and 2 s. With them, a transfer of one byte every
  // 0.9 s must fail as too slow within 20 s.
  HttpsOptions options{shared->host->ca_file(), 1024, 2s};
  HttpsClient client(options);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path to = local / "download.part";
    std::uint64_t received = 0;
    const auto began = std::chrono::steady_clock::now();
    // The total is ignored here; received adds up each chunk so the test can check the cap was
    // never passed.
    auto failed = client.download(shared->host->url(c.path), to,
                                  [&](std::size_t chunk, std::optional<std::uint64_t>) { received += chunk; }, kCap);
    ASSERT_FALSE(failed.ok());
    if (c.error) EXPECT_EQ(failed.error(), *c.error);
    else EXPECT_NE(failed.error().find("too slow"), std::string::npos) << failed.error();
    EXPECT_LE(received, kCap);
    EXPECT_LT(std::chrono::steady_clock::now() - began, c.within);
    // A failed download must delete its partial file.
    EXPECT_FALSE(fs::exists(to)) << "what was written is removed";
  }
}

TEST_F(UpdaterFlow, TheManifestSizeCapsTheUpdateDownload) {
  updater("oversized.json")->check(app, false);
  EXPECT_EQ(payload_of("updater:error"), Json({{"message", "the download is larger than 1048576 bytes"}}));
  std::uint64_t received = 0;
  for (const auto& [name, payload] : emitted(app))
    if (name == "updater:progress") received += payload.at("downloaded").get<std::uint64_t>();
  // 1u << 20 matches the size that oversized.json states.
  EXPECT_LE(received, 1u << 20);
  EXPECT_EQ(installed(), "1.5.2");
}

TEST_F(UpdaterFlow, TheManualDownloadIsTheDebianPackageForAnyOtherInstallation) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  } cases[] = {
      {"a Debian package's tree", [&] { test::make_tree(tree, "1.5.2", "deb"); }},
      {"a tree without a marker (a build)", [&] { fs::remove(tree / kTreeMarker); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A tree in deb form, or one without a marker, gets the korvane_1.5.3_amd64.deb address on the
    // same host instead of the archive.
    c.prepare();
    FakeApp run;
    run.fake_dialogs().answer_boxes_with(0);  // "Download"
    updater("newer.json")->check(run, true);
    ASSERT_EQ(boxes(run).size(), 1u);
    EXPECT_TRUE(boxes(run)[0].message.ends_with("Open the download page to install it manually?"));
    EXPECT_EQ(run.opened(), (std::vector<std::string>{shared->host->url("korvane_1.5.3_amd64.deb")}));
  }
}

TEST_F(UpdaterFlow, NothingUnverifiedIsEverInstalled) {
  struct Case {
    std::string manifest;
    std::string error;  // the message begins with this
  } cases[] = {
      {"foreign.json", "the signature was made with another key"},
      {"tampered.json", "the signature does not match the downloaded file"},
      {"truncated.json", "error sending request for url (" + shared->host->url("truncated/")},
      {"plain-http.json", "error sending request for url (http://"},
  };
  for (const auto& c : cases) {
    FakeApp run;
    log.clear();
    updater(c.manifest)->check(run, false);
    EXPECT_EQ(event_names(run).back(), "updater:error") << c.manifest;
    std::string message = emitted(run).back().second.at("message");
    // rfind(prefix, 0) == 0 checks that the message starts with the expected text.
    EXPECT_EQ(message.rfind(c.error, 0), 0u) << c.manifest << ": " << message;
    EXPECT_EQ(log.back(), "install error: " + message);
    EXPECT_TRUE(boxes(run).empty());
    EXPECT_EQ(installed(), "1.5.2") << c.manifest;
    // No korvane.previous shows the installed tree was never moved aside.
    EXPECT_FALSE(fs::exists(local / "lib/korvane.previous")) << c.manifest;
  }
  EXPECT_EQ(restarts, 0);
}

TEST_F(UpdaterFlow, AnUnreachableHostIsAnErrorWithADialogOnlyWhenManual) {
  // A port nothing listens on: bind one, learn its number, close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address's port is 0, so bind takes a free port; getsockname then reads which one, and
  // after close nothing listens there.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  std::string endpoint = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json";

  updater(endpoint)->check(app, false);
  EXPECT_EQ(event_names(app), (std::vector<std::string>{"updater:checking", "updater:error"}));
  std::string message = payload_of("updater:error").at("message");
  EXPECT_EQ(message.rfind("error sending request for url (" + endpoint + "): ", 0), 0u) << message;
  // A failure while fetching the manifest is logged as a check error, not an install error.
  EXPECT_EQ(log.back(), "check error: " + message);
  EXPECT_TRUE(boxes(app).empty());

  FakeApp manual;
  updater(endpoint)->check(manual, true);
  ASSERT_EQ(boxes(manual).size(), 1u);
  EXPECT_EQ(boxes(manual)[0].message, "Couldn't check for updates:\n" + message);
}

TEST_F(UpdaterFlow, AnUnusableSetUpStopsBeforeAnyRequest) {
  struct Case {
    std::string endpoint, key, error;
  } cases[] = {
      {"same.json", "bm90IGEga2V5", "invalid public key: expected a comment line and a key line"},
      {"http://127.0.0.1:9/latest.json", "",
       "the update endpoint must be an https:// address: http://127.0.0.1:9/latest.json"},
  };
  for (const auto& c : cases) {
    FakeApp run;
    log.clear();
    updater(c.endpoint, c.key)->check(run, true);
    EXPECT_EQ(event_names(run), (std::vector<std::string>{"updater:checking", "updater:error"}));
    EXPECT_EQ(emitted(run).back().second, Json({{"message", c.error}}));
    EXPECT_EQ(log.back(), "updater init error: " + c.error);
    ASSERT_EQ(boxes(run).size(), 1u);
    EXPECT_EQ(boxes(run)[0].message, "Couldn't start the updater:\n" + c.error);
  }
}

TEST_F(UpdaterFlow, TwoChecksAtOnceEachReportAndOneInstalls) {
  auto both = updater("newer.json");
  // Two checks on one Updater run at the same time. Both report downloaded, but korvane.previous
  // holding 1.5.2 shows the tree was swapped only once.
  both->start_check(app, false);
  both->start_check(app, false);
  app.settle();
  auto names = event_names(app);
  EXPECT_EQ(std::count(names.begin(), names.end(), "updater:checking"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "updater:downloaded"), 2);
  EXPECT_EQ(installed(), "1.5.3");
  EXPECT_EQ(read_tree_marker(local / "lib/korvane.previous").value().version, "1.5.2");
}

TEST_F(UpdaterFlow, TheThreeCommands) {
  platform::CommandTable table;
  // Registers the commands around an updater whose manifest has no newer version.
  register_commands(table, updater("same.json"));
  // The three commands answer on the calling thread, or never. The sinks are
  // kept, so a call left unanswered stays pending rather than broken.
  std::vector<std::shared_ptr<testing::RecordingSink>> sinks;
  auto call = [&](const char* name) {
    // Each sink is kept in sinks, so a call that is never answered stays pending rather than
    // broken.
    auto sink = sinks.emplace_back(std::make_shared<testing::RecordingSink>());
    auto answer = sink->future();
    const auto* command = table.find(name);
    EXPECT_TRUE(command) << name;
    if (command) {
      EXPECT_EQ(command->thread, platform::CommandThread::Immediate) << name;
      // The handler is called directly with empty arguments and a resolver that writes to the
      // sink.
      command->handler(app, Json::object(), platform::InvokeResolver(sink));
    }
    return answer;
  };
  auto answered = [](std::future<testing::Reply>& answer) {
    // A zero wait only polls: it reports whether the reply exists yet, without blocking.
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  auto version = call("updater_current_version");
  ASSERT_TRUE(answered(version));
  EXPECT_EQ(version.get(), testing::value_reply("1.5.2"));

  // updater_check replies null at once; the check itself runs as a manual check once the app
  // settles.
  auto check = call("updater_check");  // answers before the check has run
  ASSERT_TRUE(answered(check));
  EXPECT_EQ(check.get(), testing::value_reply(nullptr));
  app.settle();
  EXPECT_EQ(event_names(app), (std::vector<std::string>{"updater:checking", "updater:none"}));
  EXPECT_EQ(boxes(app).size(), 1u) << "updater_check is a manual check";

  // updater_install calls the restart callback once and does not answer.
  auto install = call("updater_install");
  EXPECT_FALSE(answered(install)) << "never answers";
  EXPECT_EQ(restarts, 1);
}

}  // namespace
}  // namespace korvane::updates
