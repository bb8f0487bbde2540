#pragma once

// Blocks every request of a profile that would leave the machine: the extractor's shell page is
// built from a data: URL and needs nothing else, and the HTML it parses must not reach the network.

#include <QWebEngineUrlRequestInterceptor>

namespace ls {

class OfflineRequestInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace ls
