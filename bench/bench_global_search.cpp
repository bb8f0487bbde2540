// The global search, keystroke by keystroke, over 100 000 knowledge chunks of 2 000 realistic
// articles (bench/library: the corpus pages as imports store them, about 100 KB of text and HTML
// each): each article's summary and whole body, and highlight, note and AI-exchange sized pieces
// of its text. Every prefix of each query, from its first character, is one search as the panel
// runs it after the typing pause: the knowledge store's search over the index of short terms the
// app builds, the dedupe, the hits' article titles and the snippets. Target: the 95th percentile
// within 50 ms. The index's build time and size are reported; "scan" runs the same keystrokes
// without it. HitTitles sets the titles' read (that column alone) against whole articles;
// IndexFreed times the freeing of the index when the panel closes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/search/global_search_run.h"
#include "bench/library/realistic_library.h"
#include "bench/sqlite_support.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/knowledge_chunk_store.h"
#include "core/knowledge/knowledge_gram_index.h"
#include "core/knowledge/knowledge_ingestor.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kChunks = 100000;
constexpr int kChunksPerArticle = 50;

struct Fixture {
  ls::bench::BenchDir dir;
  std::shared_ptr<ls::DezavIdazirod> database;
  std::shared_ptr<ls::ArticleStore> articles;
  std::unique_ptr<ls::GlobalSearchRun> search;
  std::vector<std::string> queries;
  double indexBuildMs = 0;
};

std::string piece(const std::string& text, std::size_t offset, std::size_t length) {
  const auto start = [&](std::size_t at) {
    at = std::min(at, text.size());
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  const std::size_t from = start(offset % text.size());
  return text.substr(from, start(from + length) - from);
}

// Words of the pages as a reader would type them: single words and two-word phrases.
std::vector<std::string> chooseQueries(const std::vector<std::string>& texts) {
  std::vector<std::string> out = {"隐私", "阅读习惯"};
  for (std::size_t t = 0; t < texts.size() && out.size() < 30; t += 3) {
    std::vector<std::string> words;
    std::string word;
    for (char c : texts[t]) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        word += c;
      } else {
        if (word.size() >= 5) words.push_back(word);
        word.clear();
      }
    }
    if (words.size() > 40) {
      out.push_back(words[17]);
      out.push_back(words[31] + " " + words[32]);
    }
  }
  return out;
}

Fixture& fixture() {
  static const std::unique_ptr<Fixture> made = [] {
    auto f = std::make_unique<Fixture>();
    f->database = std::make_shared<ls::DezavIdazirod>(f->dir.file("larkspan.sqlite"),
                                                      ls::ImportedHtmlStartupResanitization::skip);
    ls::KnowledgeChunkStore ensure(*f->database);
    f->articles = std::make_shared<ls::ArticleStore>(*f->database);
    ls::realistic_library::Options options;
    options.articles = kChunks / kChunksPerArticle;
    options.completedEvery = 0;
    options.removedEvery = 0;
    if (ls::realistic_library::pages(options.corpusDir).empty()) return f;
    ls::realistic_library::fill(*f->database->dbWriter(), options);
    std::vector<std::string> texts;
    f->database->dbWriter()->write([&](ls::Connection& db) {
      static const char* const kinds[] = {"highlight", "note", "ai_qa"};
      std::int64_t chunkId = 0;
      for (const ls::Row& row : db.fetchAll("SELECT id, content FROM articles ORDER BY id")) {
        const std::int64_t articleId = row.get<std::int64_t>(0);
        const std::string text = ls::text::trimWhitespace(row.get<std::string>(1));
        if (text.empty()) continue;
        for (int i = 0; i < kChunksPerArticle; ++i) {
          std::string kind, content;
          if (i == 0) {
            kind = "article_summary", content = ls::KnowledgeIngestor::cutText(text, 500);
          } else if (i == 1) {
            kind = "article_body", content = ls::KnowledgeIngestor::cutText(text, 100000);
          } else {
            kind = kinds[i % 3];
            content = piece(text, static_cast<std::size_t>(articleId) * 7919 + static_cast<std::size_t>(i) * 613,
                            120 + static_cast<std::size_t>((articleId + i) % 5) * 60);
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
        texts.push_back(text);
      }
    });
    const auto start = Clock::now();
    f->search = std::make_unique<ls::GlobalSearchRun>(f->database);
    f->search->gramIndex()->waitUntilBuilt(std::chrono::minutes(5));
    f->indexBuildMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    f->queries = chooseQueries(texts);
    return f;
  }();
  return *made;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const std::size_t index =
      std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
  return values[index];
}

// Every keystroke of every query, timed, through `search`.
template <typename Search>
std::vector<double> typeEveryQuery(const Fixture& f, Search search) {
  std::vector<double> times;
  for (const std::string& query : f.queries) {
    const std::size_t characters = ls::text::graphemeCount(query);
    for (std::size_t n = 1; n <= characters; ++n) {
      const std::string typed = ls::text::trimWhitespace(ls::text::graphemePrefix(query, n));
      if (typed.empty()) continue;
      const auto start = Clock::now();
      search(typed);
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  return times;
}

void report(benchmark::State& state, const std::vector<double>& times) {
  state.counters["searches"] = static_cast<double>(times.size());
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p95_ms"] = percentile(times, 0.95);
  state.counters["max_ms"] = percentile(times, 1.0);
  state.counters["within_50ms_at_p95"] = percentile(times, 0.95) <= 50.0 ? 1 : 0;
}

void BM_GlobalSearchPerKeystroke(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.search) {
    state.SkipWithError("no readable corpus pages");
    return;
  }
  std::vector<double> times;
  std::size_t results = 0;
  for (auto _ : state)
    times = typeEveryQuery(f, [&](const std::string& typed) {
      for (const auto& section : f.search->run(typed)) results += section.results.size();
    });
  report(state, times);
  state.counters["index_build_ms"] = f.indexBuildMs;
  state.counters["index_MB"] = static_cast<double>(f.search->gramIndex()->postingBytes()) / 1e6;
  benchmark::DoNotOptimize(results);
}
BENCHMARK(BM_GlobalSearchPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1);

// The store's search alone, with the index and with the scan it replaces.
void BM_GlobalSearchStoreOnly(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.search) {
    state.SkipWithError("no readable corpus pages");
    return;
  }
  const bool indexed = state.range(0) == 1;
  const ls::KnowledgeChunkStore store(f.database->dbWriter(), ls::SystemClock::shared(),
                                      indexed ? f.search->gramIndex() : nullptr);
  std::vector<double> times;
  std::size_t results = 0;
  for (auto _ : state)
    times = typeEveryQuery(f, [&](const std::string& typed) {
      results += store.search(typed, std::nullopt, ls::GlobalSearchRun::hitLimit).size();
    });
  report(state, times);
  benchmark::DoNotOptimize(results);
}
BENCHMARK(BM_GlobalSearchStoreOnly)->ArgName("indexed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The hits' titles of every keystroke: the title column alone (narrow 1), as the search reads
// them, against a whole article read for each hit's article (narrow 0), as it read them before.
void BM_GlobalSearchHitTitles(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.search) {
    state.SkipWithError("no readable corpus pages");
    return;
  }
  const bool narrow = state.range(0) == 1;
  const ls::KnowledgeChunkStore store(f.database->dbWriter(), ls::SystemClock::shared(), f.search->gramIndex());
  std::vector<std::vector<std::int64_t>> hitArticles;
  typeEveryQuery(f, [&](const std::string& typed) {
    std::vector<std::int64_t> ids;
    for (const auto& hit : store.search(typed, std::nullopt, ls::GlobalSearchRun::hitLimit)) ids.push_back(hit.articleId);
    hitArticles.push_back(std::move(ids));
  });
  std::vector<double> times;
  std::size_t titles = 0;
  for (auto _ : state) {
    times.clear();
    for (const auto& ids : hitArticles) {
      const auto start = Clock::now();
      if (narrow) {
        titles += ls::article_light_reads::titles(*f.database->dbWriter(), ids).size();
      } else {
        std::set<std::int64_t> distinct(ids.begin(), ids.end());
        for (std::int64_t id : distinct) titles += f.articles->get(id) ? 1 : 0;
      }
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  state.counters["p50_ms"] = percentile(times, 0.5);
  state.counters["p95_ms"] = percentile(times, 0.95);
  benchmark::DoNotOptimize(titles);
}
BENCHMARK(BM_GlobalSearchHitTitles)->ArgName("narrow")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// Freeing the index of short terms, as the closing of the panel lets it go (on the pool, as the
// time shows it must).
void BM_GlobalSearchIndexFreed(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.search) {
    state.SkipWithError("no readable corpus pages");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto index = std::make_shared<ls::KnowledgeGramIndex>(f.database->dbWriter());
    index->startBuilding();
    index->waitUntilBuilt(std::chrono::minutes(5));
    state.ResumeTiming();
    index.reset();
  }
}
BENCHMARK(BM_GlobalSearchIndexFreed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
