// The highlight library over 20 000 highlights: a keystroke in its search field re-filters every
// loaded highlight (seven lower-cased fields each, prepared once per load), and switching to the
// article mode also groups and orders the articles. Target: a keystroke within 16 ms (one
// frame). The panel's model adds one row reset on top; row texts are made per visible row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// ls_bench links no Qt, and these rules are plain C++ that the app library carries; they are
// compiled in here as they stand.
#include "app/ui/external_link_policy.cpp"
#include "app/notes/highlight_library_presentation.cpp"
#include "core/time/timestamp.h"

namespace {

constexpr int kHighlights = 20000;

struct Library {
  std::vector<ls::HighlightLibraryItem> items;
  std::vector<ls::HighlightSearchKey> keys;
  std::vector<std::string> topics;

  Library() {
    const char* words[] = {"宏观经济的长期趋势", "Large language models", "读书笔记与卡片", "Kubernetes operators",
                           "通胀预期和利率", "产品设计的取舍", "财报季的信号", "The economics of attention"};
    const char* topicNames[] = {"经济", "AI", "阅读", "工程", "设计"};
    const ls::Timestamp base = *ls::parseTimestamp("2026-03-10T12:00:00Z");
    for (int i = 0; i < kHighlights; ++i) {
      ls::HighlightLibraryItem item;
      item.highlight.id = kHighlights - i;
      item.highlight.articleId = i / 7;
      item.highlight.excerpt = std::string(words[i % 8]) + "，第 " + std::to_string(i) + " 段摘抄里较长的一句正文。";
      item.highlight.note = i % 3 ? "" : "我的想法：" + std::string(words[(i + 3) % 8]);
      item.highlight.topic = topicNames[i % 5];
      item.highlight.usage = i % 2 ? "写作素材" : "";
      item.articleTitle = "文章 " + std::to_string(i / 7) + "：" + words[(i / 7) % 8];
      item.articleSourceUrl = "https://example.com/articles/" + std::to_string(i / 7);
      item.articleTopic = topicNames[(i / 7) % 5];
      if (i % 4 == 0) item.exportedAt = base - std::chrono::minutes(i);
      items.push_back(item);
    }
    for (const auto& item : items) {
      keys.push_back(ls::HighlightLibrarySearchPresentation::key(item));
      topics.push_back(ls::HighlightLibraryPresentation::displayTopic(item));
    }
  }
};

const Library& library() {
  static const Library built;
  return built;
}

// Typing "通胀预期" one character at a time, and a Latin query that matches nothing.
void BM_HighlightLibraryKeystroke(benchmark::State& state) {
  const Library& lib = library();
  const std::vector<std::string> typed = {"通", "通胀", "通胀预", "通胀预期", "Models", "zzz-no-match"};
  std::size_t at = 0;
  for (auto _ : state) {
    const std::string query = ls::HighlightLibrarySearchPresentation::preparedQuery(typed[at++ % typed.size()]);
    auto passed = ls::HighlightLibrarySearchPresentation::filtered(lib.keys, lib.topics, query, "");
    benchmark::DoNotOptimize(passed.data());
  }
  state.SetLabel("20000 highlights, target 16 ms");
}
BENCHMARK(BM_HighlightLibraryKeystroke)->Unit(benchmark::kMillisecond);

void BM_HighlightLibraryArticleOrder(benchmark::State& state) {
  const Library& lib = library();
  const auto passed = ls::HighlightLibrarySearchPresentation::filtered(lib.keys, lib.topics, "", "经济");
  std::vector<const ls::HighlightLibraryItem*> listed;
  for (std::size_t at : passed) listed.push_back(&lib.items[at]);
  for (auto _ : state) {
    auto ids = ls::HighlightLibraryPresentation::sortedArticleIds(listed);
    benchmark::DoNotOptimize(ids.data());
  }
}
BENCHMARK(BM_HighlightLibraryArticleOrder)->Unit(benchmark::kMillisecond);

// Preparing the keys is paid once per load, not per keystroke.
void BM_HighlightLibraryLoadKeys(benchmark::State& state) {
  const Library& lib = library();
  for (auto _ : state) {
    std::vector<ls::HighlightSearchKey> keys;
    keys.reserve(lib.items.size());
    for (const auto& item : lib.items) keys.push_back(ls::HighlightLibrarySearchPresentation::key(item));
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_HighlightLibraryLoadKeys)->Unit(benchmark::kMillisecond);

}  // namespace
