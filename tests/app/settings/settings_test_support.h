#pragma once

// What the settings tests share: a migrated database in a private folder with its settings store,
// user defaults on a file beside it, and a way to make every settings write fail.

#include <QSignalSpy>

#include <memory>
#include <string>

#include "core/defaults/user_defaults.h"
#include "core/storage/settings_store.h"
#include "tests/core/storage/store_test_database.h"

namespace ls::settings_test {

struct SettingsFixture {
  store_test::StoreTestDatabase db;
  std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(db.writer);
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(db.dir / "defaults.json");

  std::optional<std::string> stored(const std::string& key) const { return settings->get(key); }

  // Every later insert or update of a setting is refused by the database.
  void refuseSettingsWrites() {
    db.execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db.execute("CREATE TRIGGER refuse_update BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // Settings writes go through again (a full disk freed).
  void allowSettingsWrites() {
    db.execute("DROP TRIGGER refuse_insert");
    db.execute("DROP TRIGGER refuse_update");
  }
};

// Waits on the event loop for the signal; background work ends in a queued call.
inline bool waitFor(QSignalSpy& spy, int count = 1) {
  while (spy.count() < count)
    if (!spy.wait(20000)) return false;
  return true;
}

}  // namespace ls::settings_test
