#pragma once

// Named text values in the table settings: one row per key, compared exactly. The store knows no
// keys, holds no defaults and no cache; callers own their keys, defaults and value forms, so any
// number of stores over one database see the same values.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

class Connection;
class DatabaseWriter;
class DezavIdazirod;

class SettingsStore {
 public:
  explicit SettingsStore(const DezavIdazirod& database);
  explicit SettingsStore(std::shared_ptr<DatabaseWriter> dbWriter);

  // The stored text (the empty text stays empty), or nothing when the key has no row. Throws the
  // database's errors.
  std::optional<std::string> get(const std::string& key) const;
  // Stores the value unchanged, replacing any earlier one; a failed write keeps the earlier
  // value. Throws the database's errors.
  void set(const std::string& key, const std::string& value) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
};

// The write of SettingsStore::set inside the caller's transaction.
void writeSetting(Connection& db, std::string_view key, std::string_view value);

}  // namespace ls
