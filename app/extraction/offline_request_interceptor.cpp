/*
 * Decides by URL scheme alone, so file: is blocked just as https: is.
 */
#include "app/extraction/offline_request_interceptor.h"

#include <QUrl>

namespace ls {

void OfflineRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QString scheme = info.requestUrl().scheme();
  // QUrl lowercases schemes, so these exact comparisons match DATA: too.
  const bool local = scheme == QLatin1String("data") || scheme == QLatin1String("about") ||
                     scheme == QLatin1String("blob");
  if (!local) info.block(true);
}

}  // namespace ls
