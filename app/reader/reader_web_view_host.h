#pragma once

// The bridge between the reader column and its web view: decides when the page is rebuilt,
// keeps the page from following links (clicked ones are reported instead), restores the reading position
// after a load, finds an excerpt, moves and reads the keyboard block focus, and reports selection
// and scroll position. One host per web view, kept while the view exists.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/reader/reader_page_serving.h"
#include "app/reader/reader_web_document_storage.h"
#include "app/reader/web_view_reader.h"

namespace ls {

class ReaderWebSurface;

class ReaderWebViewHost : public QObject {
  Q_OBJECT
 public:
  // The surface must outlive the host; the scheme handler (a QObject) serves the pages the host
  // writes.
  ReaderWebViewHost(ReaderWebSurface& surface, ReaderWebDocumentStorage storage, ReaderPageServing& schemeHandler,
                    QObject* parent = nullptr);
  ~ReaderWebViewHost() override;

  // The view's inputs; the first call builds and loads the page, later ones follow the update
  // rules (rebuild only on a change of content, settings or translation; serve each new request
  // counter once).
  void update(const WebViewReader& view);

  // From the surface.
  bool decideNavigation(const QUrl& url, bool isLinkActivation, bool isMainFrame);
  // The page asked for a window (a link with a target, or a script); a link the user clicked is
  // reported to onLinkActivated.
  void newWindowRequested(const QUrl& url, bool userInitiated);
  void loadStarted();
  void loadFinished(bool ok);
  // From the page's message channels (the JSON text of what the page posted).
  void receiveScriptMessage(const QString& channel, const QString& messageJson);

  void locate(const std::string& excerpt, std::function<void(bool)> completion);
  void moveFocus(int direction);
  void readFocusedBlockText(std::function<void(const std::string&)> completion);
  void applyBackground(bool isDark);

  // The page it drives (tests reach into the page through it).
  ReaderWebSurface& surface() const { return surface_; }
  bool isNavigating() const { return isNavigating_; }
  int pageBuildCount() const { return pageBuildCount_; }
  const ReaderWebDocumentStorage& storage() const { return storage_; }
  std::optional<double> pendingScrollRestore() const { return pendingScrollRestore_; }

 private:
  void rebuild(const WebViewReader& view);
  void loadReaderDocument(const std::string& page, const std::string& sourceUrl);

  ReaderWebSurface& surface_;
  ReaderWebDocumentStorage storage_;
  ReaderPageServing* pageServing_;
  QPointer<QObject> schemeHandler_;
  QString memoryKey_;
  bool created_ = false;

  std::string lastHtml_;
  std::string lastSourceUrl_;
  std::optional<ReadingSettings> lastSettings_;
  std::string lastTranslatedContent_;
  ReaderHtmlDocument::TranslationMode lastTranslationMode_ = ReaderHtmlDocument::TranslationMode::original;
  long long lastJumpRequestId_ = 0;
  long long lastFocusMoveRequestId_ = 0;
  long long lastBlockActionRequestId_ = 0;
  std::function<void(const std::string&)> onSelectionChange_;
  std::function<void(const std::string&)> onLinkActivated_;
  std::function<void(double)> onScrollPositionChange_;
  std::optional<double> pendingScrollRestore_;
  bool isNavigating_ = false;
  int pageBuildCount_ = 0;
};

// The script text that asks the page to restore a position ("…RestoreScrollPct(0.5);").
QString readerRestoreScrollScript(double fraction);
// The script text that looks for an excerpt, passed as a JSON string literal.
QString readerLocateExcerptScript(const std::string& excerpt);

}  // namespace ls
