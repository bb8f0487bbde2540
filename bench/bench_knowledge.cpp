// Knowledge search and ingestion over the corpus pages.
//
// Search: 100 000 chunks cut from the pages' readable text (summaries, bodies, and highlight,
// note and AI-exchange sized pieces), queried with a mixed set (English and Chinese, one to four
// words, common and rare). The store's search (quoted pattern, join, mapping, dedupe and display
// order) is set against a bare FTS5 MATCH of the same pattern through the sqlite3 C API, query by
// query (best of a few runs each); the budget is 1.5 times the bare median and p99. Tokens of
// fewer than three characters, which a bare MATCH cannot find at all, are timed on their own, through
// the in-memory index of short terms the app's global search builds (and through the scan of the
// chunk texts that stands in without it).
//
// Ingestion: an article made of each page's readable text with a few highlights and a note,
// ingested with its vault preview, against the Markdown conversion of the same page; the budget
// is 3 times the conversion, taken as the median per page.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/sqlite_support.h"
#include "core/cleaning/html_to_markdown.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/readable_body_text.h"
#include "core/knowledge/knowledge_chunk_store.h"
#include "core/knowledge/knowledge_gram_index.h"
#include "core/knowledge/knowledge_ingestor.h"
#include "core/knowledge/knowledge_search.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"

namespace {

using ls::bench::BenchDir;
using ls::bench::RawDatabase;
using Clock = std::chrono::steady_clock;

constexpr int kChunks = 100000;
constexpr int kChunksPerArticle = 50;
constexpr std::size_t kBodyCharacters = 4000;
constexpr int kLimit = 40;

// The pages' readable text, pages without any left out.
const std::vector<std::string>& pageTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const auto& page : ls::bench::pages()) {
      std::string text = ls::text::trimWhitespace(ls::htmlArticleBodyText(page.bytes));
      if (ls::text::scalarCount(text) >= 400) out.push_back(std::move(text));
    }
    return out;
  }();
  return texts;
}

// A piece of about `length` bytes from `offset`, both moved to character starts.
std::string piece(const std::string& text, std::size_t offset, std::size_t length) {
  const auto start = [&](std::size_t at) {
    at = std::min(at, text.size());
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  const std::size_t from = start(offset % text.size());
  return text.substr(from, start(from + length) - from);
}

struct SearchFixture {
  BenchDir dir;
  std::unique_ptr<ls::DezavIdazirod> database;
  std::unique_ptr<ls::KnowledgeChunkStore> store;
  std::shared_ptr<ls::KnowledgeGramIndex> gramIndex;  // built as the global search builds it
  std::unique_ptr<RawDatabase> raw;
  std::vector<std::string> indexedQueries;
  std::vector<std::string> shortQueries;
};

bool isHan(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

// Words and runs of Chinese characters with their frequencies, for common and rare queries.
void chooseQueries(const std::vector<std::string>& texts, SearchFixture& fixture) {
  std::map<std::string, int> words;
  std::map<std::string, int> hanRuns;
  for (const std::string& text : texts) {
    std::string word;
    std::u32string han;
    const std::u16string units = ls::text::toUtf16(text);
    for (char16_t unit : units) {
      const char32_t c = unit;
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        word += static_cast<char>(c | 0x20);
      } else {
        if (word.size() >= 4) ++words[word];
        word.clear();
      }
      if (isHan(c)) {
        han += c;
        if (han.size() >= 4) {
          std::string run;
          for (char32_t h : han.substr(han.size() - 4)) run += ls::text::fromCodePoint(h);
          ++hanRuns[run];
        }
      } else {
        han.clear();
      }
    }
  }
  const auto pick = [](const std::map<std::string, int>& counts, bool common, std::size_t n) {
    std::vector<std::pair<int, std::string>> ranked;
    for (const auto& [text, count] : counts) ranked.emplace_back(count, text);
    std::sort(ranked.begin(), ranked.end(), [common](const auto& a, const auto& b) {
      return common ? a.first > b.first : (a.first != b.first ? a.first < b.first : a.second < b.second);
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && out.size() < n; i += common ? 1 : 97) out.push_back(ranked[i].second);
    return out;
  };
  const auto commonWords = pick(words, true, 12), rareWords = pick(words, false, 12);
  const auto commonHan = pick(hanRuns, true, 12), rareHan = pick(hanRuns, false, 12);
  auto& queries = fixture.indexedQueries;
  for (const auto* list : {&commonWords, &rareWords, &commonHan, &rareHan})
    for (std::size_t i = 0; i < list->size(); ++i) {
      queries.push_back((*list)[i]);  // one word
      if (i + 1 < list->size() && i % 3 == 0) queries.push_back((*list)[i] + " " + (*list)[i + 1]);
      if (i + 3 < list->size() && i % 3 == 1)
        queries.push_back((*list)[i] + " " + (*list)[i + 1] + " " + (*list)[i + 2] + " " + (*list)[i + 3]);
    }
  if (!commonWords.empty() && !rareHan.empty()) queries.push_back(commonWords[0] + " " + rareHan[0]);
  if (!commonHan.empty() && !rareWords.empty()) queries.push_back(commonHan[0] + " " + rareWords[0]);
  for (const std::string& run : commonHan)
    if (fixture.shortQueries.size() < 6) fixture.shortQueries.push_back(ls::text::graphemePrefix(run, 2));
  for (const char* shortWord : {"ai", "Go", "C#", "iOS 系统"}) fixture.shortQueries.push_back(shortWord);
}

SearchFixture& searchFixture() {
  static const std::unique_ptr<SearchFixture> fixture = [] {
    auto owned = std::make_unique<SearchFixture>();
    SearchFixture& f = *owned;
    const auto& texts = pageTexts();
    f.database = std::make_unique<ls::DezavIdazirod>(f.dir.file("larkspan.sqlite"),
                                                     ls::ImportedHtmlStartupResanitization::skip);
    f.store = std::make_unique<ls::KnowledgeChunkStore>(*f.database);
    if (texts.empty()) return owned;
    f.database->dbWriter()->write([&](ls::Connection& db) {
      static const char* const kinds[] = {"highlight", "note", "ai_qa"};
      const int articles = kChunks / kChunksPerArticle;
      std::int64_t chunkId = 0;
      for (int a = 0; a < articles; ++a) {
        const std::string& text = texts[static_cast<std::size_t>(a) % texts.size()];
        db.execute("INSERT INTO articles (title, kind, created_at, updated_at, topic) VALUES (?, 'text', ?, ?, ?)",
                   {"文章 " + std::to_string(a), "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z",
                    a % 3 == 0 ? "AI" : (a % 3 == 1 ? "投资" : "")});
        const std::int64_t articleId = db.lastInsertedRowID();
        for (int i = 0; i < kChunksPerArticle; ++i) {
          std::string kind, content;
          if (i == 0) {
            kind = "article_summary", content = ls::KnowledgeIngestor::cutText(text, 500);
          } else if (i == 1) {
            kind = "article_body", content = ls::KnowledgeIngestor::cutText(text, kBodyCharacters);
          } else {
            kind = kinds[i % 3];
            content = piece(text, static_cast<std::size_t>(a) * 7919 + static_cast<std::size_t>(i) * 613,
                            120 + static_cast<std::size_t>((a + i) % 5) * 60);
          }
          ++chunkId;
          db.execute(
              "INSERT INTO knowledge_chunks (id, article_id, chunk_kind, content, source_url, stable_key, "
              "source_created_at, ingested_at) VALUES (?, ?, ?, ?, '', ?, '2024-01-01T00:00:00Z', "
              "'2024-01-01T00:00:00Z')",
              {chunkId, articleId, kind, content, "article:" + std::to_string(articleId) + ":" + std::to_string(i)});
          db.execute("INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id) VALUES (?, ?, ?, ?)",
                     {chunkId, content, kind, articleId});
        }
      }
    });
    f.gramIndex = ls::KnowledgeGramIndex::shared(f.database->dbWriter());
    f.gramIndex->startBuilding();
    f.gramIndex->waitUntilBuilt(std::chrono::minutes(5));
    f.raw = std::make_unique<RawDatabase>(f.dir.file("larkspan.sqlite"));
    chooseQueries(texts, f);
    return owned;
  }();
  return *fixture;
}

// The bare match: the same quoted pattern, best rows first, the text read out.
std::size_t bareMatch(RawDatabase& raw, const std::string& pattern) {
  static sqlite3_stmt* statement = raw.prepare(
      "SELECT rowid, content, chunk_kind, article_id FROM knowledge_chunks_fts "
      "WHERE knowledge_chunks_fts MATCH ? ORDER BY rank LIMIT " + std::to_string(kLimit));
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, 1));
  return bytes;
}

template <class Work>
double bestOf(int runs, Work work) {
  auto fastest = Clock::duration::max();
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    work();
    fastest = std::min(fastest, Clock::now() - start);
  }
  return std::chrono::duration<double, std::micro>(fastest).count();
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

void BM_KnowledgeSearchVsBareMatch(benchmark::State& state) {
  SearchFixture& f = searchFixture();
  if (f.indexedQueries.empty()) {
    state.SkipWithError("no readable corpus pages");
    return;
  }
  std::vector<double> store, bare;
  std::size_t hits = 0;
  for (auto _ : state) {
    store.clear();
    bare.clear();
    for (const std::string& query : f.indexedQueries) {
      const std::string pattern = *ls::KnowledgeSearch::ftsMatchPattern(query);
      bare.push_back(bestOf(5, [&] { benchmark::DoNotOptimize(bareMatch(*f.raw, pattern)); }));
      store.push_back(bestOf(5, [&] { hits += f.store->search(query, std::nullopt, kLimit).size(); }));
    }
  }
  state.counters["queries"] = static_cast<double>(f.indexedQueries.size());
  state.counters["store_median_us"] = percentile(store, 0.5);
  state.counters["bare_median_us"] = percentile(bare, 0.5);
  state.counters["store_p99_us"] = percentile(store, 0.99);
  state.counters["bare_p99_us"] = percentile(bare, 0.99);
  state.counters["median_ratio"] = percentile(store, 0.5) / percentile(bare, 0.5);
  state.counters["p99_ratio"] = percentile(store, 0.99) / percentile(bare, 0.99);
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_KnowledgeSearchVsBareMatch)->Unit(benchmark::kMillisecond)->Iterations(1);

// Tokens the trigram index cannot find: through the app's index of short terms (indexed 1), and
// through the scan of the chunk texts that stands in while it is built (indexed 0).
void BM_KnowledgeSearchShortTerms(benchmark::State& state) {
  SearchFixture& f = searchFixture();
  if (f.shortQueries.empty()) {
    state.SkipWithError("no readable corpus pages");
    return;
  }
  const ls::KnowledgeChunkStore store(f.database->dbWriter(), ls::SystemClock::shared(),
                                      state.range(0) == 1 ? f.gramIndex : nullptr);
  std::vector<double> times;
  for (auto _ : state) {
    times.clear();
    for (const std::string& query : f.shortQueries)
      times.push_back(bestOf(3, [&] { benchmark::DoNotOptimize(store.search(query, std::nullopt, kLimit)); }));
  }
  state.counters["median_us"] = percentile(times, 0.5);
  state.counters["max_us"] = percentile(times, 1.0);
}
BENCHMARK(BM_KnowledgeSearchShortTerms)->ArgName("indexed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KnowledgeIngestVsMarkdown(benchmark::State& state) {
  const auto& files = ls::bench::pages();
  if (files.empty()) {
    state.SkipWithError("no web-pages/*.html in the corpus");
    return;
  }
  BenchDir dir;
  ls::DezavIdazirod database(dir.file("larkspan.sqlite"), ls::ImportedHtmlStartupResanitization::skip);
  const std::string vault = dir.file("vault");
  ls::KnowledgeIngestor ingestor(database.dbWriter(), nullptr, true, ls::SystemClock::shared(),
                                 [vault](const ls::SettingsStore*) { return vault; });
  std::vector<double> ratios;
  for (auto _ : state) {
    ratios.clear();
    for (const auto& file : files) {
      const std::string text = ls::htmlArticleBodyText(file.bytes);
      const std::int64_t article = database.dbWriter()->write([&](ls::Connection& db) {
        db.execute("INSERT INTO articles (title, kind, content, created_at, updated_at) VALUES (?, 'text', ?, ?, ?)",
                   {file.name, text, "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z"});
        const std::int64_t id = db.lastInsertedRowID();
        for (int i = 0; i < 5; ++i)
          db.execute("INSERT INTO highlights (article_id, excerpt, note, created_at) VALUES (?, ?, '想法', ?)",
                     {id, piece(text.empty() ? file.name : text, static_cast<std::size_t>(i) * 997, 160),
                      "2024-01-01T00:00:00Z"});
        db.execute("INSERT INTO notes (article_id, body, updated_at) VALUES (?, '读后感', '2024-01-01T00:00:00Z')", {id});
        return id;
      });
      const double markdown = bestOf(3, [&] { benchmark::DoNotOptimize(ls::HtmlToMarkdown::convert(file.bytes)); });
      const double ingest = bestOf(3, [&] { benchmark::DoNotOptimize(ingestor.ingest(article)); });
      ratios.push_back(ingest / std::max(markdown, 1e-3));
    }
  }
  state.counters["median_ratio"] = percentile(ratios, 0.5);
  state.counters["worst_ratio"] = percentile(ratios, 1.0);
}
BENCHMARK(BM_KnowledgeIngestVsMarkdown)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
