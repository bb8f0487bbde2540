#include "core/storage/settings_store.h"

#include <utility>

#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/stored_values.h"

namespace ls {

SettingsStore::SettingsStore(const DezavIdazirod& database) : SettingsStore(database.dbWriter()) {}

SettingsStore::SettingsStore(std::shared_ptr<DatabaseWriter> dbWriter) : dbWriter_(std::move(dbWriter)) {}

std::optional<std::string> SettingsStore::get(const std::string& key) const {
  return dbWriter_->read([&](Connection& db) -> std::optional<std::string> {
    std::optional<Row> row = db.fetchOne("SELECT value FROM settings WHERE key = ?", {key});
    if (!row) return std::nullopt;
    // The column's text affinity turns numbers into text; only a blob put there by another
    // program stays one, and its bytes are the value.
    return storage::textOrBlob(row->value(0)).value_or(std::string());
  });
}

void SettingsStore::set(const std::string& key, const std::string& value) const {
  dbWriter_->write([&](Connection& db) { writeSetting(db, key, value); });
}

void writeSetting(Connection& db, std::string_view key, std::string_view value) {
  db.execute(
      "INSERT INTO settings (key, value) VALUES (?, ?)\n"
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      {key, value});
}

}  // namespace ls
