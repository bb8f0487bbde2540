/*
 * Keeps one row of knowledge_base_entries for each article and looks up file paths in exports. The
 * methods that change part of an entry all go through update, which loads the entry, lets a
 * callback edit it and hands the whole of it to upsert. That method stamps the time, writes the
 * row and returns what get then reads. Listing filters by status and topic in SQL, but matches the
 * search text in memory on the decoded entries.
 */
#include "core/knowledge/knowledge_base_store.h"

#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"

namespace ls {
namespace {

// The aliases are the names mapEntry reads. The text ends without a line break, so whatever is
// appended must begin with a space or a newline.
constexpr std::string_view kSelect =
    "SELECT article_id AS articleId, export_status AS exportStatus,\n"
    "       last_exported_at AS lastExportedAt,\n"
    "       last_export_package_id AS lastExportPackageId,\n"
    "       suggested_topic AS suggestedTopic,\n"
    "       suggested_tags AS suggestedTags,\n"
    "       suggested_usage AS suggestedUsage,\n"
    "       article_summary AS articleSummary,\n"
    "       related_topics AS relatedTopics,\n"
    "       updated_at AS updatedAt\n"
    "FROM knowledge_base_entries";

// The time passed in stands in for an updated_at that cannot be parsed.
KnowledgeBaseEntry mapEntry(const Row& row, Timestamp now) {
  KnowledgeBaseEntry entry;
  entry.articleId = row.get<std::int64_t>("articleId");
  entry.exportStatus = fromRawOrDefault<KnowledgeBaseExportStatus>(row.get<std::string>("exportStatus"));
  // upsert stores a missing export time as an empty string, so this relies on parseTimestamp
  // giving no value for one.
  entry.lastExportedAt = parseTimestamp(row.get<std::string>("lastExportedAt"));
  // Mirrors upsert, which writes a missing package id as an empty string. An id that is present
  // but empty therefore comes back as missing.
  if (std::string packageId = row.get<std::string>("lastExportPackageId"); !packageId.empty())
    entry.lastExportPackageId = std::move(packageId);
  entry.suggestedTopic = row.get<std::string>("suggestedTopic");
  entry.suggestedTags = decodeStringListOrEmpty(row.get<std::string>("suggestedTags"));
  entry.suggestedUsage = row.get<std::string>("suggestedUsage");
  entry.articleSummary = row.get<std::string>("articleSummary");
  entry.relatedTopics = decodeStringListOrEmpty(row.get<std::string>("relatedTopics"));
  entry.updatedAt = parseTimestamp(row.get<std::string>("updatedAt")).value_or(now);
  return entry;
}

// Puts the separator between parts only: "a" and "b" with " AND " give "a AND b", one part stays
// as it is, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Line breaks keep the fields apart, so a query without one cannot match across two fields. Tags
// are joined by spaces, so "machine learning" also matches the neighbouring tags "machine" and
// "learning".
std::string searchText(const KnowledgeBaseEntry& entry) {
  return text::toLower(entry.suggestedTopic + "\n" + entry.suggestedUsage + "\n" + entry.articleSummary + "\n" +
                       joined(entry.suggestedTags, " ") + "\n" + joined(entry.relatedTopics, " "));
}

}  // namespace

KnowledgeBaseStore::KnowledgeBaseStore(const DezavIdazirod& database, std::shared_ptr<const Clock> clock)
    : KnowledgeBaseStore(database.dbWriter(), std::move(clock)) {}

KnowledgeBaseStore::KnowledgeBaseStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<const Clock> clock)
    : dbWriter_(std::move(dbWriter)), clock_(std::move(clock)) {}

KnowledgeBaseEntry KnowledgeBaseStore::upsert(const KnowledgeBaseEntry& entry) const {
  // The entry's own updatedAt is ignored in favour of this time, so callers cannot set the update
  // time themselves.
  const std::string now = lsIso(clock_->now());
  dbWriter_->write([&](Connection& db) {
    // The ten values must stay in the order of the column list. A new column has to be added to
    // that list, the placeholders, the conflict update and the values, and also to kSelect and
    // mapEntry; left out of the conflict update, it would keep its old value on existing rows.
    db.execute(
        "INSERT INTO knowledge_base_entries (\n"
        "    article_id, export_status, last_exported_at, last_export_package_id,\n"
        "    suggested_topic, suggested_tags, suggested_usage, article_summary,\n"
        "    related_topics, updated_at\n"
        ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(article_id) DO UPDATE SET\n"
        "    export_status = excluded.export_status,\n"
        "    last_exported_at = excluded.last_exported_at,\n"
        "    last_export_package_id = excluded.last_export_package_id,\n"
        "    suggested_topic = excluded.suggested_topic,\n"
        "    suggested_tags = excluded.suggested_tags,\n"
        "    suggested_usage = excluded.suggested_usage,\n"
        "    article_summary = excluded.article_summary,\n"
        "    related_topics = excluded.related_topics,\n"
        "    updated_at = excluded.updated_at",
        StatementArguments(std::vector<DatabaseValue>{
            entry.articleId, toRaw(entry.exportStatus),
            entry.lastExportedAt ? lsIso(*entry.lastExportedAt) : std::string(),
            entry.lastExportPackageId.value_or(""), entry.suggestedTopic, encodeStringList(entry.suggestedTags),
            entry.suggestedUsage, entry.articleSummary, encodeStringList(entry.relatedTopics), now}));
  });
  return get(entry.articleId).value_or(entry);
}

std::optional<KnowledgeBaseEntry> KnowledgeBaseStore::get(std::int64_t articleId) const {
  std::optional<Row> row = dbWriter_->read([&](Connection& db) {
    return db.fetchOne(std::string(kSelect) + "\nWHERE article_id = ?", {articleId});
  });
  if (!row) return std::nullopt;
  return mapEntry(*row, clock_->now());
}

std::vector<KnowledgeBaseEntry> KnowledgeBaseStore::list(std::string_view query,
                                                         std::optional<KnowledgeBaseExportStatus> status,
                                                         std::string_view topic) const {
  std::string sql(kSelect);
  // Conditions and values grow in step, so each placeholder meets its own value. A status and a
  // topic together give " WHERE export_status = ? AND suggested_topic = ?" with two values; with
  // neither, the clause is left out.
  std::vector<std::string> conditions;
  std::vector<DatabaseValue> values;
  if (status) {
    conditions.push_back("export_status = ?");
    values.emplace_back(toRaw(*status));
  }
  if (!topic.empty()) {
    conditions.push_back("suggested_topic = ?");
    values.emplace_back(topic);
  }
  if (!conditions.empty()) sql += " WHERE " + joined(conditions, " AND ");
  // The article id settles ties between equal update times, which keeps the order the same from
  // call to call.
  sql += " ORDER BY updated_at DESC, article_id DESC";
  const StatementArguments arguments(std::move(values));
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(sql, arguments); });

  // Taken once, so all rows with an unreadable update time get the same substitute.
  const Timestamp now = clock_->now();
  // Lower-cased by the same function as searchText, which makes the match ignore case. A query of
  // nothing but whitespace becomes empty and keeps every row.
  const std::string needle = text::toLower(text::trimWhitespace(query));
  std::vector<KnowledgeBaseEntry> entries;
  for (const Row& row : rows) {
    KnowledgeBaseEntry entry = mapEntry(row, now);
    if (needle.empty() || searchText(entry).find(needle) != std::string::npos) entries.push_back(std::move(entry));
  }
  return entries;
}

// The template can be defined here because it is private and its callers are the methods below.
// The callback gets the complete entry, so fields it does not touch are written back with the
// values that were read.
template <class Change>
KnowledgeBaseEntry KnowledgeBaseStore::update(std::int64_t articleId, Change change) const {
  std::optional<KnowledgeBaseEntry> stored = get(articleId);
  KnowledgeBaseEntry entry;
  if (stored) {
    entry = std::move(*stored);
  } else {
    entry.articleId = articleId;
    // upsert writes its own time to the row; this one reaches the caller only if the read-back
    // finds no row and the entry itself is returned.
    entry.updatedAt = clock_->now();
  }
  change(entry);
  return upsert(entry);
}

KnowledgeBaseEntry KnowledgeBaseStore::markExported(std::int64_t articleId, const std::string& packageId) const {
  // Taken before the entry is loaded, separately from the update time that upsert stamps, so the
  // two can differ slightly.
  const Timestamp now = clock_->now();
  return update(articleId, [&](KnowledgeBaseEntry& entry) {
    entry.exportStatus = KnowledgeBaseExportStatus::exported;
    entry.lastExportedAt = now;
    entry.lastExportPackageId = packageId;
  });
}

// Leaves lastExportedAt alone, so an article exported earlier still shows when that was.
KnowledgeBaseEntry KnowledgeBaseStore::markDraft(std::int64_t articleId, const std::string& packageId) const {
  return update(articleId, [&](KnowledgeBaseEntry& entry) {
    entry.exportStatus = KnowledgeBaseExportStatus::draft;
    entry.lastExportPackageId = packageId;
  });
}

// Clears only the export state; the suggested topic, tags, usage, summary and related topics stay.
KnowledgeBaseEntry KnowledgeBaseStore::reset(std::int64_t articleId) const {
  return update(articleId, [](KnowledgeBaseEntry& entry) {
    entry.exportStatus = KnowledgeBaseExportStatus::notExported;
    entry.lastExportedAt.reset();
    entry.lastExportPackageId.reset();
  });
}

// Replaces all five suggestion fields together, so an empty argument erases the stored value. The
// export state is kept.
KnowledgeBaseEntry KnowledgeBaseStore::updateSuggestions(std::int64_t articleId, const std::string& topic,
                                                         const std::vector<std::string>& tags, const std::string& usage,
                                                         const std::string& articleSummary,
                                                         const std::vector<std::string>& relatedTopics) const {
  return update(articleId, [&](KnowledgeBaseEntry& entry) {
    entry.suggestedTopic = topic;
    entry.suggestedTags = tags;
    entry.suggestedUsage = usage;
    entry.articleSummary = articleSummary;
    entry.relatedTopics = relatedTopics;
  });
}

std::optional<std::string> KnowledgeBaseStore::latestExportPath(const std::string& packageId) const {
  return dbWriter_->read([&](Connection& db) {
    // Of rows created at the same time the highest id wins. No value comes back when the package
    // has no export row.
    return db.fetchScalar<std::string>(
        "SELECT file_path FROM exports\nWHERE package_id = ?\nORDER BY created_at DESC, id DESC\nLIMIT 1",
        {packageId});
  });
}

std::optional<std::string> KnowledgeBaseStore::latestArticleExportPath(std::int64_t articleId) const {
  return dbWriter_->read([&](Connection& db) {
    // Rows without a package id are passed over even when they are newer than the article's last
    // package export.
    return db.fetchScalar<std::string>(
        "SELECT file_path FROM exports\nWHERE article_id = ? AND package_id IS NOT NULL\n"
        "ORDER BY created_at DESC, id DESC\nLIMIT 1",
        {articleId});
  });
}

}  // namespace ls
