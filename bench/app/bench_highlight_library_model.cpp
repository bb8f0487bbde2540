// The highlight library panel's model over 20 000 highlights: a keystroke sets the search text,
// which re-filters every loaded highlight and resets the row list, and switching to the article
// mode also groups the listed highlights into cards. Target: a keystroke within 16 ms (one
// frame). Loading prepares the lower-cased search texts once; it is timed on its own.

#include <benchmark/benchmark.h>

#include "bench/app/bench_application.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

#include "app/notes/highlight_library_model.h"

namespace ls {
namespace {

using bench::application;

std::vector<HighlightLibraryItem> sampleItems() {
  const char* words[] = {"宏观经济的长期趋势", "Large language models", "读书笔记与卡片", "Kubernetes operators",
                         "通胀预期和利率", "产品设计的取舍", "财报季的信号", "The economics of attention"};
  const char* topics[] = {"经济", "AI", "阅读", "工程", "设计"};
  std::vector<HighlightLibraryItem> items;
  for (int i = 0; i < 20000; ++i) {
    HighlightLibraryItem item;
    item.highlight.id = 20000 - i;
    item.highlight.articleId = i / 7;
    item.highlight.excerpt = std::string(words[i % 8]) + "，第 " + std::to_string(i) + " 段摘抄里较长的一句正文。";
    item.highlight.note = i % 3 ? "" : "我的想法：" + std::string(words[(i + 3) % 8]);
    item.highlight.usage = i % 2 ? "写作素材" : "";
    item.articleTitle = "文章 " + std::to_string(i / 7) + "：" + words[(i / 7) % 8];
    item.articleSourceUrl = "https://example.com/articles/" + std::to_string(i / 7);
    item.articleTopic = topics[(i / 7) % 5];
    items.push_back(std::move(item));
  }
  return items;
}

void BM_HighlightLibraryModelKeystroke(benchmark::State& state) {
  application();
  HighlightLibraryModel model(nullptr, [](const std::string&) {});
  model.setItems(sampleItems(), {});
  model.setByArticle(state.range(0) != 0);
  const QStringList typed = {QStringLiteral("通"), QStringLiteral("通胀"), QStringLiteral("通胀预期"),
                             QStringLiteral("Models"), QStringLiteral("zzz"), QString()};
  qsizetype at = 0;
  for (auto _ : state) {
    model.setSearchText(typed[at++ % typed.size()]);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetLabel(state.range(0) ? "article cards, target 16 ms" : "highlight rows, target 16 ms");
}
BENCHMARK(BM_HighlightLibraryModelKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_HighlightLibraryModelLoad(benchmark::State& state) {
  application();
  const auto items = sampleItems();
  HighlightLibraryModel model(nullptr, [](const std::string&) {});
  for (auto _ : state) model.setItems(items, {});
}
BENCHMARK(BM_HighlightLibraryModelLoad)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ls
