// The library column's list rules over 10 000 articles: switching tab, a keystroke in the search
// field and changing the inbox order each re-filter the loaded rows, sort them and cut them into
// sections. Target: each within 16 ms (one frame). The model adds a row reset on top; row texts
// are made per visible row, not here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

// ls_bench links no Qt, and these rules are plain C++ that the app library carries; they are
// compiled in here as they stand.
#include "app/services/article_library_buckets.cpp"
#include "app/library/library_sidebar_listing.cpp"
#include "app/library/listed_article.cpp"
#include "app/library/library_sidebar_recommendation_presentation.cpp"

namespace {

constexpr int kArticles = 10000;
const ls::Timestamp kNow = *ls::parseTimestamp("2026-03-10T12:00:00Z");

struct Library {
  std::vector<ls::Article> articles;
  ls::LibrarySidebarListing::SearchKeys keys;

  Library() {
    const char* words[] = {"Rust", "宏观经济", "大模型", "财报季", "Kubernetes", "读书笔记", "通胀", "产品设计"};
    const char* classes[] = {"flash", "market", "analysis", "evergreen", "unclassified"};
    for (int i = 0; i < kArticles; ++i) {
      ls::Article article;
      article.id = i + 1;
      article.title = std::string(words[i % 8]) + " 第 " + std::to_string(i) + " 篇 " + words[(i * 7) % 8];
      article.sourceUrl = "https://site" + std::to_string(i % 300) + ".example.com/posts/" + std::to_string(i);
      article.createdAt = kNow - std::chrono::hours(i % 2000);
      if (i % 3 == 0) article.lastImportedAt = kNow - std::chrono::hours(i % 500);
      if (i % 5 == 0) article.publishedAt = kNow - std::chrono::hours(i % 700);
      if (i % 4 == 1) article.completedAt = kNow - std::chrono::hours(i % 300);
      if (i % 10 == 7) article.archivedAt = kNow - std::chrono::hours(i % 100);
      article.valueScore = 4 + (i * 37) % 57;
      article.timelinessClass = classes[i % 5];
      article.timelinessBonus = (i % 5 == 0) ? 40 : (i % 5 == 1 ? 20 : 0);
      article.highlightCount = i % 7 == 0 ? 2 : 0;
      article.wordCount = (i * 131) % 6000;
      articles.push_back(std::move(article));
    }
    for (const auto& article : articles) keys.add(ls::LibrarySidebarListing::searchKey(article));
  }
};

const Library& library() {
  static const Library instance;
  return instance;
}

// What the model does on each change: filter and sort, then sections or recommendation groups.
std::size_t listing(ls::ArticleLibraryBucket tab, bool smartSort, std::string_view search) {
  const auto& lib = library();
  auto rows = ls::LibrarySidebarListing::filteredIndices(lib.articles, lib.keys, tab, smartSort, search, kNow);
  if (tab == ls::ArticleLibraryBucket::inbox && smartSort) {
    std::size_t high = 0;
    for (std::size_t index : rows)
      high += ls::LibrarySidebarRecommendationPresentation::isHighlyRecommended(lib.articles[index], kNow);
    return rows.size() + high;
  }
  std::vector<const ls::Article*> listed;
  listed.reserve(rows.size());
  for (std::size_t index : rows) listed.push_back(&lib.articles[index]);
  return ls::LibrarySidebarListing::dateSections(listed, tab, kNow).size() + rows.size();
}

void BM_LibraryTabSwitch(benchmark::State& state) {
  library();
  const auto tab = static_cast<ls::ArticleLibraryBucket>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(listing(tab, true, ""));
}
BENCHMARK(BM_LibraryTabSwitch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LibrarySearchKeystroke(benchmark::State& state) {
  library();
  const char* typed[] = {"r", "ru", "rus", "rust", "rust 第", "宏", "宏观", "site12.example"};
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(listing(ls::ArticleLibraryBucket::inbox, state.range(0) != 0, typed[next % 8]));
    ++next;
  }
}
BENCHMARK(BM_LibrarySearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LibrarySortChange(benchmark::State& state) {
  library();
  bool smart = false;
  for (auto _ : state) {
    smart = !smart;
    benchmark::DoNotOptimize(listing(ls::ArticleLibraryBucket::inbox, smart, ""));
  }
}
BENCHMARK(BM_LibrarySortChange)->Unit(benchmark::kMillisecond);

}  // namespace
