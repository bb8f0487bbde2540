// The reader's web view host against a real web engine page, offscreen: a stored article is
// built, written, served through the reader's schemes and driven through its page scripts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

#include "app/reader/reader_url_scheme_handler.h"
#include "app/reader/reader_web_document_storage.h"
#include "app/reader/reader_web_page.h"
#include "app/reader/reader_web_view_host.h"
#include "core/fs/files.h"
#include "core/records/app_local_data_write_barrier.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/png_bytes.h"
#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using test::waitUntil;

// The schemes must be known before the application object exists.
[[maybe_unused]] const bool kSchemesRegistered = (registerReaderUrlSchemes(), true);

// Used both as the file name in the image folder and at the end of the image address in the
// article; the picture loads because the two agree.
constexpr const char* kImageName = "5f2b9c1e0d8a7b6c5d4e3f2a1b0c9d8e7f6a5b4c3d2e1f0a9b8c7d6e5f4a3b2c";

// The article most tests load. Its parts are what they look for: a heading, a first paragraph to
// select, a sentence to jump to, a link to click and a cached picture.
std::string articleHtml() {
  std::string html = "<h1>深读的理由</h1><p>第一段：本地优先的阅读。</p>";
  html += "<p>He said \"quoted\" and a back\\slash here.</p>";
  // As the cleaner stores every link it keeps.
  html += "<p><a href=\"https://example.com/source\" target=\"_blank\" rel=\"noreferrer\">原文链接</a></p>";
  html += "<p><img src=\"larkspan-image://article-images/" + std::string(kImageName) + "\" alt=\"图\"></p>";
  // The filler makes the page far taller than the 600 pixel view, without which there would be
  // nothing to scroll.
  for (int i = 0; i < 80; ++i) html += "<p>填充段落 " + std::to_string(i) + "，让页面足够长以便滚动。</p>";
  return html;
}

// Builds the whole chain behind the reader page: scheme handler, profile, view, page, surface and
// host. A test edits "inputs", passes it to host->update() and then waits for the callbacks, which
// append to the lists at the end of the class.
class ReaderWebViewHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kSchemesRegistered);
    // The picture is 8 pixels wide, the width the page is later asked for.
    fs::writeFileAtomically(dir / "article-images" / kImageName, test::pngBytes(8, Qt::red));

    handler = std::make_unique<ReaderUrlSchemeHandler>(dir.path(), dir / "article-images");
    profileOwner = std::make_unique<QObject>();
    QWebEngineProfile* profile = createReaderWebProfile(*handler, profileOwner.get());
    view = std::make_unique<QWebEngineView>();
    view->resize(800, 600);
    // The view is the parent and deletes the page, so the fixture keeps a plain pointer.
    page = new ReaderWebEnginePage(profile, view.get());
    view->setPage(page);
    view->show();
    surface = std::make_unique<ReaderWebPageSurface>(*page);
    // The host gets its own storage, but the barrier stays in the fixture, so a test can seal it
    // after the host is built.
    host = std::make_unique<ReaderWebViewHost>(*surface, ReaderWebDocumentStorage(dir.path(), barrier), *handler);
    // The host needs the surface to be constructed, so the surface can learn of the host only now.
    surface->attach(*host);

    inputs.html = articleHtml();
    inputs.availableWidth = 800;
    inputs.onSelectionChange = [this](const std::string& text) { selections.push_back(text); };
    inputs.onScrollPositionChange = [this](double pct) { positions.push_back(pct); };
    inputs.onLinkActivated = [this](const std::string& url) { links.push_back(url); };
    inputs.onJumpStart = [this] { ++jumpStarts; };
    inputs.onJumpResult = [this](bool found) { jumpResults.push_back(found); };
    inputs.onBlockActionText = [this](ReaderBlockActionKind kind, const std::string& text) {
      blockTexts.emplace_back(kind, text);
    };
  }

  // Users go before what they use: the host calls the surface, the surface calls the page, and the
  // page, deleted with its view, must be gone before its profile. The scheme handler, a plain
  // member, outlives them all.
  void TearDown() override {
    host.reset();
    surface.reset();
    view.reset();
    profileOwner.reset();
  }

  // Runs a script in the page and waits for its value, as the engine answers through a callback.
  // The value must be something a QVariant can carry, so scripts return numbers, strings, booleans
  // or arrays, not DOM elements.
  QVariant evaluate(const QString& script) {
    QVariant result;
    bool done = false;
    surface->runJavaScript(script, [&](const QVariant& value) {
      result = value;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
  }

  // The end of navigation does not yet mean the page's scripts have run, so it also waits until
  // one of their functions is defined. Tests call it again after changing the content to wait for
  // the rebuilt page.
  bool loadAndWait() {
    host->update(inputs);
    return waitUntil([&] { return !host->isNavigating(); }) &&
           waitUntil([&] { return evaluate("typeof window.larkspanRestoreScrollPct").toString() == "function"; });
  }

  test::TempDir dir;
  AppLocalDataWriteBarrier barrier;
  std::unique_ptr<ReaderUrlSchemeHandler> handler;
  std::unique_ptr<QObject> profileOwner;
  std::unique_ptr<QWebEngineView> view;
  ReaderWebEnginePage* page = nullptr;
  std::unique_ptr<ReaderWebPageSurface> surface;
  std::unique_ptr<ReaderWebViewHost> host;
  // The complete state handed over on each update. Fields a test leaves alone keep their values,
  // so a repeated update repeats the old request ids too.
  WebViewReader inputs;

  std::vector<std::string> selections;
  std::vector<double> positions;
  std::vector<std::string> links;
  int jumpStarts = 0;
  std::vector<bool> jumpResults;
  std::vector<std::pair<ReaderBlockActionKind, std::string>> blockTexts;
};

TEST_F(ReaderWebViewHostTest, ShowsTheArticleFromItsOwnSchemeWithCachedImages) {
  ASSERT_TRUE(loadAndWait());
  EXPECT_EQ(page->url().scheme(), kReaderPageScheme);
  EXPECT_TRUE(std::filesystem::exists(host->storage().documentURL()));
  EXPECT_EQ(evaluate("document.querySelector('h1').textContent").toString(), QString::fromUtf8("深读的理由"));
  // naturalWidth is 0 until a picture has been decoded, so 8 shows that the file from the image
  // folder arrived.
  EXPECT_TRUE(waitUntil([&] { return evaluate("document.querySelector('img').naturalWidth").toInt() == 8; }));
  // No file of this machine is reachable from the page.
  EXPECT_EQ(evaluate("var x = new XMLHttpRequest(); try { x.open('GET', 'file:///etc/hostname', false); x.send();"
                     " 'read ' + x.responseText.length } catch (e) { 'refused' }")
                .toString(),
            "refused");
}

TEST_F(ReaderWebViewHostTest, ReportsSelectionAndScrollThroughTheMessageChannels) {
  ASSERT_TRUE(loadAndWait());
  evaluate(
      "var p = document.querySelectorAll('p')[0]; var r = document.createRange(); r.selectNodeContents(p);"
      "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
      "document.dispatchEvent(new MouseEvent('mouseup', {bubbles: true}));");
  // An empty selection may be reported first, so this waits for the latest entry to hold text.
  ASSERT_TRUE(waitUntil([&] { return !selections.empty() && !selections.back().empty(); }));
  EXPECT_EQ(selections.back(), "第一段：本地优先的阅读。");

  evaluate("window.larkspanNoteUserGesture(); window.scrollTo(0, document.documentElement.scrollHeight);");
  ASSERT_TRUE(waitUntil([&] { return !positions.empty(); }));
  // Compared with 0.95 and not 1, since the reported fraction need not be exact.
  EXPECT_GT(positions.back(), 0.95);
}

TEST_F(ReaderWebViewHostTest, OnlyAClickedLinkIsReportedAndThePageNeverLeavesTheReader) {
  ASSERT_TRUE(loadAndWait());
  const QUrl shown = page->url();
  // Nobody clicked: a script clicking the link or taking the page elsewhere.
  evaluate("document.querySelector('a').click();");
  evaluate("location.href = 'https://example.com/elsewhere';");
  evaluate("location.href = 'file:///etc/hostname';");
  // The question goes through the page itself, after the three attempts above, and the page still
  // answers with the reader's address.
  EXPECT_EQ(evaluate("location.href").toString(), shown.toString());
  EXPECT_EQ(page->url(), shown);

  // The centre of the link in viewport coordinates, which match the widget's at the default zoom
  // as long as the link is in view.
  const QVariantList box = evaluate("var r = document.querySelector('a').getBoundingClientRect();"
                                    " [r.left + r.width / 2, r.top + r.height / 2]")
                               .toList();
  ASSERT_EQ(box.size(), 2);
  // The web view passes input to an inner widget, its focus proxy, so the click is sent there.
  // This local hides the fixture's member of the same name.
  QWidget* surface = view->focusProxy() ? view->focusProxy() : view.get();
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(box[0].toInt(), box[1].toInt()));
  ASSERT_TRUE(waitUntil([&] { return !links.empty(); }));
  // One more round trip to the page gives a second report the chance to arrive before the list is
  // compared.
  evaluate("true");
  // Exactly one entry: the scripted click earlier in the test was not reported.
  EXPECT_EQ(links, std::vector<std::string>{"https://example.com/source"});
  EXPECT_EQ(page->url(), shown);
}

TEST_F(ReaderWebViewHostTest, ThePageRunsOnlyTheAppsOwnScriptsAndStyles) {
  // A local server that notes the paths asked of it, which shows whether a request really went
  // out.
  test::LoopbackHttpServer web;
  inputs.html = "<p id=\"centred\" style=\"text-align: center\">居中</p><p><img src=\"" + web.url("/picture.png") +
                "\" alt=\"图\"></p>";
  inputs.sourceUrl = web.url("/article");
  ASSERT_TRUE(loadAndWait());
  // The page's own scripts, its style sheet and the style attributes the cleaner kept still apply,
  // and a picture from the article's own site loads (through the app).
  EXPECT_EQ(evaluate("typeof window.larkspanLocateExcerpt + ' ' + typeof window.__lsMoveFocus").toString(),
            "function function");
  EXPECT_EQ(evaluate("getComputedStyle(document.body).getPropertyValue('--reader-bg').trim()").toString(), "#fbfaf7");
  EXPECT_EQ(evaluate("getComputedStyle(document.getElementById('centred')).textAlign").toString(), "center");
  // The double negation turns the overlay element into a boolean that can be returned.
  EXPECT_TRUE(evaluate("document.querySelector('.rich-reader img').click(); !!document.getElementById('ls-lightbox-overlay')")
                  .toBool());
  auto asked = [&](const std::string& path) {
    return std::count(web.requested().begin(), web.requested().end(), path) > 0;
  };
  ASSERT_TRUE(waitUntil([&] { return asked("/picture.png"); }));

  // What a script smuggled into the page would add: inline script, script and requests to the
  // web, a style element of its own.
  evaluate(QString::fromStdString(
      "window.__probe = {};"
      "var inline = document.createElement('script'); inline.textContent = 'window.__probe.inline = \"ran\"';"
      "document.head.appendChild(inline);"
      "var remote = document.createElement('script'); remote.src = '" + web.url("/script.js") + "';"
      "remote.onload = function () { window.__probe.remote = 'ran'; };"
      "remote.onerror = function () { window.__probe.remote = 'failed'; };"
      "document.head.appendChild(remote);"
      "fetch('" + web.url("/data") + "').then(function () { window.__probe.fetch = 'answered'; },"
      "                                        function () { window.__probe.fetch = 'failed'; });"
      "var style = document.createElement('style'); style.textContent = 'body { color: rgb(1, 2, 3) !important; }';"
      "document.head.appendChild(style);"));
  // Both probes end in a value whether they work or fail, so the wait cannot mistake a slow answer
  // for a refusal. Inline script would have run as it was appended, so it needs no wait.
  ASSERT_TRUE(waitUntil([&] { return evaluate("!!(window.__probe.remote && window.__probe.fetch)").toBool(); }));
  EXPECT_FALSE(evaluate("'inline' in window.__probe").toBool());
  EXPECT_EQ(evaluate("window.__probe.remote").toString(), "failed");
  EXPECT_EQ(evaluate("window.__probe.fetch").toString(), "failed");
  EXPECT_NE(evaluate("getComputedStyle(document.body).color").toString(), "rgb(1, 2, 3)");
  // "failed" alone could also mean that the server's answer was unusable; the empty log shows that
  // no request reached it.
  EXPECT_FALSE(asked("/script.js"));
  EXPECT_FALSE(asked("/data"));
}

// The host is updated often with the same inputs, so a request is recognised by its id and served
// once. Jumps, focus moves and block actions each have an id of their own.
TEST_F(ReaderWebViewHostTest, ServesJumpFocusAndBlockRequestsOnce) {
  ASSERT_TRUE(loadAndWait());
  // The quotes and the backslash must survive the way into the page's script for the sentence to
  // be found.
  inputs.jumpExcerpt = "He said \"quoted\" and a back\\slash here.";
  inputs.jumpRequestId = 1;
  host->update(inputs);
  // Same id, so no second jump: a repeat would show up later as an extra result or a third start.
  host->update(inputs);
  ASSERT_TRUE(waitUntil([&] { return !jumpResults.empty(); }));
  inputs.jumpExcerpt = "这段话不在正文里";
  inputs.jumpRequestId = 2;
  host->update(inputs);
  ASSERT_TRUE(waitUntil([&] { return jumpResults.size() == 2; }));
  EXPECT_EQ(jumpResults, (std::vector<bool>{true, false}));
  inputs.jumpExcerpt = "";
  inputs.jumpRequestId = 3;
  host->update(inputs);
  // Requests 1 and 2 started a jump; request 3, with an empty excerpt, did not.
  EXPECT_EQ(jumpStarts, 2);

  inputs.focusMoveRequestId = 1;
  inputs.focusMoveDirection = 1;
  host->update(inputs);
  // The first move lands on the heading and the second on the first paragraph, whose text the
  // block action then reports.
  inputs.focusMoveRequestId = 2;
  host->update(inputs);
  // A block action without a kind waits for one.
  inputs.blockActionRequestId = 1;
  host->update(inputs);
  // The id is still 1: the update without a kind did not use it up.
  inputs.blockActionKind = ReaderBlockActionKind::highlight;
  host->update(inputs);
  ASSERT_TRUE(waitUntil([&] { return !blockTexts.empty(); }));
  EXPECT_EQ(blockTexts.front(), std::make_pair(ReaderBlockActionKind::highlight, std::string("第一段：本地优先的阅读。")));
  host->update(inputs);
  QCoreApplication::processEvents();
  EXPECT_EQ(evaluate("document.querySelectorAll('.reader-focus-block').length").toInt(), 1);
}

// Counts page builds to tell a cheap update from a reload. A new width leaves the count at 1; a
// translation changes the content and raises it to 2, and the reading position is restored on the
// rebuilt page.
TEST_F(ReaderWebViewHostTest, RebuildsOnlyForContentAndRestoresThePosition) {
  ASSERT_TRUE(loadAndWait());
  EXPECT_EQ(host->pageBuildCount(), 1);
  inputs.availableWidth = 500;
  host->update(inputs);
  EXPECT_EQ(host->pageBuildCount(), 1);
  inputs.translatedContent = "<p>译文</p>";
  inputs.translationMode = ReaderHtmlDocument::TranslationMode::bilingual;
  inputs.restoreScrollPosition = 0.5;
  ASSERT_TRUE(loadAndWait());
  EXPECT_EQ(host->pageBuildCount(), 2);
  EXPECT_EQ(evaluate("document.querySelectorAll('.ls-translation').length").toInt(), 1);
  EXPECT_TRUE(waitUntil([&] {
    // Scroll offset over scrollable distance, that is page height less window height. Math.max
    // avoids dividing by zero on a page that fits the window. The tolerance around 0.5 allows for
    // rounding and layout.
    double pct = evaluate("window.scrollY / Math.max(1, document.documentElement.scrollHeight - window.innerHeight)").toDouble();
    return pct > 0.45 && pct < 0.55;
  }));
  // Once applied, the position is cleared, so it is not restored a second time.
  EXPECT_FALSE(host->pendingScrollRestore().has_value());

  auto folder = dir / "reader-webview";
  auto count = [&] {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  };
  // Two builds but one file: the second document replaced the first.
  EXPECT_EQ(count(), 1);
  // The host owns the storage, so the file goes with it. TearDown's later reset of the empty
  // pointer does nothing.
  host.reset();
  EXPECT_EQ(count(), 0);
}

TEST_F(ReaderWebViewHostTest, AnUnwritablePageIsServedFromMemory) {
  // Sealed after SetUp but before the first update, so the very first write is already refused.
  barrier.sealAndDrain();
  ASSERT_TRUE(loadAndWait());
  EXPECT_EQ(page->url().scheme(), kReaderPageScheme);
  EXPECT_EQ(evaluate("document.querySelector('h1').textContent").toString(), QString::fromUtf8("深读的理由"));
  // The folder was never created, so the heading read above cannot have come from disk.
  EXPECT_FALSE(std::filesystem::exists(dir / "reader-webview"));
}

}  // namespace
}  // namespace ls
