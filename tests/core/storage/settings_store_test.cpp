// Named text values on a migrated database file.
#include "core/storage/settings_store.h"

#include <gtest/gtest.h>

#include "tests/core/storage/store_test_database.h"

namespace ls {
namespace {

// Checks that setting values come back from the database byte for byte, line ends, padding and NUL
// included, and that setting a key again overwrites its value. Each test has its own database
// file.
class SettingsStoreTest : public testing::Test {
 protected:
  store_test::StoreTestDatabase db;
  SettingsStore store{db.database};
};

TEST_F(SettingsStoreTest, ValuesComeBackExactlyAsSet) {
  EXPECT_FALSE(store.get("reader.font"));
  const struct {
    const char* key;
    std::string value;
  } cases[] = {
      {"empty", ""},
      {"lines", "第一行\n第二行\r\n"},
      {"json", R"({"providers":[{"name":"a","model":"m"}],"enabled":true})"},
      {"padded", "  spaced  "},
      {"nul", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    store.set(c.key, c.value);
    EXPECT_EQ(store.get(c.key), c.value);
  }
}

TEST_F(SettingsStoreTest, ASecondSetReplacesTheValueAndKeysAreCaseSensitive) {
  store.set("Export.Folder", "/a");
  store.set("Export.Folder", "/b");
  store.set("export.folder", "/c");
  EXPECT_EQ(store.get("Export.Folder"), "/b");
  EXPECT_EQ(store.get("export.folder"), "/c");
  // SQLite's LIKE ignores ASCII case, so this counts both spellings. Two rows, not three, show
  // that the second set replaced its row.
  EXPECT_EQ(db.count("settings WHERE key LIKE 'export.folder'"), 2);
  // A second store over the same database holds no cache of its own.
  EXPECT_EQ(SettingsStore(db.writer).get("Export.Folder"), "/b");
}

}  // namespace
}  // namespace ls
