#pragma once

// A web page that is never shown: the base of the extractor's shell page and of the rendered-tab
// capture's tabs. It owns its navigation policy (nothing is allowed unless the policy or a single
// armed pass allows it), keeps its console and dialogs silent, remembers how its last load went,
// and answers script calls through one-shots that also settle when the page or its render process
// goes away, so that no caller waits on a page that can no longer answer.

#include <functional>
#include <vector>

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include "app/ui/one_shot.h"
#include "app/webengine/web_page_error.h"

namespace ls {

class OffscreenWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  using NavigationPolicy = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;

  // How the last load of the page ended.
  struct LoadOutcome {
    enum class State { none, loading, succeeded, failed };
    State state = State::none;
    QWebEngineLoadingInfo::ErrorDomain errorDomain = QWebEngineLoadingInfo::NoErrorDomain;
    int errorCode = 0;
    QString errorString;
  };

  // The profile must outlive the page.
  OffscreenWebPage(QWebEngineProfile* profile, NavigationPolicy policy, QObject* parent = nullptr);
  ~OffscreenWebPage() override;

  // Lets exactly one main-frame navigation to a data: URL through (setHtml's), whatever the policy.
  void armDataNavigation() { dataNavigationArmed_ = true; }

  // Runs `source` in the script world `worldId`. The one-shot gets the script's value, or a
  // WebPageError when the render process ends or the page is destroyed first. After the render
  // process has ended, calls fail at once until the next load starts.
  OneShot<QVariant> evaluate(const QString& source, quint32 worldId);

  const LoadOutcome& lastLoad() const { return lastLoad_; }
  bool renderProcessEnded() const { return renderProcessEnded_; }
  // True once the policy has refused a navigation of the main frame.
  bool mainFrameNavigationRefused() const { return mainFrameNavigationRefused_; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

 private:
  void failPending(WebPageError::Kind kind, const char* description);

  NavigationPolicy policy_;
  bool dataNavigationArmed_ = false;
  bool renderProcessEnded_ = false;
  bool mainFrameNavigationRefused_ = false;
  LoadOutcome lastLoad_;
  std::vector<OneShot<QVariant>> pending_;
};

}  // namespace ls
