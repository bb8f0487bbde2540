// Opening a stored 200 KB article in the reader (page built from the article, written to the
// reader cache folder, served through the reader's scheme with its scripts and message channels)
// against a bare web view given the same HTML text, each timed from the load request to the
// first laid-out frame (load finished and the body's layout read back from the page).

#include <benchmark/benchmark.h>

#include "bench/app/bench_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/reader/reader_html_document.h"
#include "app/reader/reader_url_scheme_handler.h"
#include "app/reader/reader_web_document_storage.h"
#include "app/reader/reader_web_page.h"
#include "app/reader/reader_web_view_host.h"
#include "core/fs/files.h"
#include "core/records/app_local_data_write_barrier.h"

namespace ls {
namespace {

// Registration runs during static initialisation, before main can create the application, because
// Qt WebEngine requires custom schemes to be registered before that. The comma expression discards
// the call's result and leaves true, so the constant exists only to trigger the call.
[[maybe_unused]] const bool kSchemesRegistered = (registerReaderUrlSchemes(), true);

using bench::application;

// The iteration number in the heading makes each round's document differ from the last, so no
// round loads text that an earlier one already loaded.
std::string storedArticle(int iteration) {
  std::string html = "<h1>一篇 200 KB 的长文 " + std::to_string(iteration) + "</h1>";
  int i = 0;
  // The size counts UTF-8 bytes, not characters. The loop stops after the first block that reaches
  // 204800 bytes, so the result runs slightly over.
  while (html.size() < 200 * 1024) {
    html += "<p>第 " + std::to_string(i) +
            " 段：本地优先的阅读应用把文章保存在自己的电脑上，Reading stays local and fast, "
            "with <strong>highlights</strong>, <a href=\"https://example.com/" + std::to_string(i) +
            "\">links</a> and quotes.</p>";
    // The increment comes before the test: paragraphs 0 to 19 are followed by the first quote and
    // heading, then paragraph 20 opens the next section.
    if (++i % 20 == 0) html += "<blockquote><p>引用的一段话。</p></blockquote><h2>小节</h2>";
  }
  return html;
}

// The flag is taken by reference because a callback sets it while events are processed below; a
// copy would never change. Gives up with false after 60 s.
bool waitUntil(const bool& flag) {
  QElapsedTimer timer;
  timer.start();
  while (!flag) {
    if (timer.elapsed() > 60000) return false;
    // Without a wait flag this returns at once when nothing is pending, so the loop polls instead
    // of sleeping, and 5 ms caps one turn.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Waits for the page's first layout after a finished load.
bool waitForLayout(QWebEnginePage& page, const bool& loaded) {
  if (!waitUntil(loaded)) return false;
  bool laidOut = false;
  // Reading the rectangle forces the page to lay out. The answer arrives later through the event
  // loop, and only its arrival matters, not the height.
  page.runJavaScript(QStringLiteral("document.body ? document.body.getBoundingClientRect().height : 0"),
                     [&](const QVariant&) { laidOut = true; });
  return waitUntil(laidOut);
}

void BM_BareWebViewFirstFrame(benchmark::State& state) {
  application();
  auto view = std::make_unique<QWebEngineView>();
  view->resize(1000, 800);
  view->show();
  bool loaded = false;
  QObject::connect(view->page(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
  int iteration = 0;
  const ReadingSettings settings;
  for (auto _ : state) {
    state.PauseTiming();
    // Built while the clock is paused, so the bare view is charged for loading alone.
    std::string page = ReaderHtmlDocument::build(storedArticle(iteration++), settings, 1000.0, "",
                                                 ReaderHtmlDocument::TranslationMode::original);
    // Cleared before each load; a true left from the previous round would end the wait at once.
    loaded = false;
    state.ResumeTiming();
    view->setHtml(QString::fromStdString(page), QUrl("https://bare.invalid/"));
    if (!waitForLayout(*view->page(), loaded)) state.SkipWithError("bare page did not load");
  }
}
BENCHMARK(BM_BareWebViewFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ReaderFirstFrame(benchmark::State& state) {
  application();
  const std::filesystem::path caches = fs::privateTemporaryDirectory() / "ls-bench-reader";
  std::filesystem::create_directories(caches);
  AppLocalDataWriteBarrier barrier;
  ReaderUrlSchemeHandler handler(caches, caches / "article-images");
  // Declared after the handler and before the view, so destruction runs view, profile owner,
  // handler: Qt needs a page gone before its profile.
  QObject profileOwner;
  QWebEngineProfile* profile = createReaderWebProfile(handler, &profileOwner);
  auto view = std::make_unique<QWebEngineView>();
  view->resize(1000, 800);
  auto* page = new ReaderWebEnginePage(profile, view.get());
  view->setPage(page);
  view->show();
  ReaderWebPageSurface surface(*page);
  auto host = std::make_unique<ReaderWebViewHost>(surface, ReaderWebDocumentStorage(caches, barrier), handler);
  surface.attach(*host);
  bool loaded = false;
  QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
  int iteration = 0;
  WebViewReader inputs;
  // Matches the view's width and the 1000.0 given to the bare page.
  inputs.availableWidth = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    inputs.html = storedArticle(iteration++);
    loaded = false;
    state.ResumeTiming();
    host->update(inputs);
    if (!waitForLayout(*page, loaded)) state.SkipWithError("reader page did not load");
  }
  // The host goes before its cache folder is removed.
  host.reset();
  std::error_code ignored;
  std::filesystem::remove_all(caches, ignored);
}
BENCHMARK(BM_ReaderFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace ls
