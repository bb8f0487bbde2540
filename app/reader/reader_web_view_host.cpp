/*
 * Turns the reader's view state into a loaded page and passes the page's events back. update()
 * compares the new state with the last one built and rebuilds only on a difference; the built page
 * goes to a file, or to memory if that fails, and its scheme address is loaded on the surface.
 * Jumps, focus moves and block actions are one-off requests told apart by their ids and carried
 * out by scripts in the page. Selection, scroll and link events go to the callbacks of the latest
 * update().
 */
#include "app/reader/reader_web_view_host.h"

#include <charconv>
#include <cmath>

#include <QTimer>
#include <QUuid>

#include <nlohmann/json.hpp>

#include "app/reader/reader_script_messages.h"
#include "app/reader/reader_web_surface.h"

namespace ls {
namespace {

bool sameSettings(const std::optional<ReadingSettings>& last, const ReadingSettings& now) {
  return last && *last == now;
}

}  // namespace

QString readerRestoreScrollScript(double fraction) {
  char buffer[64];
  // to_chars writes a point as the decimal sign whatever the locale, so 0.5 gives
  // larkspanRestoreScrollPct(0.5). The "&&" in the script makes it do nothing when the page lacks
  // the function.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, fraction);
  std::string number = result.ec == std::errc() ? std::string(buffer, result.ptr) : "0";
  return QString::fromStdString("window.larkspanRestoreScrollPct && window.larkspanRestoreScrollPct(" + number + ");");
}

QString readerLocateExcerptScript(const std::string& excerpt) {
  std::string array;
  try {
    // JSON does the quoting, so an excerpt with quotes or line breaks cannot end the script's
    // string early: say "hi" becomes ["say \"hi\""].at(0). dump() throws on invalid UTF-8; the
    // empty array then yields undefined.
    array = nlohmann::json::array({excerpt}).dump();
  } catch (const std::exception&) {
    array = "[]";
  }
  return QString::fromStdString("window.larkspanLocateExcerpt && window.larkspanLocateExcerpt(" + array + ".at(0));");
}

ReaderWebViewHost::ReaderWebViewHost(ReaderWebSurface& surface, ReaderWebDocumentStorage storage,
                                     ReaderPageServing& schemeHandler, QObject* parent)
    : QObject(parent),
      surface_(surface),
      storage_(std::move(storage)),
      pageServing_(&schemeHandler),
      schemeHandler_(dynamic_cast<QObject*>(&schemeHandler)),
      memoryKey_(QUuid::createUuid().toString()) {
  surface_.setBackgroundColor(QColor(251, 250, 247));
}

ReaderWebViewHost::~ReaderWebViewHost() {
  storage_.remove();
  if (schemeHandler_) pageServing_->dropMemoryPage(memoryKey_);
}

void ReaderWebViewHost::applyBackground(bool isDark) {
  surface_.setBackgroundColor(isDark ? QColor(31, 33, 29) : QColor(251, 250, 247));
}

void ReaderWebViewHost::loadReaderDocument(const std::string& page, const std::string& sourceUrl) {
  QUrl url;
  try {
    auto file = storage_.write(page);
    url = readerPageUrl(file.filename().string());
    // The file now holds the page, so an older copy kept in memory under this key is no longer
    // needed.
    if (schemeHandler_) pageServing_->dropMemoryPage(memoryKey_);
  } catch (const std::exception&) {
    // The page is still shown when its file cannot be written (for example while data removal
    // has sealed the write barrier): the scheme serves it from memory.
    if (!schemeHandler_) return;
    url = pageServing_->holdInMemory(memoryKey_, QByteArray::fromStdString(page));
  }
  // The source must be known before the load starts, because the page's remote images are served
  // according to its article.
  if (schemeHandler_) pageServing_->setPageSource(memoryKey_, url, sourceUrl);
  surface_.load(url);
}

void ReaderWebViewHost::rebuild(const WebViewReader& view) {
  lastHtml_ = view.html;
  lastSourceUrl_ = view.sourceUrl;
  lastSettings_ = view.settings;
  lastTranslatedContent_ = view.translatedContent;
  lastTranslationMode_ = view.translationMode;
  applyBackground(view.settings.theme == "dark");
  // Scroll reports are ignored from here until loadFinished, so positions sent during the change
  // of page do not reach the callback.
  isNavigating_ = true;
  ++pageBuildCount_;
  loadReaderDocument(ReaderHtmlDocument::build(view.html, view.settings, view.availableWidth,
                                               view.translatedContent, view.translationMode),
                     view.sourceUrl);
}

void ReaderWebViewHost::update(const WebViewReader& view) {
  // Callbacks are replaced on every update, even when the page itself stays as it is.
  onSelectionChange_ = view.onSelectionChange;
  onScrollPositionChange_ = view.onScrollPositionChange;
  onLinkActivated_ = view.onLinkActivated;

  if (!created_) {
    created_ = true;
    pendingScrollRestore_ = view.restoreScrollPosition;
    rebuild(view);
  } else if (view.html != lastHtml_ || view.sourceUrl != lastSourceUrl_ ||
             !sameSettings(lastSettings_, view.settings) || view.translatedContent != lastTranslatedContent_ ||
             view.translationMode != lastTranslationMode_) {
    pendingScrollRestore_ = view.restoreScrollPosition;
    rebuild(view);
  }

  if (view.jumpRequestId != lastJumpRequestId_) {
    // The id counts as used even when the excerpt is missing or empty, so an excerpt that arrives
    // later under the same id is not looked up.
    lastJumpRequestId_ = view.jumpRequestId;
    if (view.jumpExcerpt && !view.jumpExcerpt->empty()) {
      if (view.onJumpStart) view.onJumpStart();
      auto onResult = view.onJumpResult;
      locate(*view.jumpExcerpt, [onResult](bool found) {
        if (onResult) onResult(found);
      });
    }
  }

  if (view.focusMoveRequestId != lastFocusMoveRequestId_) {
    lastFocusMoveRequestId_ = view.focusMoveRequestId;
    int direction = view.focusMoveDirection;
    // Runs after update() has returned; with this as context, the timer is dropped if the host is
    // destroyed first.
    QTimer::singleShot(0, this, [this, direction] { moveFocus(direction); });
  }

  // Unlike the requests above, the id is recorded only when a kind is present, so a kind that
  // follows under the same id still runs.
  if (view.blockActionRequestId != lastBlockActionRequestId_ && view.blockActionKind) {
    lastBlockActionRequestId_ = view.blockActionRequestId;
    auto kind = *view.blockActionKind;
    auto onText = view.onBlockActionText;
    QTimer::singleShot(0, this, [this, kind, onText] {
      readFocusedBlockText([kind, onText](const std::string& text) {
        if (onText) onText(kind, text);
      });
    });
  }
}

bool ReaderWebViewHost::decideNavigation(const QUrl& url, bool isLinkActivation, bool isMainFrame) {
  if (isLinkActivation) {
    // Never followed, and not reported either: the engine gives a script's change of location
    // this type too. A click arrives as the new window its anchor asks for (below).
    return url.isEmpty();
  }
  const QString scheme = url.scheme();
  if (isMainFrame) {
    // The page may only ever show the reader's own documents; a script or form cannot take the
    // view (and its message channels) elsewhere.
    return scheme == kReaderPageScheme && url.host() == kReaderPageHost;
  }
  // Frames inside the page may load web addresses or stay blank; other schemes are refused.
  return scheme == "https" || scheme == "http" || url.toString() == "about:blank";
}

void ReaderWebViewHost::newWindowRequested(const QUrl& url, bool userInitiated) {
  // The cleaned article opens every link in a new window; that request, unlike a navigation,
  // tells whether the user's click started it. No window is ever made.
  if (!userInitiated || url.isEmpty()) return;
  if (onLinkActivated_) onLinkActivated_(url.toString(QUrl::FullyEncoded).toStdString());
}

void ReaderWebViewHost::loadStarted() {}

void ReaderWebViewHost::loadFinished(bool ok) {
  isNavigating_ = false;
  // A failed load keeps the pending scroll position for the next one that succeeds.
  if (!ok) return;
  // A position within the first hundredth counts as the top and needs no script: 0.4 is restored,
  // 0.01 is not.
  if (pendingScrollRestore_ && *pendingScrollRestore_ > 0.01) {
    double fraction = *pendingScrollRestore_;
    pendingScrollRestore_.reset();
    QString script = readerRestoreScrollScript(fraction);
    QTimer::singleShot(0, this, [this, script] { surface_.runJavaScript(script, [](const QVariant&) {}); });
  }
}

void ReaderWebViewHost::receiveScriptMessage(const QString& channel, const QString& messageJson) {
  const std::string json = messageJson.toStdString();
  if (channel.toStdString() == kReaderSelectionChannel) {
    auto text = SelectionCoordinator::selectedText(json);
    if (text && onSelectionChange_) onSelectionChange_(*text);
  } else if (channel.toStdString() == kReaderScrollPositionChannel) {
    auto fraction = ScrollPositionCoordinator::scrollFraction(json);
    // Only scroll reports wait for the load to finish; selection changes are passed on at any
    // time.
    if (fraction && !isNavigating_ && onScrollPositionChange_) onScrollPositionChange_(*fraction);
  }
}

void ReaderWebViewHost::locate(const std::string& excerpt, std::function<void(bool)> completion) {
  QString script = readerLocateExcerptScript(excerpt);
  // The search starts 180 ms later, and completion is never called if the host is destroyed before
  // then.
  QTimer::singleShot(180, this, [this, script, completion = std::move(completion)] {
    surface_.runJavaScript(script, [completion](const QVariant& result) {
      // Only a real boolean true counts as found; a missing page function, a script error or a
      // vanished page all report false.
      completion(result.typeId() == QMetaType::Bool && result.toBool());
    });
  });
}

void ReaderWebViewHost::moveFocus(int direction) {
  // The gesture is noted before the focus moves, and each call is guarded on its own, so one
  // missing function does not stop the other.
  surface_.runJavaScript(QStringLiteral("window.larkspanNoteUserGesture && window.larkspanNoteUserGesture(); "
                                        "window.__lsMoveFocus && window.__lsMoveFocus(%1);")
                             .arg(direction),
                         [](const QVariant&) {});
}

void ReaderWebViewHost::readFocusedBlockText(std::function<void(const std::string&)> completion) {
  surface_.runJavaScript(QStringLiteral("window.__lsFocusedBlockText && window.__lsFocusedBlockText();"),
                         [completion = std::move(completion)](const QVariant& result) {
                           // Anything but a string, such as the result when the page lacks the
                           // function, becomes empty text, so the completion still runs.
                           completion(result.typeId() == QMetaType::QString ? result.toString().toStdString()
                                                                            : std::string());
                         });
}

}  // namespace ls
