/*
 * Brings a database up to date by running the registered migrations that its ls_migrations table
 * does not list. The migrate overloads all end in migrateThrough, which creates the table if
 * needed, reads the recorded names and passes each missing migration to apply in registration
 * order. There the body, the foreign-key check and the new record share one transaction.
 * identifiers_ and migrations_ run in parallel: one index selects a name and its body.
 */
#include "core/db/database_migrator.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "core/db/database_writer.h"
#include "core/db/sqlite_error.h"
#include "core/db/transaction.h"
#include "core/log/log.h"

namespace ls {

namespace {

bool tableExists(Connection& db) {
  return db
      .fetchScalar<std::int64_t>(
          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
          {DatabaseMigrator::kTableName})
      .value_or(0) > 0;
}

void checkForeignKeys(Connection& db, const std::string& identifier) {
  // Returns one row per violation: the table, the rowid (NULL for a WITHOUT ROWID table), then the
  // table referred to. Only the first is spelled out, so three violations end with "(and 2 more)".
  auto violations = db.fetchAll("PRAGMA foreign_key_check");
  if (violations.empty()) return;
  const Row& first = violations.front();
  std::string message = "FOREIGN KEY constraint violation in migration \"" + identifier +
                        "\": table " + first.get<std::string>(0) + ", row ";
  auto rowid = first.get<std::optional<std::int64_t>>(1);
  message += rowid ? std::to_string(*rowid) : std::string("without rowid");
  message += ", references " + first.get<std::string>(2);
  if (violations.size() > 1)
    message += " (and " + std::to_string(violations.size() - 1) + " more)";
  throw DatabaseError(SQLITE_CONSTRAINT_FOREIGNKEY, std::move(message), "PRAGMA foreign_key_check");
}

}  // namespace

// All checks come before the first push, so a rejected registration leaves both lists unchanged
// and equally long.
void DatabaseMigrator::registerMigration(std::string identifier, Migration migration) {
  if (identifier.empty()) db_detail::throwMisuse("a migration needs a name");
  if (std::find(identifiers_.begin(), identifiers_.end(), identifier) != identifiers_.end())
    db_detail::throwMisuse("migration \"" + identifier + "\" is registered twice");
  if (!migration) db_detail::throwMisuse("migration \"" + identifier + "\" has no body");
  identifiers_.push_back(std::move(identifier));
  migrations_.push_back(std::move(migration));
}

std::size_t DatabaseMigrator::positionOf(std::string_view identifier) const {
  auto found = std::find(identifiers_.begin(), identifiers_.end(), identifier);
  if (found == identifiers_.end())
    db_detail::throwMisuse("no migration named \"" + std::string(identifier) + "\"");
  return static_cast<std::size_t>(found - identifiers_.begin());
}

void DatabaseMigrator::migrate(DatabaseWriter& writer) const {
  // Each migration opens its own transaction in apply, so the writer must not wrap the run in one.
  writer.writeWithoutTransaction([this](Connection& db) { migrateThrough(db, identifiers_.size()); });
}

void DatabaseMigrator::migrate(DatabaseWriter& writer, std::string_view lastIdentifier) const {
  // Turns a position into a count: the third name sits at index 2, so 3 migrations are considered.
  // An unknown name throws here, before the writer is taken.
  const std::size_t count = positionOf(lastIdentifier) + 1;
  writer.writeWithoutTransaction([this, count](Connection& db) { migrateThrough(db, count); });
}

void DatabaseMigrator::migrate(Connection& db) const { migrateThrough(db, identifiers_.size()); }

void DatabaseMigrator::migrate(Connection& db, std::string_view lastIdentifier) const {
  migrateThrough(db, positionOf(lastIdentifier) + 1);
}

std::vector<std::string> DatabaseMigrator::appliedIdentifiers(Connection& db) {
  // A database that was never migrated has no such table; it yields an empty list without being
  // written to.
  if (!tableExists(db)) return {};
  return db.fetchColumn<std::string>(
      "SELECT identifier FROM ls_migrations ORDER BY rowid");
}

std::vector<std::string> DatabaseMigrator::appliedMigrations(Connection& db) const {
  const auto recorded = appliedIdentifiers(db);
  const std::set<std::string> applied(recorded.begin(), recorded.end());
  std::vector<std::string> result;
  // Walking the registered names, not the recorded ones, gives registration order and leaves out
  // names this code does not know.
  for (const auto& identifier : identifiers_)
    if (applied.count(identifier) > 0) result.push_back(identifier);
  return result;
}

std::vector<std::string> DatabaseMigrator::appliedMigrations(DatabaseWriter& writer) const {
  return writer.read([this](Connection& db) { return appliedMigrations(db); });
}

bool DatabaseMigrator::hasCompletedMigrations(DatabaseWriter& writer) const {
  // Comparing sizes is enough, because registered names are unique and the applied list holds only
  // registered ones.
  return appliedMigrations(writer).size() == identifiers_.size();
}

void DatabaseMigrator::migrateThrough(Connection& db, std::size_t count) const {
  // Inside a caller's transaction, apply could not switch foreign keys off.
  if (db.isInsideTransaction())
    db_detail::throwMisuse("migrations must start outside a transaction");
  db.execute("CREATE TABLE IF NOT EXISTS ls_migrations (identifier TEXT NOT NULL PRIMARY KEY)");

  const auto recorded = appliedIdentifiers(db);
  std::string unknown;
  for (const auto& identifier : recorded)
    if (std::find(identifiers_.begin(), identifiers_.end(), identifier) == identifiers_.end())
      unknown += (unknown.empty() ? "\"" : ", \"") + identifier + "\"";
  // Going back to an older build must keep the library openable: a newer build's steps stay
  // recorded and are not ours to undo.
  if (!unknown.empty())
    logger("database").notice("The database records migrations this version does not know, left as they are: " +
                              unknown);

  const std::set<std::string> applied(recorded.begin(), recorded.end());
  // Tests each name by itself, not just the last one applied: with A, B and C registered and A and
  // C recorded, B still runs, after C.
  for (std::size_t index = 0; index < count; ++index)
    if (applied.count(identifiers_[index]) == 0) apply(db, index);
}

void DatabaseMigrator::apply(Connection& db, std::size_t index) const {
  const std::string& identifier = identifiers_[index];
  // SQLite ignores PRAGMA foreign_keys inside a transaction, so it is switched around it.
  const bool enforced = db.fetchScalar<std::int64_t>("PRAGMA foreign_keys").value_or(0) != 0;
  db.execute("PRAGMA foreign_keys = OFF");
  struct RestoreForeignKeys {
    Connection& db;
    bool enforced;
    ~RestoreForeignKeys() {
      // An exception leaving a destructor would end the program, and this one may run while a
      // migration's error is already on its way out.
      try {
        db.execute(enforced ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
      } catch (...) {
      }
    }
  } restore{db, enforced};

  // Takes the write lock at the start, so a competing writer is met before the migration has done
  // any work.
  Transaction transaction(db, TransactionKind::Immediate);
  migrations_[index](db);
  checkForeignKeys(db, identifier);
  // Reached only when the body and the check both succeeded; the name becomes permanent with the
  // commit below, together with the changes it stands for.
  db.execute("INSERT INTO ls_migrations (identifier) VALUES (?)", {identifier});
  transaction.commit();
}

}  // namespace ls
