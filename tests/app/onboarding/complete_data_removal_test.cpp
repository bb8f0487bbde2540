/*
 * Checks the removal of all app data at three levels: the validation of the script's JSON report,
 * the controller's phases with a scripted runner, and the shipped shell script run in a temporary
 * home. A purge needs an earlier successful preview. It then goes through the quiesce and prepare
 * callbacks and the script, and ends the app only when the report confirms that everything went.
 * Once a purge has begun the controller stays locked, and the way on is to retry or quit. The
 * script tests change the process environment and restore it afterwards.
 */
#include "app/onboarding/complete_data_removal_controller.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <deque>
#include <fstream>

#include "app/shell/complete_data_removal_wiring.h"
#include "app/services/app_services.h"
#include "app/ui/main_bundle_info.h"
#include "core/ai/secret_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"
#include "tests/import/capture/bridge_host_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

namespace fs = std::filesystem;
using Controller = CompleteDataRemovalController;
using Payload = CompleteDataRemovalScriptPayload;

// Answers each run with the next scripted output (or error) and records the arguments.
class ScriptedRunner : public CompleteDataRemovalCommandRunning {
 public:
  // An output is returned as the script's result; a string stands for a runner that could not
  // start and becomes the message of the error.
  std::deque<std::variant<CompleteDataRemovalCommandOutput, std::string>> answers;
  std::vector<std::vector<std::string>> calls;
  QCoro::Task<CompleteDataRemovalCommandOutput> run(std::vector<std::string> arguments) override {
    calls.push_back(arguments);
    // Copied before the pop, which destroys the element. The queue must not be empty here, so a
    // test has to supply an answer for each run it expects.
    auto answer = answers.front();
    answers.pop_front();
    if (auto* error = std::get_if<std::string>(&answer)) {
      throw CompleteDataRemovalRunnerError(CompleteDataRemovalRunnerError::startFailed, *error);
    }
    co_return std::get<CompleteDataRemovalCommandOutput>(answer);
  }
};

CompleteDataRemovalCommandOutput output(std::string json, int status = 0) { return {status, std::move(json), ""}; }

// The keyring has no `byteCount` because its size is not available, so the total of 10 comes from
// the data alone.
const char* kInventory =
    R"({"version":1,"mode":"inventory","success":true,"totalByteCount":10,"categories":[)"
    R"({"id":"data","title":"应用数据","detail":"d","status":"present","byteCount":10},)"
    R"({"id":"keyring","title":"k","detail":"","status":"size_unavailable"}]})";
// After a purge a category is either removed or was missing to begin with. A byte count of 0 and
// one of null are both accepted, and the total has to be 0.
const char* kPurge =
    R"({"version":1,"mode":"purge","success":true,"totalByteCount":0,"categories":[)"
    R"({"id":"data","title":"应用数据","detail":"d","status":"removed","byteCount":0},)"
    R"({"id":"keyring","title":"k","detail":"","status":"missing","byteCount":null}]})";

// Turns the outcome into text so that a table can compare it: "ok" or the message of the failure.
// An exception of another type is not caught and fails the test.
std::string runReport(std::string json, const std::string& mode, int status = 0) {
  ScriptedRunner runner;
  runner.answers.push_back(output(std::move(json), status));
  try {
    test::runTask(CompleteDataRemovalReport::runScript(runner, {mode}, mode));
  } catch (const CompleteDataRemovalFailure& failure) {
    return failure.message();
  }
  return "ok";
}

TEST(CompleteDataRemovalReport, ChecksTheReport) {
  const std::string unverifiable = CompleteDataRemovalReport::unverifiable;
  auto inventory = [](const std::string& categories, const std::string& total) {
    return R"({"version":1,"mode":"inventory","success":true,"totalByteCount":)" + total + R"(,"categories":[)" +
           categories + "]}";
  };
  auto purge = [](const std::string& categories, const std::string& total) {
    return R"({"version":1,"mode":"purge","success":true,"totalByteCount":)" + total + R"(,"categories":[)" +
           categories + "]}";
  };
  // Empty `bytes` leaves the key out altogether, while the text "null" writes a JSON null; the
  // checks treat the two as separate inputs.
  auto record = [](const std::string& id, const std::string& status, const std::string& bytes) {
    return R"({"id":")" + id + R"(","title":"t","detail":"","status":")" + status + "\"" +
           (bytes.empty() ? "" : R"(,"byteCount":)" + bytes) + "}";
  };
  struct Case {
    std::string json, mode, expected;
    int status = 0;
  };
  // The largest int64. Adding one more byte overflows, and the stated total equals this maximum,
  // so a sum that merely stops at the limit would wrongly match.
  const std::string big = "9223372036854775807";
  // Inventories must have categories with unique, non-empty ids, whole non-negative sizes, and a
  // total equal to their sum: 10 against a stated 11 fails even beside a size that is unavailable.
  // Index 11 of the inventory text is the version digit, so replacing it yields version 2. White
  // space around the JSON is allowed, a log line before it is not. With exit status 3 a valid
  // report gives `unfinished`, but unreadable output is still `unverifiable`, so the report is
  // judged before the status.
  const Case cases[] = {
      {kInventory, "inventory", "ok"},
      {inventory(record("a", "present", "10") + "," + record("b", "size_unavailable", ""), "11"), "inventory", unverifiable},
      {inventory(record("a", "size_unavailable", "0"), "0"), "inventory", unverifiable},
      {inventory(record("a", "missing", ""), "0"), "inventory", unverifiable},
      {inventory(record("a", "missing", "0"), "0"), "inventory", "ok"},
      {inventory(record("db", "present", "1") + "," + record("db", "present", "1"), "2"), "inventory", unverifiable},
      {inventory(record("", "present", "1"), "1"), "inventory", unverifiable},
      {inventory("", "0"), "inventory", unverifiable},
      {inventory(record("a", "present", big) + "," + record("b", "present", "1"), big), "inventory", unverifiable},
      {inventory(record("a", "present", "1.5"), "1"), "inventory", unverifiable},
      {inventory(record("a", "present", "-1"), "-1"), "inventory", unverifiable},
      {purge(record("a", "removed", "0") + "," + record("b", "removed", "null"), "0"), "purge", "ok"},
      {purge(record("a", "removed", "5"), "0"), "purge", unverifiable},
      {purge(record("a", "removed", "0"), "5"), "purge", unverifiable},
      {purge(record("a", "present", "0"), "0"), "purge", unverifiable},
      {kPurge, "inventory", unverifiable},
      {std::string(kInventory).replace(11, 1, "2"), "inventory", unverifiable},
      {std::string("log line\n") + kInventory, "inventory", unverifiable},
      {std::string("\n  ") + kInventory + "\n", "inventory", "ok"},
      {"", "inventory", unverifiable},
      {kInventory, "inventory", CompleteDataRemovalReport::unfinished, 3},
      {"not json", "inventory", unverifiable, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(runReport(c.json, c.mode, c.status), c.expected) << c.json;
}

// Counts how often the controller calls back. The controller is declared last because it takes the
// runner as an argument, and its callbacks use the counters and `failPrepare`.
struct Fixture {
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
  int quiesced = 0, prepared = 0, terminated = 0;
  bool failPrepare = false;
  Controller controller{[this]() -> QCoro::Task<void> {
                          ++prepared;
                          // Stands for a preparation that fails before the script may run.
                          if (failPrepare) throw std::runtime_error("the database could not be closed");
                          co_return;
                        },
                        runner, [this] { ++quiesced; }, [this] { ++terminated; }};
};

TEST(CompleteDataRemovalController, PreviewThenPurgeEndsTheProcess) {
  Fixture f;
  f.runner->answers = {output(kInventory), output(kPurge)};
  test::runTask(f.controller.preparePreview());
  EXPECT_EQ(f.controller.phase(), Controller::Phase::ready);
  ASSERT_TRUE(f.controller.inventory());
  EXPECT_EQ(f.controller.inventory()->totalByteCount, 10);
  // Both categories are listed, including the keyring without a size.
  EXPECT_EQ(f.controller.categoryList().size(), 2);
  test::runTask(f.controller.purge());
  EXPECT_EQ(f.controller.phase(), Controller::Phase::succeeded);
  // Success does not release the lock, since the app is about to end and must not write its data
  // again.
  EXPECT_TRUE(f.controller.isCleanupLocked());
  EXPECT_EQ(f.quiesced, 1);
  EXPECT_EQ(f.prepared, 1);
  EXPECT_EQ(f.terminated, 1);
  // The exact arguments count: the preview asks for `inventory`, and `purge` runs only with its
  // explicit `--yes`.
  EXPECT_EQ(f.runner->calls, (std::vector<std::vector<std::string>>{{"inventory", "--json"}, {"purge", "--yes"}}));
}

TEST(CompleteDataRemovalController, PurgeNeedsAPreview) {
  Fixture f;
  // Refused before anything is touched: no lock, no quiesce and no script run. The runner has no
  // answers queued, so a run would go wrong at once.
  test::runTask(f.controller.purge());
  EXPECT_EQ(f.controller.phase(), Controller::Phase::failed);
  EXPECT_EQ(f.controller.failure(), Controller::previewFirst);
  EXPECT_FALSE(f.controller.isCleanupLocked());
  EXPECT_EQ(f.quiesced, 0);
  f.controller.quitWithoutWriteback();
  // Quitting this way works only while the controller is locked, so here it does nothing.
  EXPECT_EQ(f.terminated, 0);
}

TEST(CompleteDataRemovalController, FailedSecondPreviewKeepsTheFirstForThePurge) {
  Fixture f;
  // The middle answer is a string, so the second preview fails to start its script.
  f.runner->answers = {output(kInventory), std::string("bash is missing"), output(kPurge)};
  test::runTask(f.controller.preparePreview());
  test::runTask(f.controller.preparePreview());
  EXPECT_EQ(f.controller.failure(), Controller::previewUnavailable);
  // The failure is shown, but the first inventory and its total stay, and they are what allows the
  // purge below.
  EXPECT_EQ(f.controller.totalByteCount(), 10);
  test::runTask(f.controller.purge());
  EXPECT_EQ(f.controller.phase(), Controller::Phase::succeeded);
}

TEST(CompleteDataRemovalController, FailedPurgeStaysLockedAndCanBeRetried) {
  Fixture f;
  std::string unsuccessful = kPurge;
  // Replaces the 14 characters of `"success":true`, leaving a well-formed report that says the
  // purge failed.
  unsuccessful.replace(unsuccessful.find("\"success\":true"), 14, "\"success\":false");
  // One preview and three purge answers. A fourth purge attempt, the one whose preparation fails,
  // never reaches the runner and uses none of them.
  f.runner->answers = {output(kInventory), output(kPurge, 1), output(unsuccessful), output(kPurge)};
  test::runTask(f.controller.preparePreview());
  test::runTask(f.controller.purge());
  // A valid report with exit status 1: the status alone makes the purge a failure.
  EXPECT_EQ(f.controller.failure(), CompleteDataRemovalReport::unfinished);
  EXPECT_TRUE(f.controller.isCleanupLocked());
  test::runTask(f.controller.preparePreview());  // locked: nothing runs
  EXPECT_EQ(f.runner->calls.size(), 2u);
  test::runTask(f.controller.purge());
  // Here the script exits with 0 but its report denies success, which gives a different message
  // from a bad exit status.
  EXPECT_EQ(f.controller.failure(), Controller::purgeIncomplete);
  f.failPrepare = true;
  test::runTask(f.controller.purge());
  EXPECT_EQ(f.controller.failure(), Controller::purgeUnfinished);
  // Still the preview and two purges; the failed preparation kept the script from running.
  EXPECT_EQ(f.runner->calls.size(), 3u);
  f.failPrepare = false;
  test::runTask(f.controller.purge());
  EXPECT_EQ(f.controller.phase(), Controller::Phase::succeeded);
  // Each of the four attempts quiesces again, including the one that stopped at the preparation.
  EXPECT_EQ(f.quiesced, 4);
  f.controller.quitWithoutWriteback();
  // One call came from the successful purge, the other from quitting while locked.
  EXPECT_EQ(f.terminated, 2);
}

TEST(CompleteDataRemovalController, RunnerWithoutAScript) {
  Controller controller([]() -> QCoro::Task<void> { co_return; },
                        std::make_shared<CompleteDataRemovalProcessRunner>(std::nullopt), [] {}, [] {});
  test::runTask(controller.preparePreview());
  EXPECT_EQ(controller.failure(), Controller::previewUnavailable);
}

// The shipped script, run for real in a temporary home beside folders it must leave alone.
class RemovalScriptTest : public ::testing::Test {
 protected:
  // Records each variable before changing any of them. The script inherits this environment, so
  // HOME has to point into the temporary folder before a test starts it; otherwise it would work
  // on the real home.
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS",
                             "XDG_RUNTIME_DIR", "BASH_ENV"}) {
      saved_.emplace_back(name, qgetenv(name));
    }
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    // With the XDG folders unset, the script's paths fall back to their usual places below HOME,
    // which is where the tests put their files.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    // No keyring of the machine's session is reached.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    // Would run before the script if it reached bash.
    write(home / "evil.sh", "touch \"$HOME/bash-env-ran\"\n");
    qputenv("BASH_ENV", QByteArray::fromStdString((home / "evil.sh").string()));
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      // A null value means that the variable was not set. It is removed again, because an empty
      // value would not be the same to the programs that read it.
      if (value.isNull()) qunsetenv(name); else qputenv(name, value);
    }
  }
  // Creates missing parent folders and replaces a file that already exists.
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  static std::optional<fs::path> script() {
    return CompleteDataRemovalProcessRunner::bundledScript(test::bundleContentsDir() / "Resources");
  }
  // A preview and then a purge, as the settings window runs them; whether the purge ended the app.
  static bool previewAndPurge(Controller& controller, const int& terminated) {
    test::runTask(controller.preparePreview());
    if (controller.phase() != Controller::Phase::ready) return false;
    test::runTask(controller.purge());
    return terminated == 1;
  }
  test::TempDir home;
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

TEST_F(RemovalScriptTest, RemovesThisChannelsDataAndNothingElse) {
  const fs::path contents = test::bundleContentsDir();
  const auto script = CompleteDataRemovalProcessRunner::bundledScript(contents / "Resources");
  ASSERT_TRUE(script) << "the bundle lacks its removal script";
  const fs::path host = contents / "Helpers" / "LarkspanChromeBridgeHost";
  // The build's bundle is the development channel: its folders are named "Larkspan".
  const fs::path data = home / ".local/share/Larkspan";
  // The 5000 bytes give a lower limit for the total checked below; the other files add to it.
  write(data / "larkspan.sqlite", std::string(5000, 'x'));
  write(data / "images/a.png", "png");
  write(home / ".cache/Larkspan/c", "cache");
  write(home / ".config/tindrel/com.orvesk.larkspan.json", "{}");
  // The preferences a damaged file was set aside from, twice.
  write(home / ".config/tindrel/com.orvesk.larkspan.json.damaged", "{");
  write(home / ".config/tindrel/com.orvesk.larkspan.json.2.damaged", "{");
  const fs::path ours = home / ".config/google-chrome/NativeMessagingHosts/com.larkspan.chrome_bridge.json";
  // The registration counts as this app's because its path names this bundle's own host.
  write(ours, "{\n  \"path\": \"" + host.string() + "\",\n}\n");
  // What the app exported to its default Obsidian folder is the user's.
  const fs::path exported = data / "exports/obsidian/收件箱/文章.md";
  write(exported, "# 文章");
  // Decoys: other channels, the user's vault, other copies' registrations (one whose host path
  // merely ends like this bundle's), a look-alike folder.
  const fs::path decoys[] = {home / ".local/share/Larkspan Beta/larkspan.sqlite", home / ".local/share/Tindrel/x",
                             home / ".local/share/Larkspan2/x", home / ".config/tindrel/com.orvesk.tindrel.json",
                             home / "Obsidian/vault/note.md", home / ".cache/Tindrel/c",
                             home / ".config/chromium/NativeMessagingHosts/com.larkspan.chrome_bridge.json",
                             home / ".config/google-chrome-beta/NativeMessagingHosts/com.larkspan.chrome_bridge.json"};
  // Gives the browser registrations among the decoys a host from another app. For the other decoys
  // the content does not matter.
  for (const auto& decoy : decoys) write(decoy, "{\n  \"path\": \"/opt/Other.app/Contents/Helpers/Host\",\n}\n");
  // Index 6 is the Chromium registration, so the order of the array matters. Its path has this
  // bundle's host path as its ending, and a comparison of endings would remove it by mistake.
  write(decoys[6], "{\n  \"path\": \"/home/other" + host.string() + "\",\n}\n");

  CompleteDataRemovalController controller([]() -> QCoro::Task<void> { co_return; },
                                           std::make_shared<CompleteDataRemovalProcessRunner>(script), [] {}, [] {});
  test::runTask(controller.preparePreview());
  ASSERT_EQ(controller.phase(), Controller::Phase::ready) << controller.failureMessage().toStdString();
  const auto inventory = *controller.inventory();
  EXPECT_GE(inventory.totalByteCount, 5000);
  std::vector<std::string> ids;
  for (const auto& category : inventory.categories) ids.push_back(category.id);
  // The order is checked too, and the next check relies on `data` being first.
  EXPECT_EQ(ids, (std::vector<std::string>{"data", "caches", "preferences", "keyring", "native-bridge"}));
  EXPECT_NE(inventory.categories[0].detail.find((data / "exports").string()), std::string::npos)
      << "the preview says the exports stay, and where";
  EXPECT_TRUE(fs::exists(data / "larkspan.sqlite")) << "the preview changes nothing";

  int terminated = 0;
  // A second controller, so it has to make its own preview before it may purge.
  CompleteDataRemovalController purging([]() -> QCoro::Task<void> { co_return; },
                                        std::make_shared<CompleteDataRemovalProcessRunner>(script), [] {},
                                        [&] { ++terminated; });
  test::runTask(purging.preparePreview());
  test::runTask(purging.purge());
  EXPECT_EQ(purging.phase(), Controller::Phase::succeeded) << purging.failureMessage().toStdString();
  EXPECT_EQ(terminated, 1);
  EXPECT_EQ(test::fileBytes(exported), "# 文章");
  std::vector<fs::path> left;
  // A directory iterator throws on a folder that does not exist, so a missing data folder must
  // reach the comparison below as an empty list.
  if (fs::exists(data)) {
    for (const auto& entry : fs::directory_iterator(data)) left.push_back(entry.path());
  }
  EXPECT_EQ(left, std::vector<fs::path>{data / "exports"}) << "only the exports stay in the data folder";
  EXPECT_FALSE(fs::exists(home / ".cache/Larkspan"));
  for (const auto& entry : fs::directory_iterator(home / ".config/tindrel"))
    EXPECT_EQ(entry.path().filename(), "com.orvesk.tindrel.json") << "another channel's preferences stay";
  EXPECT_FALSE(fs::exists(ours));
  for (const auto& decoy : decoys) EXPECT_TRUE(fs::exists(decoy)) << decoy;
  // The file named by BASH_ENV would have created this, so its absence shows that the variable did
  // not reach the script's shell.
  EXPECT_FALSE(fs::exists(home / "bash-env-ran"));
}

TEST_F(RemovalScriptTest, ThePreferencesFolderGoesWithTheLastOfThisChannelsFiles) {
  // The set-aside copy is the only file in the folder. Once it is gone the folder is empty and
  // goes too, unlike above, where another channel's file keeps it.
  write(home / ".config/tindrel/com.orvesk.larkspan.json.damaged", "{");
  int terminated = 0;
  Controller controller([]() -> QCoro::Task<void> { co_return; },
                        std::make_shared<CompleteDataRemovalProcessRunner>(script()), [] {}, [&] { ++terminated; });
  EXPECT_TRUE(previewAndPurge(controller, terminated)) << controller.failureMessage().toStdString();
  EXPECT_FALSE(fs::exists(home / ".config/tindrel"));
}

// A folder to remove that is a link: removing the link would report success and leave the
// library (and the removal marker) where the link points.
TEST_F(RemovalScriptTest, AFolderThatIsALinkIsRefusedAndNothingIsRemoved) {
  const fs::path elsewhere = home / "elsewhere";
  // The link is in turn the data folder itself, a folder inside it, and the cache folder. Each
  // `database` is chosen so that the file is reached through the link: in the first case
  // `Larkspan/data/larkspan.sqlite` leads to `elsewhere/data/larkspan.sqlite`.
  const struct {
    fs::path link;
    fs::path database;  // where the library lies through the link
  } cases[] = {
      {home / ".local/share/Larkspan", elsewhere / "data/larkspan.sqlite"},
      {home / ".local/share/Larkspan/data", elsewhere / "larkspan.sqlite"},
      {home / ".cache/Larkspan", elsewhere / "images/a.png"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left. `remove_all` deletes a link without following it, so the
    // folder it points to needs its own call.
    fs::remove_all(home / ".local/share/Larkspan");
    fs::remove_all(home / ".cache/Larkspan");
    fs::remove_all(elsewhere);
    write(c.database, "library");
    write(home / ".local/share/Larkspan/images/b.png", "png");
    write(home / ".config/tindrel/com.orvesk.larkspan.json", "{}");
    fs::create_directories(c.link.parent_path());
    // In the first case the line that wrote `b.png` made a real folder at this path, and it has to
    // make room for the link.
    fs::remove_all(c.link);
    fs::create_directory_symlink(elsewhere, c.link);

    int terminated = 0;
    Controller controller([]() -> QCoro::Task<void> { co_return; },
                          std::make_shared<CompleteDataRemovalProcessRunner>(script()), [] {}, [&] { ++terminated; });
    test::runTask(controller.preparePreview());
    ASSERT_EQ(controller.phase(), Controller::Phase::ready) << c.link;
    const auto categories = controller.inventory()->categories;
    // The warning must name the link's own path and come without a size, since the bytes behind
    // the link are not going to be removed.
    const bool named = std::any_of(categories.begin(), categories.end(), [&](const auto& category) {
      return category.detail.find(c.link.string() + " 是指向") != std::string::npos && !category.byteCount;
    });
    EXPECT_TRUE(named) << "the preview says which folder is a link: " << c.link;
    test::runTask(controller.purge());
    // The script ends with a failure status but still prints a valid report, hence `unfinished`
    // and not `unverifiable`.
    EXPECT_EQ(controller.failure(), CompleteDataRemovalReport::unfinished) << c.link;
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(test::fileBytes(c.database), "library") << c.link;
    // An ordinary file that could have been deleted stays as well, so the links are checked before
    // the first removal.
    EXPECT_TRUE(fs::exists(home / ".config/tindrel/com.orvesk.larkspan.json")) << "nothing is half removed";
    // The removal marker must not have been written through the link into the folder behind it.
    for (const auto& entry : fs::recursive_directory_iterator(elsewhere))
      EXPECT_NE(entry.path().filename(), ".tindrel-removal-in-progress") << c.link;
  }
}

// A keyring that holds the app's key and refuses to let it go.
class StubbornKeyring final : public SecretStore {
 public:
  std::optional<std::string> read(const std::string& key) override { return memory.read(key); }
  void write(const std::string& key, const std::string& value) override { memory.write(key, value); }
  // Refuses every key, while reading and writing go to `memory`, so a test can still see what was
  // left behind.
  void remove(const std::string&) override { throw SecretStoreError(SecretStoreError::Kind::failed, "refused"); }
  InMemorySecretStore memory;
};

// The app removes its keys itself; one it knows it left behind makes a purge whose script found
// no keyring items a failure, not a success.
TEST_F(RemovalScriptTest, TheAppsOwnKeysGoOrThePurgeFails) {
  useMainBundle(test::bundleContentsDir().parent_path());
  // The first round uses a keyring that lets its keys go, the second one that refuses. The rest of
  // the setup is the same, so the keyring decides the outcome.
  for (const bool stubborn : {false, true}) {
    test::TempDir folder;
    auto dependencies = test::hermeticDependencies(folder);
    auto keyring = std::make_shared<StubbornKeyring>();
    if (stubborn) {
      dependencies.secrets = keyring;
    } else {
      // An aliasing pointer: it shares ownership of the stubborn keyring but points to the plain
      // store inside it, whose `remove` works. The keyring therefore stays alive as long as the
      // services use its member.
      dependencies.secrets = std::shared_ptr<SecretStore>(keyring, &keyring->memory);
    }
    // Both keys are written before `dependencies` is moved into the services.
    dependencies.secrets->write("claude_api_key", "sk-0001");
    dependencies.secrets->write("ai_proxy_bearer_token", "relay-0002");
    AppServices services(std::move(dependencies));
    int terminated = 0;
    auto controller = makeCompleteDataRemovalController(services, nullptr, [&] { ++terminated; });
    EXPECT_EQ(previewAndPurge(*controller, terminated), !stubborn) << controller->failureMessage().toStdString();
    if (stubborn) {
      // The message is that of an incomplete removal, not of a script that ended badly: the script
      // had nothing to complain about, and the keys the app could not remove are what failed.
      EXPECT_EQ(controller->failure(), Controller::purgeIncomplete);
    } else {
      EXPECT_EQ(keyring->memory.read("claude_api_key"), std::nullopt);
      EXPECT_EQ(keyring->memory.read("ai_proxy_bearer_token"), std::nullopt);
    }
  }
}

// The host the browser started quits on the removal marker; the marker stays until it has.
TEST_F(RemovalScriptTest, ARunningBridgeHostQuitsBeforeItsFolderGoes) {
  // The default data folder below the temporary HOME, so the host's files lie where the script
  // will look for them.
  const fs::path dataHome = home / ".local/share";
  test::BridgeHost host(dataHome, [](const ChromeBridgeRequest& request) {
    return ChromeBridgeResponse{request.protocolVersion, request.requestId, std::nullopt, std::nullopt, std::nullopt,
                                std::string("normal"), std::nullopt};
  });
  // Taken from the host's socket path, so the test follows the layout the host uses and does not
  // repeat it.
  const fs::path folder = host.socketPath().parent_path();
  write(folder / "data/larkspan.sqlite", "library");

  int terminated = 0;
  Controller controller([]() -> QCoro::Task<void> { co_return; },
                        std::make_shared<CompleteDataRemovalProcessRunner>(script()), [] {}, [&] { ++terminated; });
  EXPECT_TRUE(previewAndPurge(controller, terminated)) << controller.failureMessage().toStdString();
  // Status 0 means that the host ended by itself in the ordinary way and was not killed.
  EXPECT_EQ(host.waitForExit(), 0) << "the host lives on without its socket";
  // The folder held the socket and the library, and neither may keep it in place.
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace ls
