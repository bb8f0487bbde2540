#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/database_pool.h"
#include "core/storage/database_schema.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

TEST(MigrationsTest, FreshDatabaseGetsEveryMigration) {
  test::TempDir dir;
  DatabasePool pool((dir / "db.sqlite").string());
  auto migrator = makeDatabaseMigrator();
  migrator.migrate(pool);
  std::vector<std::string> expected(kDatabaseMigrationNames.begin(), kDatabaseMigrationNames.end());
  EXPECT_EQ(migrator.appliedMigrations(pool), expected);
}

}  // namespace
}  // namespace ls
