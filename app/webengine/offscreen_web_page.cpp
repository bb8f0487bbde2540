/*
 * Runs scripts in a hidden page and settles each call once, by the script's value, the end of the
 * render process or the page's destruction, whichever comes first. Unsettled calls wait in
 * pending_, whose entries share state with the one-shots handed to callers. Load signals keep the
 * last outcome and clear the ended-process flag; navigation requests pass through the armed data
 * pass, then the policy.
 */
#include "app/webengine/offscreen_web_page.h"

#include <algorithm>
#include <utility>


namespace ls {

OffscreenWebPage::OffscreenWebPage(QWebEngineProfile* profile, NavigationPolicy policy, QObject* parent)
    : QWebEnginePage(profile, parent), policy_(std::move(policy)) {
  setAudioMuted(true);
  connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus:
        renderProcessEnded_ = false;
        lastLoad_ = LoadOutcome{LoadOutcome::State::loading, QWebEngineLoadingInfo::NoErrorDomain, 0, {}};
        break;
      case QWebEngineLoadingInfo::LoadSucceededStatus:
        lastLoad_ = LoadOutcome{LoadOutcome::State::succeeded, QWebEngineLoadingInfo::NoErrorDomain, 0, {}};
        break;
      case QWebEngineLoadingInfo::LoadStoppedStatus:
      case QWebEngineLoadingInfo::LoadFailedStatus:
        lastLoad_ = LoadOutcome{LoadOutcome::State::failed, info.errorDomain(), info.errorCode(), info.errorString()};
        break;
    }
  });
  connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus, int) {
    renderProcessEnded_ = true;
    failPending(WebPageError::Kind::renderProcessEnded, "网页进程已结束");
  });
}

OffscreenWebPage::~OffscreenWebPage() {
  // Rejecting only posts the waiters' resumption, so no coroutine runs inside this destructor.
  failPending(WebPageError::Kind::pageClosed, "网页已关闭");
}

OneShot<QVariant> OffscreenWebPage::evaluate(const QString& source, quint32 worldId) {
  OneShot<QVariant> answer;
  if (renderProcessEnded_) {
    answer.reject(std::make_exception_ptr(WebPageError(WebPageError::Kind::renderProcessEnded, "网页进程已结束")));
    return answer;
  }
  // Answered calls are dropped here, at the next call, so the list doesn't grow with every script
  // run.
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](const auto& call) { return call.settled(); }),
                 pending_.end());
  pending_.push_back(answer);
  // The engine may call back after the page is gone (with an empty value); the one-shot is settled
  // by then and drops it.
  runJavaScript(source, worldId, [answer](const QVariant& value) mutable { answer.resolve(value); });
  return answer;
}

bool OffscreenWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // The pass is used up only by a match; a subframe or another scheme leaves it armed and goes to
  // the policy.
  if (dataNavigationArmed_ && isMainFrame && url.scheme() == QLatin1String("data")) {
    dataNavigationArmed_ = false;
    return true;
  }
  // An empty policy refuses everything.
  const bool allowed = policy_ && policy_(url, type, isMainFrame);
  if (!allowed && isMainFrame) mainFrameNavigationRefused_ = true;
  return allowed;
}

void OffscreenWebPage::failPending(WebPageError::Kind kind, const char* description) {
  // The list is emptied first; calls already settled ignore the rejection and keep their value.
  auto pending = std::exchange(pending_, {});
  for (auto& call : pending) call.reject(std::make_exception_ptr(WebPageError(kind, description)));
}

}  // namespace ls
