/*
 * Builds the article queries from shared text pieces and turns each result row into an Article. A
 * query is a column list, two computed columns and a tail that picks and orders the rows; its
 * result names are resolved to positions, through which a Reader fetches the values. The strict
 * mapping is tried first, and a DatabaseError from it leads to a reduced article, so one bad value
 * does not cost the caller the rest of the list. The aliases in the SQL, the Column enum and
 * kNames describe the same columns and have to change together.
 */
#include "core/storage/article_mapper.h"

#include <array>
#include <mutex>
#include <optional>
#include <set>

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/row.h"
#include "core/db/statement.h"
#include "core/json/json.h"
#include "core/log/log.h"

namespace ls {

namespace {

// Ends without a comma because the next piece begins with one. The aliases are the names in
// kNames, and buildSummaryQuery searches for some of these phrases literally, so changing their
// wording or spacing affects it too.
constexpr std::string_view kColumns =
    "    articles.id, articles.title, articles.kind, articles.source_url AS sourceUrl,\n"
    "    articles.content, articles.content_html AS contentHtml, articles.file_path AS filePath,\n"
    "    articles.character_count AS characterCount, articles.word_count AS wordCount,\n"
    "    articles.page_count AS pageCount, articles.created_at AS createdAt,\n"
    "    articles.updated_at AS updatedAt, articles.quality_status AS qualityStatus,\n"
    "    articles.import_warnings AS importWarnings, articles.content_length AS contentLength,\n"
    "    articles.html_length AS htmlLength, articles.last_imported_at AS lastImportedAt,\n"
    "    articles.completed_at AS completedAt, articles.archived_at AS archivedAt,\n"
    "    articles.tags, articles.topic,\n"
    "    articles.relevance_score AS relevanceScore, articles.relevance_reason AS relevanceReason,\n"
    "    articles.published_at AS publishedAt, articles.author,\n"
    "    articles.translated_title AS translatedTitle, articles.translated_content AS translatedContent,\n"
    "    articles.source_language AS sourceLanguage,\n"
    "    articles.value_score AS valueScore, articles.timeliness_bonus AS timelinessBonus,\n"
    "    articles.timeliness_class AS timelinessClass, articles.score_reason AS scoreReason";

// The last parenthesis opens the expression for readingStatus; each tail begins by closing it. The
// pieces are valid SQL only when joined in the order buildQuery uses.
constexpr std::string_view kHighlightCount =
    ",\n    (SELECT COUNT(*) FROM highlights WHERE highlights.article_id = articles.id) AS highlightCount,\n    (";

// The first matching branch wins, so completion outranks a mere start. An article with two
// sessions, one of them with completed_minimum_loop = 1, gives 'closed_loop'; with neither flagged
// it gives 'started'; without sessions, 'new'. A NULL completed_at makes its comparison NULL,
// which does not count as true, and the sessions decide.
constexpr std::string_view kReadingStatus =
    "    CASE\n"
    "        WHEN articles.completed_at != '' OR EXISTS (\n"
    "            SELECT 1 FROM reading_sessions\n"
    "            WHERE reading_sessions.article_id = articles.id\n"
    "              AND reading_sessions.completed_minimum_loop = 1\n"
    "        ) THEN 'closed_loop'\n"
    "        WHEN EXISTS (\n"
    "            SELECT 1 FROM reading_sessions WHERE reading_sessions.article_id = articles.id\n"
    "        ) THEN 'started'\n"
    "        ELSE 'new'\n"
    "    END";

constexpr std::string_view kTailById = ") AS readingStatus\nFROM articles\nWHERE articles.id = ?";
constexpr std::string_view kTailList = ") AS readingStatus\nFROM articles\nORDER BY updated_at DESC, id DESC";
// Several articles may share the address; the order together with LIMIT 1 picks the most recently
// updated, and the higher id among equals.
constexpr std::string_view kTailByDedupUrl =
    ") AS readingStatus\nFROM articles\nWHERE source_url_dedup = ?\nORDER BY updated_at DESC, id DESC LIMIT 1";

std::string buildQuery(std::string_view tail) {
  std::string sql = "SELECT ";
  sql.append(kColumns).append(kHighlightCount).append(kReadingStatus).append(tail);
  return sql;
}

// Without the long texts: the stored first 240 characters of the content as the content, no HTML
// and no translation, for views that list every article at once or show one in a row. The row's
// short columns come before its long texts, so the read never reaches those.
std::string buildSummaryQuery(std::string_view tail) {
  std::string sql = buildQuery(tail);
  // The searched phrase must occur in the query exactly as written: when find fails, its npos
  // makes replace throw std::out_of_range. The replacements keep the aliases, so the same names
  // and the same mapping serve full and summary queries.
  const auto replace = [&sql](std::string_view from, std::string_view to) {
    sql.replace(sql.find(from), from.size(), to);
  };
  replace("articles.content, articles.content_html AS contentHtml",
          "articles.content_preview AS content, '' AS contentHtml");
  replace("articles.translated_content AS translatedContent", "'' AS translatedContent");
  return sql;
}

// Result names, in the order of the query; the index of each is looked up once per run.
enum Column : int {
  // The values index kNames and Indices, so a new column goes to the same place in both lists.
  // cColumnCount must stay last, as it gives the arrays their size.
  cId, cTitle, cKind, cSourceUrl, cContent, cContentHtml, cFilePath, cCharacterCount, cWordCount,
  cPageCount, cCreatedAt, cUpdatedAt, cQualityStatus, cImportWarnings, cContentLength, cHtmlLength,
  cLastImportedAt, cCompletedAt, cArchivedAt, cTags, cTopic, cRelevanceScore, cRelevanceReason,
  cPublishedAt, cAuthor, cTranslatedTitle, cTranslatedContent, cSourceLanguage, cValueScore,
  cTimelinessBonus, cTimelinessClass, cScoreReason, cHighlightCount, cReadingStatus, cColumnCount
};

// A surplus name fails to compile, but a forgotten one does not: the array's last entry would
// silently become an empty name, and a name left out in the middle would shift those after it.
constexpr std::array<std::string_view, cColumnCount> kNames{
    "id", "title", "kind", "sourceUrl", "content", "contentHtml", "filePath", "characterCount",
    "wordCount", "pageCount", "createdAt", "updatedAt", "qualityStatus", "importWarnings",
    "contentLength", "htmlLength", "lastImportedAt", "completedAt", "archivedAt", "tags", "topic",
    "relevanceScore", "relevanceReason", "publishedAt", "author", "translatedTitle",
    "translatedContent", "sourceLanguage", "valueScore", "timelinessBonus", "timelinessClass",
    "scoreReason", "highlightCount", "readingStatus"};

using Indices = std::array<std::optional<int>, cColumnCount>;

// A name the source does not have stays without an index; the Reader's methods decide whether that
// is an error or a default.
template <class Source>
Indices resolve(const Source& source) {
  Indices indices;
  for (int c = 0; c < cColumnCount; ++c) indices[c] = source.columnIndex(kNames[c]);
  return indices;
}

// Reads over a Row or a Statement positioned on a row, with indices resolved once.
template <class Source>
class Reader {
 public:
  // Keeps references only, so the source and the indices must outlive the reader.
  Reader(const Source& source, const Indices& indices) : source_(source), indices_(indices) {}

  // A missing column is read by name, so that the toolkit reports it.
  template <class T>
  T required(Column c) const {
    if (const auto& index = indices_[c]) return source_.template get<T>(*index);
    return source_.template get<T>(kNames[c]);
  }
  // The stored value as it is, whatever its type; NULL for a missing column.
  DatabaseValue raw(Column c) const {
    const auto& index = indices_[c];
    return index ? DatabaseValue(source_.value(*index)) : DatabaseValue();
  }
  // Falls back both when the column is missing and when it holds NULL. A value of another type is
  // still passed to the typed read and gets no fallback here.
  template <class T>
  T optional(Column c, T fallback) const {
    const auto& index = indices_[c];
    if (!index) return fallback;
    auto value = source_.template get<std::optional<T>>(*index);
    return value ? std::move(*value) : std::move(fallback);
  }

 private:
  const Source& source_;
  const Indices& indices_;
};

// The strict mapping. Columns read with required must be there and hold the expected type; those
// read with optional may be missing or NULL. Texts with a fixed set of values are compared with
// the known ones, and an unknown text takes the default branch.
template <class Source>
Article mapArticle(const Reader<Source>& r, const Clock& clock) {
  Article a;
  a.id = r.template required<std::int64_t>(cId);
  a.title = r.template required<std::string>(cTitle);
  // Any kind other than "pdf" counts as text.
  a.kind = r.template required<std::string>(cKind) == "pdf" ? ArticleKind::pdf : ArticleKind::text;
  a.sourceUrl = r.template required<std::string>(cSourceUrl);
  a.content = r.template required<std::string>(cContent);
  a.contentHtml = r.template required<std::string>(cContentHtml);
  a.filePath = r.template required<std::string>(cFilePath);
  a.characterCount = r.template required<std::int64_t>(cCharacterCount);
  a.wordCount = r.template required<std::int64_t>(cWordCount);
  a.pageCount = r.template required<std::int64_t>(cPageCount);
  // An unreadable creation or change time reads as "now" rather than failing the whole library.
  const auto created = parseTimestamp(r.template required<std::string>(cCreatedAt));
  const auto updated = parseTimestamp(r.template required<std::string>(cUpdatedAt));
  // The clock is asked only when one of the times is unreadable, and one reading serves both. If
  // just the creation time is bad, the stored update time is kept.
  if (!created || !updated) {
    const Timestamp now = clock.now();
    a.createdAt = created.value_or(now);
    a.updatedAt = updated.value_or(now);
  } else {
    a.createdAt = *created;
    a.updatedAt = *updated;
  }
  a.qualityStatus = r.template required<std::string>(cQualityStatus) == "needs_review"
                        ? ImportQualityStatus::needsReview
                        : ImportQualityStatus::ok;
  a.importWarnings = decodeImportWarnings(r.template required<std::string>(cImportWarnings));
  a.contentLength = r.template required<std::int64_t>(cContentLength);
  a.htmlLength = r.template required<std::int64_t>(cHtmlLength);
  a.lastImportedAt = parseTimestamp(r.template required<std::string>(cLastImportedAt));
  a.completedAt = parseTimestamp(r.template required<std::string>(cCompletedAt));
  a.archivedAt = parseTimestamp(r.template required<std::string>(cArchivedAt));
  a.tags = decodeStringListOrEmpty(r.template required<std::string>(cTags));
  a.topic = r.template required<std::string>(cTopic);
  // Scores and their reasons may be NULL; they then read as 0 and as empty text.
  a.relevanceScore = r.template optional<double>(cRelevanceScore, 0);
  a.relevanceReason = r.template optional<std::string>(cRelevanceReason, {});
  a.publishedAt = parseTimestamp(r.template required<std::string>(cPublishedAt));
  a.author = r.template optional<std::string>(cAuthor, {});
  a.translatedTitle = r.template optional<std::string>(cTranslatedTitle, {});
  a.translatedContent = r.template optional<std::string>(cTranslatedContent, {});
  a.sourceLanguage = r.template optional<std::string>(cSourceLanguage, {});
  a.valueScore = r.template optional<double>(cValueScore, 0);
  a.timelinessBonus = r.template optional<double>(cTimelinessBonus, 0);
  a.timelinessClass = r.template optional<std::string>(cTimelinessClass, {});
  a.scoreReason = r.template optional<std::string>(cScoreReason, {});
  a.highlightCount = r.template required<std::int64_t>(cHighlightCount);
  const std::string status = r.template required<std::string>(cReadingStatus);
  // The texts are those produced by kReadingStatus; anything else, 'new' included, reads as new.
  a.readingStatus = status == "started"       ? ReadingStatus::started
                    : status == "closed_loop" ? ReadingStatus::closedLoop
                                              : ReadingStatus::new_;
  return a;
}

// What can be read of a row that holds a value of another type than its column's: the article
// keeps its place in the library (its tab, its order) and can be opened and removed.
template <class Source>
Article mapUnreadableArticle(const Reader<Source>& r, const Clock& clock) {
  Article a;
  a.id = r.template required<std::int64_t>(cId);
  a.title = std::string(kUnreadableArticleTitle);
  // Looks at the stored value before using it, so a number or NULL in a time column gives an
  // absent time where the strict read could throw.
  const auto time = [&](Column c) {
    const DatabaseValue value = r.raw(c);
    return value.text() ? parseTimestamp(*value.text()) : std::nullopt;
  };
  const Timestamp now = clock.now();
  a.createdAt = time(cCreatedAt).value_or(now);
  a.updatedAt = time(cUpdatedAt).value_or(now);
  a.completedAt = time(cCompletedAt);
  a.archivedAt = time(cArchivedAt);
  // Content, tags, scores and the other fields not set here keep the defaults of Article.
  if (const DatabaseValue url = r.raw(cSourceUrl); url.text()) a.sourceUrl = *url.text();
  return a;
}

// Logs each article id once per run of the program, since a list that is read again and again
// would otherwise repeat the same message. Later errors for the same id, even in another column,
// are not logged.
void logUnreadable(std::int64_t id, const DatabaseError& error) {
  static std::mutex mutex;
  static std::set<std::int64_t> logged;
  {
    // The lock covers the shared set only; the message is written after it is released.
    std::lock_guard lock(mutex);
    if (!logged.insert(id).second) return;
  }
  logger("article-store").error("article " + std::to_string(id) + " has a value that cannot be read (" + error.what() +
                                "); it is listed as unreadable");
}

template <class Source>
Article mapArticleOrUnreadable(const Reader<Source>& r, const Clock& clock) {
  // Only a DatabaseError leads to the reduced article; any other exception passes through to the
  // caller.
  try {
    return mapArticle(r, clock);
  } catch (const DatabaseError& error) {
    Article unreadable = mapUnreadableArticle(r, clock);
    logUnreadable(unreadable.id, error);
    return unreadable;
  }
}

}  // namespace

// Resolves the names for each row it is given, unlike forEach, which does so once per query. The
// indices need a named variable because the reader refers to them.
Article ArticleMapper::article(const Row& row, const Clock& clock) {
  const Indices indices = resolve(row);
  return mapArticleOrUnreadable(Reader<Row>(row, indices), clock);
}

bool ArticleMapper::exists(Connection& db, std::int64_t id) {
  return db.fetchOne("SELECT id FROM articles WHERE id = ?", {id}).has_value();
}

namespace article_query {

// The five texts are built on the first call and live until the program ends, so the returned
// reference stays valid. C++ makes this first initialisation safe when several threads arrive
// together.
const std::string& sql(Tail tail) {
  static const std::string byId = buildQuery(kTailById);
  static const std::string list = buildQuery(kTailList);
  static const std::string byDedupUrl = buildQuery(kTailByDedupUrl);
  static const std::string listSummaries = buildSummaryQuery(kTailList);
  static const std::string summaryById = buildSummaryQuery(kTailById);
  switch (tail) {
    case Tail::listSummaries: return listSummaries;
    case Tail::summaryById: return summaryById;
    case Tail::byId: return byId;
    case Tail::list: return list;
    case Tail::byDedupUrl: return byDedupUrl;
  }
  // Reached only with a value outside the tails listed above.
  return list;
}

void forEach(Connection& db, Tail tail, const StatementArguments& arguments, const Clock& clock,
             const std::function<void(Article&&)>& each) {
  auto statement = db.cachedStatement(sql(tail));
  statement->setArguments(arguments);
  // Filled at the first row and reused for the later ones, since the columns stay the same within
  // a run. A query without rows never resolves them.
  std::optional<Indices> indices;
  while (statement->step()) {
    if (!indices) indices = resolve(*statement);
    // The callback runs before the next step and receives the article as an rvalue, so it can take
    // over the long texts without copying them. An exception from it ends the loop.
    each(mapArticleOrUnreadable(Reader<Statement>(*statement, *indices), clock));
    if (tail != Tail::list && tail != Tail::listSummaries) break;  // the other tails read one article
  }
}

// Holds all articles in memory at once, where forEach hands them over singly. No match gives an
// empty vector, and the tails that read one article give at most one element.
std::vector<Article> fetch(Connection& db, Tail tail, const StatementArguments& arguments,
                           const Clock& clock) {
  std::vector<Article> articles;
  forEach(db, tail, arguments, clock, [&articles](Article&& article) { articles.push_back(std::move(article)); });
  return articles;
}

}  // namespace article_query

}  // namespace ls
