#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/database_writer.h"
#include "core/importing/import_experience_audit.h"
#include "core/json/json.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

using namespace ImportExperienceAudit;
namespace fs = std::filesystem;

const ArticleRow kClean{1, "https://a.com/x", "Title", "<p>正文</p>"};
const ArticleRow kTwoFindings{2, "https://A.com/y", "https://a.com/y", "<iframe src=x>"};
const ArticleRow kNoHost{3, "not a url", "Title", "<p>x</p>"};

Report reportOf(const std::vector<ArticleRow>& rows, std::int64_t stuck) {
  return report(rows, stuck, defaultQueueWarnThreshold, defaultQueueRedThreshold, "/lib.sqlite",
                "2026-05-01T08:30:00Z");
}

TEST(ImportExperienceAuditTest, BacklogLevels) {
  struct Case {
    std::int64_t stuck;
    const char* level;
    bool passed;
  };
  const Case cases[] = {{0, "ok", true}, {1, "warning", true}, {50, "warning", true}, {51, "red", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stuck);
    const Report r = reportOf({}, c.stuck);
    EXPECT_EQ(r.queueHealth, QueueHealth(c.stuck, 0, 50));
    EXPECT_EQ(r.queueHealth.level, c.level);
    EXPECT_EQ(r.passed, c.passed);
  }
  const Report red = reportOf({kClean}, 51);
  ASSERT_EQ(red.violations.size(), 1u);
  EXPECT_EQ(red.violations[0], (Violation{0, "", "queue_backlog_red", "采集队列滞留 51 条（> 红线 50）"}));
}

TEST(ImportExperienceAuditTest, PerHostStatisticsAndOrder) {
  const Report r = reportOf({kClean, kTwoFindings, kNoHost}, 0);
  EXPECT_EQ(r.kind, "larkspan-native-import-experience-audit");
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.articleCount, 3);
  EXPECT_EQ(r.generatedAt, "2026-05-01T08:30:00Z");
  EXPECT_EQ(r.databasePath, "/lib.sqlite");
  EXPECT_EQ(r.perSourceStats, (std::map<std::string, SourceStat>{{"", {1, 0}}, {"a.com", {2, 2}}}));
  ASSERT_EQ(r.violations.size(), 2u);
  EXPECT_EQ(r.violations[0].rule, "bare_url_title");
  EXPECT_EQ(r.violations[1].rule, "unconverted_iframe");

  const Report empty = reportOf({}, 0);
  EXPECT_TRUE(empty.passed);
  EXPECT_EQ(empty.articleCount, 0);
  EXPECT_TRUE(empty.perSourceStats.empty());
}

TEST(ImportExperienceAuditTest, FailedWithAMessage) {
  const Report failed = reportOf({kClean}, 0).failed("database is locked, and that is a long message to keep whole");
  EXPECT_FALSE(failed.passed);
  ASSERT_EQ(failed.violations.size(), 1u);
  EXPECT_EQ(failed.violations.back(),
            (Violation{0, "", "audit_error", "database is locked, and that is a long message to keep whole"}));
}

TEST(ImportExperienceAuditTest, ReportJson) {
  const Report r = reportOf({kClean, kTwoFindings}, 3);
  const Json json = r;
  for (const char* key : {"kind", "passed", "generatedAt", "databasePath", "articleCount", "perSourceStats",
                          "queueHealth", "violations"})
    EXPECT_TRUE(json.contains(key)) << key;
  EXPECT_EQ(json["perSourceStats"]["a.com"], Json::parse(R"({"articles":2,"violations":2})"));
  EXPECT_EQ(json["queueHealth"],
            Json::parse(R"({"queuedStuckCount":3,"warnThreshold":0,"redThreshold":50,"level":"warning"})"));
  const Report back = json.get<Report>();
  EXPECT_EQ(Json(back), json);
  Json missing = json;
  missing.erase("queueHealth");
  EXPECT_THROW(missing.get<Report>(), std::exception);
}

// A library file as the application leaves it, closed again.
class LibraryFileTest : public testing::Test {
 protected:
  void SetUp() override {
    DezavIdazirod database(library.string(), ImportedHtmlStartupResanitization::skip);
    database.dbWriter()->write([](Connection& db) {
      const char* insertArticle =
          "INSERT INTO articles (title, kind, source_url, content_html, created_at, updated_at)"
          " VALUES (?, 'text', ?, ?, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')";
      db.execute(insertArticle, {"Good", "https://good.example/a", "<p>正文</p>"});
      db.execute(insertArticle, {"https://bad.example/b", "https://bad.example/b", "<iframe src=x>"});
      const char* insertAttempt =
          "INSERT INTO import_attempts (domain, capture_path, result, failure_reason, occurred_at)"
          " VALUES ('q.com', 'unknown', 'skipped', ?, '2024-01-01T00:00:00Z')";
      for (const char* reason : {"needs_open_tab: no tab", "NEEDS_OPEN_TAB", "duplicate_in_queue", "x needs_open_tab"})
        db.execute(insertAttempt, {reason});
    });
  }

  std::vector<std::string> filesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
  fs::path library = dir / "larkspan.sqlite";
};

TEST_F(LibraryFileTest, AuditsTheFileWithoutChangingIt) {
  const std::string before = test::fileBytes(library);
  const auto filesBefore = filesInFolder();
  const Report r = auditDatabaseFile(library.string(), defaultQueueWarnThreshold, 1);
  EXPECT_EQ(test::fileBytes(library), before);
  // SQLite keeps its shared-memory index of a WAL library beside it even for a reader; nothing else.
  for (const std::string& name : filesInFolder()) {
    const bool expected = std::find(filesBefore.begin(), filesBefore.end(), name) != filesBefore.end() ||
                          name == "larkspan.sqlite-shm" || name == "larkspan.sqlite-wal";
    EXPECT_TRUE(expected) << name;
  }
  EXPECT_EQ(r.databasePath, library.string());
  EXPECT_EQ(r.articleCount, 2);
  EXPECT_EQ(r.queueHealth, QueueHealth(2, 0, 1));  // LIKE ignores ASCII case
  EXPECT_FALSE(r.passed);
  ASSERT_EQ(r.violations.size(), 3u);
  EXPECT_EQ(r.violations[0].host, "bad.example");
  EXPECT_EQ(r.violations[2].rule, "queue_backlog_red");
  EXPECT_TRUE(parseTimestamp(r.generatedAt).has_value());
}

TEST_F(LibraryFileTest, AuditsTheOpenDatabase) {
  DezavIdazirod database(library.string(), ImportedHtmlStartupResanitization::skip);
  const Report r = audit(database, defaultQueueWarnThreshold, defaultQueueRedThreshold);
  EXPECT_EQ(r.databasePath, "");
  EXPECT_EQ(r.articleCount, 2);
  EXPECT_EQ(r.queueHealth.queuedStuckCount, 2);
  EXPECT_EQ(r.perSourceStats.at("bad.example"), (SourceStat{1, 2}));
}

TEST_F(LibraryFileTest, MissingOrDamagedFilesAreClearErrors) {
  const fs::path missing = dir / "missing.sqlite";
  EXPECT_THROW(auditDatabaseFile(missing.string(), 0, 50), DatabaseError);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_THROW(auditDatabaseFile("", 0, 50), DatabaseError);
  EXPECT_THROW(auditDatabaseFile(dir.path().string(), 0, 50), DatabaseError);

  const fs::path damaged = dir / "damaged.sqlite";
  std::ofstream(damaged) << "this is not a database, only some text that happens to be here\n";
  try {
    auditDatabaseFile(damaged.string(), 0, 50);
    ADD_FAILURE() << "a text file was audited";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
  }

  // A library cut short in the middle of its pages.
  const fs::path truncated = dir / "truncated.sqlite";
  const std::string whole = test::fileBytes(library);
  std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
  EXPECT_THROW(auditDatabaseFile(truncated.string(), 0, 50), DatabaseError);
}

TEST_F(LibraryFileTest, AFileNameStartingWithFileIsNoUri) {
  // Run in the folder, so that the name is a relative file name.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  fs::copy_file(library, "file:lib.sqlite");
  const Report r = auditDatabaseFile("file:lib.sqlite", 0, 50);
  EXPECT_THROW(auditDatabaseFile("file:other.sqlite?mode=rwc", 0, 50), DatabaseError);
  const bool createdOther = fs::exists("other.sqlite") || fs::exists("file:other.sqlite?mode=rwc");
  fs::current_path(previous);
  EXPECT_EQ(r.articleCount, 2);
  EXPECT_FALSE(createdOther);
}

TEST(ImportExperienceAuditFileTest, TablesMayBeMissingAndValuesNull) {
  test::TempDir dir;
  const std::string empty = (dir / "empty.sqlite").string();
  Connection(empty).execute("CREATE TABLE other (x)");
  const Report none = auditDatabaseFile(empty, 0, 50);
  EXPECT_TRUE(none.passed);
  EXPECT_EQ(none.articleCount, 0);
  EXPECT_EQ(none.queueHealth.queuedStuckCount, 0);

  const std::string loose = (dir / "loose.sqlite").string();
  {
    Connection db(loose);
    db.execute("CREATE TABLE articles (id, source_url, title, content_html)");
    db.execute("INSERT INTO articles VALUES (NULL, NULL, NULL, NULL)");
    db.execute("INSERT INTO articles VALUES (4, 'https://b.com/', 12, CAST('<iframe>' AS BLOB))");
  }
  const Report r = auditDatabaseFile(loose, 0, 50);
  EXPECT_EQ(r.articleCount, 2);
  EXPECT_EQ(r.perSourceStats, (std::map<std::string, SourceStat>{{"", {1, 0}}, {"b.com", {1, 1}}}));
  ASSERT_EQ(r.violations.size(), 1u);
  EXPECT_EQ(r.violations[0], (Violation{4, "b.com", "unconverted_iframe", "<iframe>"}));
}

}  // namespace
}  // namespace ls
