// What the library column holds per article once it has read the realistic library
// (bench/library/realistic_library.h; LS_BENCH_ARTICLES articles, 10 000 by default): the heap in
// use after the list model's read, less the heap before it, over the articles read. Beside it, what
// the same read's summaries and their lower-cased search copies take, which is what the list kept
// of every article before it kept only what its listing needs, and what the titles and addresses
// the list keeps take of it. Target: no growth with the library beyond a small record and a title
// and an address for the search (a few hundred bytes an article).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/library/library_article_source.h"
#include "app/library/library_sidebar_model.h"
#include "bench/app/bench_application.h"
#include "bench/library/realistic_library.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"

namespace ls {
namespace {

std::size_t articleCount() {
  const char* set = std::getenv("LS_BENCH_ARTICLES");
  return set ? std::size_t(std::strtoul(set, nullptr, 10)) : 10000;
}

// The heap in use, the mapped blocks of large allocations included, after what was freed went back.
double heapInUse() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd);
}

void settle() {
  QThreadPool::globalInstance()->waitForDone();
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
  QThreadPool::globalInstance()->waitForDone();
}

void BM_LibraryListHeldPerArticle(benchmark::State& state) {
  bench::application();
  realistic_library::Options options;
  options.articles = articleCount();
  const DezavIdazirod database(realistic_library::sharedLibraryFile(options).string(),
                               ImportedHtmlStartupResanitization::deferred);
  auto store = std::make_shared<const ArticleStore>(database);
  const auto listed = [&] {
    LibrarySidebarModel::Dependencies deps;
    deps.source = std::make_shared<ArticleStoreLibrarySource>(store, nullptr, nullptr);
    auto model = std::make_unique<LibrarySidebarModel>(deps);
    model->reload();
    while (model->working()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    return model;
  };
  // Reads beforehand fill the database's own caches, which are not the list's.
  benchmark::DoNotOptimize(readArticleSummaries(*database.dbWriter()).size());
  benchmark::DoNotOptimize(listed()->rowCount());
  settle();
  for (auto _ : state) {
    settle();
    const double before = heapInUse();
    double summaries = 0;
    double searchTexts = 0;
    {
      std::vector<Article> read = readArticleSummaries(*database.dbWriter());
      std::vector<std::string> keys;
      for (const Article& article : read) {
        keys.push_back(text::toLower(article.title));
        keys.push_back(text::toLower(article.sourceUrl));
      }
      summaries = heapInUse() - before;
      // The texts the list keeps of each article, its title and address and their lower-cased
      // search copies where they differ, apart from the strings' own fixed parts.
      std::vector<std::string> texts;
      texts.reserve(4 * read.size());
      const double reserved = heapInUse();
      for (const Article& article : read)
        for (const std::string* field : {&article.title, &article.sourceUrl}) {
          texts.push_back(*field);
          if (std::string lower = text::toLower(*field); lower != *field) texts.push_back(std::move(lower));
        }
      searchTexts = heapInUse() - reserved;
    }
    settle();
    const double empty = heapInUse();
    auto model = listed();
    const double held = heapInUse() - empty;
    benchmark::DoNotOptimize(model->rowCount());
    model.reset();
    settle();
    const double articles = double(options.articles);
    state.counters["list_bytes_per_article"] = held / articles;
    state.counters["summaries_bytes_per_article"] = summaries / articles;
    state.counters["title_and_address_bytes_per_article"] = searchTexts / articles;
  }
  state.SetLabel(std::to_string(options.articles) + " articles");
}
BENCHMARK(BM_LibraryListHeldPerArticle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ls
