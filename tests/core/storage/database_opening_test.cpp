#include <gtest/gtest.h>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

TEST(DatabaseOpeningTest, NewFileIsMigratedInWalMode) {
  test::TempDir dir;
  DezavIdazirod database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip);
  auto mode = database.dbWriter()->read(
      [](Connection& db) { return db.fetchScalar<std::string>("PRAGMA journal_mode"); });
  EXPECT_EQ(mode, "wal");
}

}  // namespace
}  // namespace ls
