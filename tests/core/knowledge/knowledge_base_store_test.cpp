// Knowledge-base entries and export templates on a migrated database file.
#include "core/knowledge/knowledge_base_store.h"

#include <gtest/gtest.h>

#include "core/knowledge/export_template_store.h"
#include "tests/core/knowledge/knowledge_test_database.h"

namespace ls {
namespace {

using knowledge_test::at;
using knowledge_test::kT0;
using Status = KnowledgeBaseExportStatus;

// Each test gets its own database with two articles and a store on the same writer, so rows put in
// by raw SQL and rows written by the store are visible to both. The clock reads kT0 until a test
// sets it, which lets stored times be compared exactly.
class KnowledgeBaseStoreTest : public testing::Test {
 protected:
  // Keeps the order in which the store returns entries, so comparing the result checks sorting as
  // well as filtering.
  std::vector<std::int64_t> listed(std::string_view query, std::optional<Status> status = std::nullopt,
                                   std::string_view topic = "") {
    std::vector<std::int64_t> ids;
    for (const auto& entry : store.list(query, status, topic)) ids.push_back(entry.articleId);
    return ids;
  }
  // Inserts directly so that a test can choose created_at and leave package_id null, the two
  // columns the path lookups depend on.
  void addExport(std::int64_t articleId, std::optional<std::string> packageId, const std::string& path,
                 const std::string& createdAt) {
    db.execute("INSERT INTO exports (article_id, package_id, file_path, created_at) VALUES (?, ?, ?, ?)",
               {articleId, packageId, path, createdAt});
  }

  // Must stay the first member: the store and both article ids are initialised from it, in
  // declaration order.
  knowledge_test::KnowledgeTestDatabase db;
  KnowledgeBaseStore store{db.writer, db.clock};
  std::int64_t a = db.insertArticle("标题里的词", "c");
  std::int64_t b = db.insertArticle("b", "c");
};

TEST_F(KnowledgeBaseStoreTest, MarkExportedCreatesAnEntryWithoutNulls) {
  const KnowledgeBaseEntry entry = store.markExported(a, "pkg-1");
  EXPECT_EQ(entry.exportStatus, Status::exported);
  EXPECT_EQ(entry.lastExportedAt, at(kT0));
  EXPECT_EQ(entry.lastExportPackageId, "pkg-1");
  // In SQL a NULL operand makes the whole concatenation NULL, so this one comparison shows that
  // none of the four columns is null. The empty topic leaves nothing between "[][]" and the bar.
  EXPECT_EQ(db.scalar<std::string>("SELECT suggested_tags || related_topics || suggested_topic || '|' || "
                                   "updated_at FROM knowledge_base_entries"),
            "[][]|2024-01-02T03:04:05Z");
}

TEST_F(KnowledgeBaseStoreTest, StatusChangesKeepWhatTheyDoNotTouch) {
  store.updateSuggestions(a, "AI", {"大模型"}, "用于写作", "摘要", {"深度学习"});
  store.markExported(a, "pkg-1");
  // A minute passes, so the kept export time (kT0) can be told apart from the new update time (kT0
  // + 60).
  db.clock->set(at(kT0 + 60));
  KnowledgeBaseEntry entry = store.markDraft(a, "pkg-2");
  EXPECT_EQ(entry.exportStatus, Status::draft);
  EXPECT_EQ(entry.lastExportedAt, at(kT0));
  EXPECT_EQ(entry.lastExportPackageId, "pkg-2");
  EXPECT_EQ(entry.updatedAt, at(kT0 + 60));

  // Clears the export status, time and package, but leaves the suggestions alone.
  entry = store.reset(a);
  EXPECT_EQ(entry.exportStatus, Status::notExported);
  EXPECT_EQ(entry.lastExportedAt, std::nullopt);
  EXPECT_EQ(entry.lastExportPackageId, std::nullopt);
  EXPECT_EQ(entry.suggestedTags, std::vector<std::string>{"大模型"});
  // The cleared columns hold empty strings, not NULL; one NULL would turn the concatenation into
  // NULL instead of "". The entry still reads them back as nullopt.
  EXPECT_EQ(db.scalar<std::string>("SELECT last_exported_at || last_export_package_id FROM knowledge_base_entries"), "");

  store.markExported(a, "pkg-3");
  // The other direction: replacing the suggestions leaves the status and package set by
  // markExported.
  entry = store.updateSuggestions(a, "新主题", {}, "", "", {});
  EXPECT_EQ(entry.exportStatus, Status::exported);
  EXPECT_EQ(entry.lastExportPackageId, "pkg-3");
  EXPECT_EQ(entry.suggestedTopic, "新主题");
}

// upsert ignores the updatedAt it is handed and stamps the clock's time, so a caller can't
// backdate an entry.
TEST_F(KnowledgeBaseStoreTest, TheWriteTimeIsStoredNotTheEntrysOwn) {
  KnowledgeBaseEntry entry;
  entry.articleId = a;
  entry.updatedAt = at(0);
  EXPECT_EQ(store.upsert(entry).updatedAt, at(kT0));
}

TEST_F(KnowledgeBaseStoreTest, ListFiltersExactlyInSqlAndLooselyInText) {
  store.updateSuggestions(a, "AI", {"Transformers"}, "", "", {});
  // b is written one second after a, which puts it first in the unfiltered list.
  db.clock->set(at(kT0 + 1));
  store.updateSuggestions(b, "ai", {}, "", "讲 GPU 的摘要", {"算力"});
  store.markExported(b, "p");
  EXPECT_EQ(listed(""), (std::vector<std::int64_t>{b, a}));
  // The query is trimmed and compared without case, and a part of a tag is enough: "transformer"
  // is found in "Transformers".
  EXPECT_EQ(listed("  transFORMER "), (std::vector<std::int64_t>{a}));
  EXPECT_EQ(listed("gpu"), (std::vector<std::int64_t>{b}));
  EXPECT_EQ(listed("算力"), (std::vector<std::int64_t>{b}));
  // This word stands in the title of article a, yet nothing is found: the text query does not look
  // at article titles.
  EXPECT_TRUE(listed("标题").empty());
  // Unlike the text query, the topic filter respects case, so "AI" picks a and leaves out b, whose
  // topic is "ai".
  EXPECT_EQ(listed("", std::nullopt, "AI"), (std::vector<std::int64_t>{a}));
  EXPECT_EQ(listed("", Status::exported), (std::vector<std::int64_t>{b}));
  EXPECT_EQ(listed("", Status::draft), std::vector<std::int64_t>{});
}

// The clock does not move between the two writes, so only the article id can decide the order.
TEST_F(KnowledgeBaseStoreTest, EqualTimesListByArticleIdDescending) {
  store.markDraft(a, "p");
  store.markDraft(b, "p");
  EXPECT_EQ(listed(""), (std::vector<std::int64_t>{b, a}));
}

TEST_F(KnowledgeBaseStoreTest, StoredValuesReadLeniently) {
  store.markExported(a, "p");
  db.execute("UPDATE knowledge_base_entries SET export_status = 'archived', suggested_tags = 'nope', "
             "last_exported_at = 'soon', updated_at = ''");
  // The clock moves on so that the fallback for the unreadable updated_at shows as the time of
  // reading (kT0 + 9), not the time of writing (kT0).
  db.clock->set(at(kT0 + 9));
  const auto entry = store.get(a);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->exportStatus, Status::notExported);
  EXPECT_TRUE(entry->suggestedTags.empty());
  // An unreadable export time becomes "none" rather than the current time, which would claim an
  // export that can't be dated.
  EXPECT_EQ(entry->lastExportedAt, std::nullopt);
  EXPECT_EQ(entry->updatedAt, at(kT0 + 9));
  // No entry was written for b, and reading it gives nullopt, not an entry with default values.
  EXPECT_EQ(store.get(b), std::nullopt);
}

TEST_F(KnowledgeBaseStoreTest, LatestExportPaths) {
  addExport(a, "pkg", "/v/old.md", "2024-01-01T00:00:00Z");
  addExport(a, "pkg", "/v/same-time-lower-id.md", "2024-01-02T00:00:00Z");
  // Same created_at as the row before, so the higher row id decides.
  addExport(a, "pkg", "/v/same-time-higher-id.md", "2024-01-02T00:00:00Z");
  // The newest row of the article, but without a package id, so latestArticleExportPath passes
  // over it. Article b has only such a row and gets nullopt.
  addExport(a, std::nullopt, "/v/highlight.md", "2024-02-01T00:00:00Z");
  addExport(b, std::nullopt, "/v/only-highlight.md", "2024-02-01T00:00:00Z");
  EXPECT_EQ(store.latestExportPath("pkg"), "/v/same-time-higher-id.md");
  EXPECT_EQ(store.latestExportPath("other"), std::nullopt);
  EXPECT_EQ(store.latestArticleExportPath(a), "/v/same-time-higher-id.md");
  EXPECT_EQ(store.latestArticleExportPath(b), std::nullopt);
}

class ExportTemplateStoreTest : public testing::Test {
 protected:
  // Starts from the built-in template, so the fields not set here keep its values.
  ExportTemplate custom(std::string id, std::string name, bool isDefault = false) {
    ExportTemplate t = ExportTemplate::default_();
    t.id = std::move(id);
    t.name = std::move(name);
    t.bodyTemplate = "# {{title}}\n";
    t.isDefault = isDefault;
    return t;
  }
  // Returns every marked id rather than the first, so that a second default, or none at all, shows
  // up in a comparison.
  std::vector<std::string> marked() {
    std::vector<std::string> ids;
    for (const auto& t : store.list())
      if (t.isDefault) ids.push_back(t.id);
    return ids;
  }
  // A running total for the connection: two equal readings mean that no row was inserted, updated
  // or deleted in between.
  std::int64_t changes() { return db.writer->write([](Connection& c) { return c.totalChangesCount(); }); }

  knowledge_test::KnowledgeTestDatabase db;
  ExportTemplateStore store{db.writer};
};

TEST_F(ExportTemplateStoreTest, EnsureDefaultsInsertsTheBuiltInOnce) {
  // With an empty table the built-in is returned from code; the next line shows that asking for it
  // stores nothing.
  EXPECT_EQ(store.defaultTemplate(), ExportTemplate::default_());
  EXPECT_TRUE(store.list().empty());
  store.ensureDefaults();
  EXPECT_EQ(store.list(), std::vector<ExportTemplate>{ExportTemplate::default_()});
  const std::int64_t before = changes();
  store.ensureDefaults();
  EXPECT_EQ(changes(), before);
}

TEST_F(ExportTemplateStoreTest, EnsureDefaultsKeepsTheUsersEditsAndChoice) {
  store.ensureDefaults();
  ExportTemplate edited = ExportTemplate::default_();
  edited.bodyTemplate = "# 我的模板 {{title}}\n";
  store.upsert(edited);
  store.upsert(custom("mine", "Mine"));
  ASSERT_TRUE(store.setDefault("mine"));
  store.ensureDefaults();
  // The row with id "default" already exists, so ensureDefaults leaves its edited body as it is.
  EXPECT_EQ(store.get("default")->bodyTemplate, "# 我的模板 {{title}}\n");
  EXPECT_EQ(marked(), std::vector<std::string>{"mine"});
  EXPECT_EQ(store.defaultTemplate().id, "mine");
}

TEST_F(ExportTemplateStoreTest, EnsureDefaultsMendsTwoDefaultsAndRestoresADeletedBuiltIn) {
  // All three rows are marked. The one that stays marked is "alpha", first of the three by id and
  // by name, even though the built-in is marked too.
  db.execute("INSERT INTO export_templates (id, name, frontmatter, body_template, highlight_template, is_default) "
             "VALUES ('default', '默认', '', '', '', 1), ('zeta', 'Zeta', '', '', '', 1), ('alpha', 'Alpha', '', '', '', 1)");
  store.ensureDefaults();
  EXPECT_EQ(marked(), std::vector<std::string>{"alpha"});

  // Succeeds because the built-in is no longer the marked default; RemoveAndListOrder shows the
  // refusal while it is.
  EXPECT_TRUE(store.remove("default"));
  store.ensureDefaults();
  // The restored built-in comes back unmarked, otherwise there would be two defaults again.
  EXPECT_FALSE(store.get("default")->isDefault);
  EXPECT_EQ(marked(), std::vector<std::string>{"alpha"});
}

TEST_F(ExportTemplateStoreTest, MarkingOneDefaultClearsTheOthers) {
  store.ensureDefaults();
  // The flag on an upserted template is enough to move the default; setDefault is not needed.
  store.upsert(custom("b", "B", true));
  EXPECT_EQ(marked(), std::vector<std::string>{"b"});
  EXPECT_EQ(store.setDefault("default")->isDefault, true);
  EXPECT_EQ(marked(), std::vector<std::string>{"default"});
  // An unknown id must not clear the existing mark first, or no default would be left.
  EXPECT_EQ(store.setDefault("missing"), std::nullopt);
  EXPECT_EQ(marked(), std::vector<std::string>{"default"});
}

TEST_F(ExportTemplateStoreTest, RemoveAndListOrder) {
  store.ensureDefaults();
  store.upsert(custom("z", "Zeta"));
  store.upsert(custom("a", "阿尔法"));
  store.upsert(custom("b", "Beta"));
  std::vector<std::string> names;
  for (const auto& t : store.list()) names.push_back(t.name);
  // The built-in, here also the default, leads although its name would sort last; the others
  // follow by name.
  EXPECT_EQ(names, (std::vector<std::string>{"默认", "Beta", "Zeta", "阿尔法"}));
  EXPECT_FALSE(store.remove("missing"));
  EXPECT_FALSE(store.remove("default"));
  EXPECT_TRUE(store.remove("z"));
  EXPECT_EQ(store.get("z"), std::nullopt);
}

}  // namespace
}  // namespace ls
