#pragma once

// Named schema migrations, applied in the order they were registered, each once in the life of a
// database. Applied names are recorded in the table "ls_migrations" (identifier TEXT NOT NULL
// PRIMARY KEY).
//
// Each migration runs in its own IMMEDIATE transaction with foreign-key enforcement off, so that
// it may rebuild tables; before the commit "PRAGMA foreign_key_check" searches the whole database
// and any violation fails the migration (SQLITE_CONSTRAINT_FOREIGNKEY). Its name is recorded in
// the same transaction, so a failed migration leaves neither changes nor a record, and the next
// run tries it again. Enforcement is set back afterwards whatever the outcome. The first failure
// stops the run; the migrations before it stay applied.
//
// Recorded names this code does not know (a newer version migrated the database) are logged once
// per run and left alone; the known migrations still run, and nothing is erased.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

class Connection;
class DatabaseWriter;

class DatabaseMigrator {
 public:
  static constexpr const char* kTableName = "ls_migrations";

  using Migration = std::function<void(Connection&)>;

  // Throws DatabaseError (SQLITE_MISUSE) for an empty or already registered identifier.
  void registerMigration(std::string identifier, Migration migration);

  // Applies every registered migration not yet recorded.
  void migrate(DatabaseWriter& writer) const;
  // Applies the registered migrations up to and including `lastIdentifier`.
  void migrate(DatabaseWriter& writer, std::string_view lastIdentifier) const;
  // The same on a connection that is outside any transaction.
  void migrate(Connection& db) const;
  void migrate(Connection& db, std::string_view lastIdentifier) const;

  const std::vector<std::string>& migrations() const noexcept { return identifiers_; }
  // The registered migrations that the database records, in registration order.
  std::vector<std::string> appliedMigrations(DatabaseWriter& writer) const;
  std::vector<std::string> appliedMigrations(Connection& db) const;
  // Whether every registered migration is recorded.
  bool hasCompletedMigrations(DatabaseWriter& writer) const;
  // Every identifier the database records, known or not, in the order they were recorded.
  static std::vector<std::string> appliedIdentifiers(Connection& db);

 private:
  void migrateThrough(Connection& db, std::size_t count) const;
  void apply(Connection& db, std::size_t index) const;
  std::size_t positionOf(std::string_view identifier) const;

  std::vector<std::string> identifiers_;
  std::vector<Migration> migrations_;
};

}  // namespace ls
