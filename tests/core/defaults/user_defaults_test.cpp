/*
 * Exercises a key-value store kept in a JSON file, through its own calls and by reading the file
 * directly. The fixture gives each test its own temporary folder and a log sink that collects
 * messages, so failures can be asserted on. Changes are visible to reads at once, while the file
 * is compared after flush() or after the store is destroyed, often by opening a second store on
 * the same path. Further cases cover damaged and unreadable files, refused writes, concurrent
 * setters and the default path.
 */
#include "core/defaults/user_defaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/fs/files.h"
#include "core/log/log.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono;

class UserDefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Keep the expected error lines of damaged and unwritable files out of the test output.
    previousSink_ = setLogSink([this](const LogRecord& record) { logged_.push_back(record.message); });
  }
  // The installed lambda captures this and appends to logged_, so the earlier sink has to be back
  // before the fixture is destroyed.
  void TearDown() override { setLogSink(previousSink_); }

  std::string fileText() { return fs::readFile(file_).value_or("<missing>"); }

  test::TempDir dir_;
  stdfs::path file_ = dir_ / "prefs" / "org.tindrel.test.json";
  std::vector<std::string> logged_;

 private:
  LogSink previousSink_;
};

TEST_F(UserDefaultsTest, ChangesAreWrittenAtOnceAndReadBack) {
  // The 700 ms are there to be dropped: the file holds whole seconds, so the value reads back as
  // 1704164645, written as 2024-01-02T03:04:05Z.
  Timestamp when = Timestamp{seconds{1704164645}} + milliseconds{700};
  {
    UserDefaults defaults(file_);
    EXPECT_FALSE(stdfs::exists(file_));  // nothing written until something changes
    defaults.set("flag", true);
    defaults.set("count", 42);
    defaults.set("ratio", 0.25);
    defaults.set("name", "读者");
    defaults.set("hosts", std::vector<std::string>{"a.example", "b.example"});
    defaults.set("lastRun", when);
    defaults.set("gone", "soon");
    defaults.remove("gone");
    defaults.flush();
    EXPECT_EQ(fileText(), dumpPretty(defaults.snapshot()) + "\n");
    defaults.set("late", 1);  // still being written when the store goes
  }
  UserDefaults reopened(file_);
  EXPECT_TRUE(reopened.boolValue("flag"));
  EXPECT_EQ(reopened.integer("count"), 42);
  EXPECT_DOUBLE_EQ(reopened.doubleValue("ratio"), 0.25);
  EXPECT_EQ(reopened.string("name"), "读者");
  EXPECT_EQ(reopened.stringList("hosts"), (std::vector<std::string>{"a.example", "b.example"}));
  EXPECT_EQ(reopened.timestamp("lastRun"), Timestamp{seconds{1704164645}});
  EXPECT_EQ(reopened.value("lastRun"), Json("2024-01-02T03:04:05Z"));
  EXPECT_FALSE(reopened.contains("gone"));
  EXPECT_EQ(reopened.integer("late"), 1);
  // Sorted keys, two-space indent.
  EXPECT_EQ(fileText().substr(0, 18), "{\n  \"count\": 42,\n ");
}

TEST_F(UserDefaultsTest, TypedReadsFallBackOnMissingOrOtherKinds) {
  UserDefaults defaults(file_);
  defaults.set("true", true);
  defaults.set("zero", 0);
  // The largest unsigned 64-bit value does not fit std::int64_t, so integer() gives its fallback
  // instead of wrapping to a negative number; doubleValue() can still return it.
  defaults.set("big", std::uint64_t{18446744073709551615u});
  // Read as an integer this is cut toward zero: -2.75 gives -2, where rounding down would give -3.
  defaults.set("fraction", -2.75);
  defaults.set("huge", 1e300);
  defaults.set("text", "7");
  defaults.set("mixed", Json{"a", 1});
  defaults.set("badTime", "2024-01-02 03:04:05");

  struct Case {
    const char* key;
    bool b;
    std::int64_t i;
    double d;
    std::string s;
    bool isList;
  } cases[] = {
      // fallbacks: bool true, integer -1, double -1.5, string "fb", list {"fb"}
      {"missing", true, -1, -1.5, "fb", false},
      {"true", true, 1, 1.0, "fb", false},
      {"zero", false, 0, 0.0, "fb", false},
      {"big", true, -1, 18446744073709551615.0, "fb", false},
      {"fraction", true, -2, -2.75, "fb", false},
      {"huge", true, -1, 1e300, "fb", false},
      {"text", true, -1, -1.5, "7", false},
      {"mixed", true, -1, -1.5, "fb", false},
  };
  // The fallbacks are picked to stand out from stored values: "zero" must read false although the
  // bool fallback is true, and the string "7" must not be parsed into a number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(defaults.boolValue(c.key, true), c.b);
    EXPECT_EQ(defaults.integer(c.key, -1), c.i);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(c.key, -1.5), c.d);
    EXPECT_EQ(defaults.string(c.key, "fb"), c.s);
    // "mixed" holds a string and a number; one element of another kind makes the whole list fall
    // back, rather than returning just "a".
    EXPECT_EQ(defaults.stringList(c.key, {"fb"}), std::vector<std::string>{"fb"});
  }
  EXPECT_FALSE(defaults.boolValue("missing"));
  // A space in place of the T and no closing Z: the text is close to a timestamp but is not
  // accepted as one.
  EXPECT_EQ(defaults.timestamp("badTime"), std::nullopt);
  EXPECT_EQ(defaults.timestamp("text", Timestamp{seconds{5}}), Timestamp{seconds{5}});
}

TEST_F(UserDefaultsTest, NullRemovesAndUnchangedValuesWriteNothing) {
  UserDefaults defaults(file_);
  defaults.set("a", 1);
  defaults.set("b", nullptr);
  EXPECT_FALSE(defaults.contains("b"));
  // Lets the write of "a" finish first; a later one would overwrite the hand edit below.
  defaults.flush();
  // A hand edit survives setting a value that is already held.
  fs::writeFileAtomically(file_, "{\"a\": 1, \"edited\": true}");
  // The store in memory knows nothing of "edited", so a write caused by this call or the next
  // would erase that key from the file.
  defaults.set("a", 1);
  defaults.remove("absent");
  EXPECT_EQ(fileText(), "{\"a\": 1, \"edited\": true}");
}

TEST_F(UserDefaultsTest, DamagedFileReadsEmptyAndIsKeptAside) {
  struct Case {
    // In order: JSON cut short, valid JSON that is not an object, an empty file, and bytes that
    // cannot occur in UTF-8.
    const char* content;
  } cases[] = {{"{\"a\": 1"}, {"[1, 2]"}, {""}, {"\xff\xfe"}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    ++round;
    fs::writeFileAtomically(file_, c.content);
    UserDefaults defaults(file_);
    EXPECT_EQ(defaults.snapshot(), Json::object());
    // Opening alone moves the damaged file away, before any change is made.
    EXPECT_FALSE(stdfs::exists(file_));
    stdfs::path aside = file_;
    // Copies from earlier rounds stay in the folder, so names count up: round 1 adds ".damaged",
    // round 2 adds ".2.damaged", and no kept copy is overwritten.
    aside += round == 1 ? ".damaged" : "." + std::to_string(round) + ".damaged";
    EXPECT_EQ(fs::readFile(aside), std::optional<std::string>(c.content));
    defaults.set("fresh", true);
    defaults.flush();
    EXPECT_EQ(UserDefaults(file_).snapshot(), (Json{{"fresh", true}}));
    stdfs::remove(file_);
  }
  EXPECT_FALSE(logged_.empty());
}

TEST_F(UserDefaultsTest, UnreadableFileIsLeftAlone) {
  // Reading a folder is an error of another kind than bad content, so nothing is moved aside: the
  // folder and what it holds must still be there at the end.
  stdfs::create_directories(file_ / "inside");  // a folder where the file should be
  UserDefaults defaults(file_);
  EXPECT_NO_THROW(defaults.set("k", "v"));
  EXPECT_EQ(defaults.string("k"), "v");
  EXPECT_TRUE(stdfs::is_directory(file_ / "inside"));
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheChangeInMemory) {
  // A plain file in the place of the parent folder makes the write fail for whichever user runs
  // the test; permission bits would not stop root.
  fs::writeFileAtomically(dir_ / "blocker", "a file, not a folder");
  UserDefaults defaults(dir_ / "blocker" / "prefs.json");
  EXPECT_NO_THROW(defaults.set("k", 3));
  EXPECT_EQ(defaults.integer("k"), 3);
  defaults.flush();
  EXPECT_FALSE(logged_.empty());
}

// The disk refused a change and was freed before the app ended, with nothing changed since: the
// change is written as the store ends, not lost.
TEST_F(UserDefaultsTest, AChangeAFailedWriteLeftIsWrittenAsTheStoreEnds) {
  {
    UserDefaults defaults(file_);
    fs::writeFileAtomically(file_.parent_path(), "a file where the folder goes: no write gets through");
    defaults.set("k", 3);
    defaults.flush();
    // Proves that a write really failed before the obstacle is removed; otherwise the final check
    // would show nothing about retrying.
    ASSERT_FALSE(logged_.empty());
    stdfs::remove(file_.parent_path());
  }
  EXPECT_EQ(UserDefaults(file_).integer("k"), 3);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  UserDefaults defaults(file_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&defaults, t] {
      // Keys run from t0_0 to t3_24, all distinct, so 4 threads with 25 keys each must leave 100
      // entries; a lost update makes the count smaller.
      for (int i = 0; i < 25; ++i) defaults.set("t" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(defaults.snapshot().size(), 100u);
  defaults.flush();
  EXPECT_EQ(UserDefaults(file_).snapshot(), defaults.snapshot());
}

// Points XDG_CONFIG_HOME at a folder for one scope and puts the earlier state back at its end. The
// old value is copied into a string because the pointer from getenv may not survive the setenv
// call.
class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(const stdfs::path& path) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  // Empty when the variable was not set, which the destructor restores with unsetenv; a variable
  // set to an empty string is kept apart from that.
  std::optional<std::string> saved_;
};

TEST_F(UserDefaultsTest, DefaultPathIsOneFilePerBundleUnderConfigHome) {
  ScopedConfigHome home(dir_.path());
  EXPECT_EQ(UserDefaults::defaultPath("org.tindrel.app"), dir_ / "tindrel" / "org.tindrel.app.json");
  // The last name is given its length, 3, so the NUL stays inside the view; built from the literal
  // alone it would end after "a".
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("a/b"), std::string_view("a\0b", 3)}) {
    EXPECT_THROW(UserDefaults::defaultPath(bad), std::invalid_argument);
  }

  auto shared = UserDefaults::shared("org.tindrel.shared-test");
  // Asking again with the same name must give the same store, so that two users in one process do
  // not write the file from separate copies.
  EXPECT_EQ(shared, UserDefaults::shared("org.tindrel.shared-test"));
  EXPECT_NE(shared, UserDefaults::shared("org.tindrel.other-test"));
  shared->set("k", 1);
  shared->flush();
  EXPECT_TRUE(stdfs::exists(dir_ / "tindrel" / "org.tindrel.shared-test.json"));
}

}  // namespace
}  // namespace ls
