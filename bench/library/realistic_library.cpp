/*
 * Turns corpus pages into article rows and writes them to a library database. Each page is
 * prepared once per process and cached; fill then cycles through the prepared pages, giving every
 * article its own times and, by its position, a completed, removed or waiting state. fillFile
 * opens and migrates a database around fill and afterwards has knowledge made for some articles.
 * sharedLibraryFile caches whole filled files on top of that. Both caches sit behind their own
 * mutex and hand out references that last as long as the process.
 */
#include "bench/library/realistic_library.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "bench/sqlite_support.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/db/connection.h"
#include "core/db/database_pool.h"
#include "core/db/database_writer.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/importing/article_readable_length.h"
#include "core/importing/assess_import_quality.h"
#include "core/json/json.h"
#include "core/knowledge/knowledge_ingestor.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/metrics/article_score_model.h"
#include "core/metrics/investment_relevance_scorer.h"
#include "core/storage/database_schema.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"

namespace ls::realistic_library {

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The extraction library's title and byline for the page, where the corpus has them.
struct PageMeta {
  std::string title;
  std::string byline;
};

// Metadata is optional: a missing file, unparsable JSON or a value that is not an object gives two
// empty strings. Each field is taken on its own, so a byline of null still leaves the title
// usable.
PageMeta metaOf(const std::filesystem::path& path) {
  PageMeta meta;
  if (!std::filesystem::exists(path)) return meta;
  const auto json = parseJson(fileText(path));
  if (!json || !json->is_object()) return meta;
  if (auto it = json->find("title"); it != json->end() && it->is_string()) meta.title = it->get<std::string>();
  if (auto it = json->find("byline"); it != json->end() && it->is_string()) meta.byline = it->get<std::string>();
  return meta;
}

// The page's name without its trailing number: "nytimes-2" -> "nytimes", so that pages of one site
// share a host.
std::string siteOf(const std::string& name) {
  // "Foo_Bar-12" first becomes "foo-bar-12", then loses "2", "1" and "-" from the end to give
  // "foo-bar". Digits inside the name stay; a name of digits alone ends up empty and falls back to
  // "pages".
  std::string site;
  for (char c : name) site += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
  while (!site.empty() && (site.back() == '-' || std::isdigit(static_cast<unsigned char>(site.back())))) site.pop_back();
  return site.empty() ? std::string("pages") : site;
}

std::string textOf(const std::string& cleanedHtml) {
  const auto document = html::Document::parse(cleanedHtml);
  const html::Element* root = document ? document->documentElement() : nullptr;
  if (!root) return {};
  std::string text = text::trimWhitespace(root->text());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // These two bytes are the UTF-8 form of the no-break space. They become one plain space, and
    // the extra step of `i` passes over the second byte, which alone would be broken UTF-8.
    if (text.compare(i, 2, "\xC2\xA0") == 0) {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string hostOf(const std::string& site) { return site + ".example.org"; }

// The order matters: content, title and word count must be settled before the quality and score
// steps, which read them. Nothing here depends on the clock or on options, which is what lets one
// result serve every library made in the process.
Page preparePage(const std::filesystem::path& file) {
  Page page;
  page.name = file.stem().string();
  const std::string raw = fileText(file);
  const PageMeta meta = metaOf(file.parent_path() / (page.name + ".meta.json"));
  const std::string host = hostOf(siteOf(page.name));
  page.sourceUrl = "https://" + host + "/articles/" + page.name;

  // The sanitiser gets the same made-up address that is stored later, so cleaning, quality and the
  // article row agree on where the page came from.
  const HtmlSanitizationResult sanitized = HtmlSanitizer::sanitizeWithDiagnostics(raw, page.sourceUrl);
  ArticleStore::CreateInput& input = page.input;
  input.content = textOf(sanitized.html);
  input.contentHtml = sanitized.html;
  input.title = text::trimWhitespace(meta.title);
  // The raw page is parsed only when the metadata gave no title. The cleaned HTML is not used for
  // this; the title is looked for in the page as it was read.
  if (input.title.empty()) {
    const auto document = html::Document::parse(raw);
    if (document) input.title = text::trimWhitespace(document->title());
  }
  if (input.title.empty()) input.title = page.name;
  input.author = text::trimWhitespace(meta.byline);

  const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(input.contentHtml);
  input.characterCount = length.characterCount;
  input.wordCount = length.wordCount;
  // Rounds up to pages of 1500 characters, with at least one page: 0 gives 1, 1500 gives 1 and
  // 1501 gives 2.
  input.pageCount = std::max<std::int64_t>(1, (input.characterCount + 1499) / 1500);

  QualityAssessmentInput quality;
  quality.text = input.content;
  quality.html = sanitized.html;
  quality.captureMetadataHtml = raw;
  quality.usedFallback = true;
  quality.sourceUrl = page.sourceUrl;
  const ImportQualityAssessment assessment = assessImportQuality(quality);
  input.qualityStatus = assessment.qualityStatus;
  input.importWarnings = assessment.importWarnings;

  // Both scorers get the same title, 500-character excerpt and host, so their columns describe the
  // same input.
  const std::string excerpt = text::graphemePrefix(input.content, 500);
  const auto relevance = InvestmentRelevanceScorer::score(input.title, excerpt, host);
  input.relevanceScore = relevance.score;
  input.relevanceReason = relevance.reason;
  const auto components = ArticleScoreModel::components(input.title, excerpt, host, input.wordCount, {});
  input.valueScore = components.valueScore;
  input.timelinessBonus = components.timelinessBonus;
  input.timelinessClass = std::string(toRaw(components.timelinessClass));
  input.scoreReason = components.reason;
  return page;
}

std::vector<Page> preparePages(const std::filesystem::path& corpusDir) {
  std::vector<std::filesystem::path> files;
  // An unreadable or missing folder leaves the loop without entries, and the result is an empty
  // list; fill is where that becomes an error.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(corpusDir / "web-pages", error))
    if (entry.is_regular_file() && entry.path().extension() == ".html") files.push_back(entry.path());
  // Directory order is unspecified. Sorting fixes which page each article index gets, so the same
  // corpus gives the same library.
  std::sort(files.begin(), files.end());
  std::vector<Page> pages;
  pages.reserve(files.size());
  for (const auto& file : files) {
    Page page = preparePage(file);
    // A page the sanitiser empties would be refused by an import; it is no article.
    if (!page.input.content.empty()) pages.push_back(std::move(page));
  }
  return pages;
}

// The toy form of an article: its first characters only.
void cutTexts(ArticleStore::CreateInput& input, std::size_t limit) {
  // The HTML is rebuilt from the cut text and measured after that, so the character count fits
  // what is stored. Word count, quality and scores keep the values of the full page.
  input.content = text::graphemePrefix(input.content, limit);
  input.contentHtml = "<p>" + input.content + "</p>";
  input.characterCount = ArticleReadableLengthPolicy::measure(input.contentHtml).characterCount;
  input.pageCount = 1;
}

// The article's own copy of its page: the k-th copy (k > 0) has a title and address of its own.
ArticleStore::CreateInput articleInput(const Page& page, std::size_t copy, const Options& options) {
  // Works on a copy, because `page` belongs to the process-wide cache and is used again by later
  // copies and other libraries.
  ArticleStore::CreateInput input = page.input;
  if (options.textLimit) cutTexts(input, *options.textLimit);
  if (copy > 0) {
    // The number shown is copy + 1, so the first repeat is marked 2 and the unmarked original
    // counts as 1.
    input.title += "（" + std::to_string(copy + 1) + "）";
    input.sourceUrl = page.sourceUrl + "-" + std::to_string(copy + 1);
  } else {
    input.sourceUrl = page.sourceUrl;
  }
  // Must follow the choice of address above, since the duplicate key is derived from the final
  // one.
  input.sourceUrlDedup = normalizeImportUrlForDedup(input.sourceUrl);
  return input;
}

// A completed article's reading: one session that reached its minimum loop, and its progress.
std::size_t storeReading(Connection& db, std::int64_t articleId, const ArticleStore::CreateInput& input,
                         Timestamp started, Timestamp ended, bool withHighlights) {
  db.execute(
      "INSERT INTO reading_sessions (article_id, started_at, ended_at, current_page, pages_read,\n"
      "    completed_minimum_loop) VALUES (?, ?, ?, ?, ?, 1)",
      {articleId, lsIso(started), lsIso(ended), input.pageCount, input.pageCount});
  // Read before the next insert, which would replace the last row id; the events and highlights
  // below refer to this session.
  const std::int64_t sessionId = db.lastInsertedRowID();
  // For the 25-minute session that fill passes, half is 750 seconds: one event at 12:30 and one at
  // the end, each lasting 750 seconds.
  const auto half = (ended - started) / 2;
  for (Timestamp at : {started + half, ended})
    db.execute(
        "INSERT INTO reading_events (session_id, article_id, type, occurred_at, duration_seconds)\n"
        "VALUES (?, ?, 'progress', ?, ?)",
        {sessionId, articleId, lsIso(at), static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(half).count())});
  if (!withHighlights) return 0;
  const std::string text = text::graphemePrefix(input.content, 400);
  const std::string first = text::graphemePrefix(text, 120);
  // `first` is a prefix of `text`, so its byte length is where the rest begins and no character is
  // split. The excerpts are characters 1 to 120 and 121 to 400 at most.
  const std::string second = text.substr(first.size());
  std::size_t stored = 0;
  for (const std::string& excerpt : {first, second}) {
    // A text of 120 characters or fewer leaves `second` empty; it is skipped, and the returned
    // count covers only rows really inserted.
    if (text::trimWhitespace(excerpt).empty()) continue;
    db.execute(
        "INSERT INTO highlights (article_id, session_id, excerpt, note, topic, usage, page_number, created_at)\n"
        "VALUES (?, ?, ?, '', '未分类', '待补', 1, ?)",
        {articleId, sessionId, text::trimWhitespace(excerpt), lsIso(started + half)});
    ++stored;
  }
  return stored;
}

}  // namespace

// A variable that is set but empty counts as unset, so the search goes on to the next name and
// then to the built-in folder.
std::filesystem::path defaultCorpusDir() {
  for (const char* name : {"LS_CORPUS_DIR", "LS_CORPUS"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return LS_REALISTIC_LIBRARY_CORPUS_DIR;
}

const std::vector<Page>& pages(const std::filesystem::path& corpusDir) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::vector<Page>> prepared;
  // Held while the pages are prepared, so a second thread waits for the result instead of doing
  // the same slow work.
  std::lock_guard lock(mutex);
  // Different spellings of one folder, such as "a/../b" and "b", share one entry.
  const auto key = std::filesystem::weakly_canonical(corpusDir);
  if (auto it = prepared.find(key); it != prepared.end()) return it->second;
  return prepared.emplace(key, preparePages(corpusDir)).first->second;
}

Report fill(DatabaseWriter& writer, const Options& options) {
  const std::vector<Page>& corpus = pages(options.corpusDir);
  if (corpus.empty()) throw std::runtime_error("no page in " + (options.corpusDir / "web-pages").string());
  // Taken once, before the first batch, so all articles are dated against the same moment however
  // long the fill takes.
  const Timestamp newest = options.newest.value_or(std::chrono::time_point_cast<std::chrono::seconds>(
      std::chrono::system_clock::now()));
  const std::size_t count = options.articles;
  // A value of 0 would never advance the loop below, so it is raised to 1. With 450 articles and
  // 200 per batch, the writes cover 0 to 199, 200 to 399 and 400 to 449.
  const std::size_t perTransaction = std::max<std::size_t>(1, options.articlesPerTransaction);
  Report report;
  report.pages = std::min(count, corpus.size());
  for (std::size_t begin = 0; begin < count; begin += perTransaction) {
    const std::size_t end = std::min(count, begin + perTransaction);
    writer.write([&](Connection& db) {
      for (std::size_t i = begin; i < end; ++i) {
        // With 3 pages, article 7 uses page 1 (7 % 3) as copy 2 (7 / 3), which is marked 3 in its
        // title and address.
        const Page& page = corpus[i % corpus.size()];
        const ArticleStore::CreateInput input = articleInput(page, i / corpus.size(), options);
        // The first article is the oldest; the last one was imported at `newest`.
        const auto before = count > 1 ? options.span * static_cast<std::int64_t>(count - 1 - i) /
                                            static_cast<std::int64_t>(count - 1)
                                      : std::chrono::hours(0);
        // The offset is in whole hours and multiplied before it is divided. With 3 articles over
        // 8760 hours the offsets are 8760, 4380 and 0. A single article takes the zero branch,
        // which avoids dividing by zero.
        const Timestamp created = std::chrono::time_point_cast<std::chrono::seconds>(newest - before);
        ArticleStore::LoadedTimes times{created, created, std::nullopt, std::nullopt};
        const bool completed = options.completedEvery > 0 && i % options.completedEvery == options.completedEvery - 1;
        // Completion wins when both apply. With 3 and 20, articles 19 and 39 are removed, but 59
        // is completed because 59 % 3 is also 2.
        const bool removed = !completed && options.removedEvery > 0 && i % options.removedEvery == options.removedEvery - 1;
        // Capped so that no completion or removal is dated after `newest`.
        const Timestamp later = std::min(newest, created + std::chrono::hours(24));
        if (completed) times.completed = times.updated = later;
        if (removed) times.archived = times.updated = later;
        const std::int64_t id = ArticleStore::load(db, input, times);
        if (completed) {
          // Uses the count before it is raised below, so the first, fifth and ninth completed
          // articles get highlights.
          const bool withHighlights = (report.completed % 4) == 0;
          report.highlights += storeReading(db, id, input, later - std::chrono::minutes(25), later, withHighlights);
          ++report.completed;
        }
        if (removed) ++report.removed;
        // The HTML is counted in both totals; the text alone is contentBytes minus htmlBytes.
        report.contentBytes += input.content.size() + input.contentHtml.size();
        report.htmlBytes += input.contentHtml.size();
      }
    });
  }
  report.articles = count;
  return report;
}

namespace {

// Steps through positions in the id list, not id values, so gaps in the ids do not matter: with 10
// it takes the 1st, 11th and 21st article. Articles must already be stored.
void ingestKnowledge(const std::shared_ptr<DatabaseWriter>& writer, std::size_t every) {
  if (every == 0) return;
  const KnowledgeIngestor ingestor(writer, std::make_shared<SettingsStore>(writer), false);
  const auto ids = writer->read([](Connection& db) { return db.fetchColumn<std::int64_t>("SELECT id FROM articles ORDER BY id"); });
  for (std::size_t i = 0; i < ids.size(); i += every) ingestor.ingest(ids[i]);
}

}  // namespace

Report fillFile(const std::filesystem::path& path, const Options& options) {
  if (options.lastMigration) {
    auto pool = std::make_shared<DatabasePool>(path.string());
    // SQLite cannot switch to WAL inside a transaction, hence the call without one.
    pool->writeWithoutTransaction([](Connection& db) { db.execute("PRAGMA journal_mode = WAL"); });
    // Stops at the named migration, and must come before fill, which needs the tables.
    makeDatabaseMigrator().migrate(*pool, *options.lastMigration);
    const Report report = fill(*pool, options);
    ingestKnowledge(pool, options.knowledgeEvery);
    return report;
  }
  // The re-cleaning runs over the still empty library, which records today's version as done.
  const DezavIdazirod database(path.string(), ImportedHtmlStartupResanitization::runIfNeeded);
  const Report report = fill(*database.dbWriter(), options);
  ingestKnowledge(database.dbWriter(), options.knowledgeEvery);
  return report;
}

const std::filesystem::path& sharedLibraryFile(const Options& options) {
  static std::mutex mutex;
  static const bench::BenchDir folder;  // goes, with the files, when the process ends
  static std::map<std::string, std::filesystem::path> files;
  // Calls that differ only in `newest` or the batch size share a file, since neither is in the
  // key.
  const std::string key = std::to_string(options.articles) + "-" + std::to_string(options.textLimit.value_or(0)) +
                          "-" + std::to_string(options.span.count()) + "-" + std::to_string(options.completedEvery) +
                          "-" + std::to_string(options.removedEvery) + "-" + std::to_string(options.knowledgeEvery) +
                          "-" + options.lastMigration.value_or("") + "-" +
                          std::filesystem::weakly_canonical(options.corpusDir).string();
  std::lock_guard lock(mutex);
  if (auto it = files.find(key); it != files.end()) return it->second;
  // Entries are never erased and the lock is held, so the map's size gives each new file an unused
  // number.
  const std::filesystem::path path = folder.file(("library-" + std::to_string(files.size()) + ".sqlite").c_str());
  fillFile(path, options);
  // Recorded only after the fill returns, so a path found in the map belongs to a finished
  // library.
  return files.emplace(key, path).first->second;
}

}  // namespace ls::realistic_library
