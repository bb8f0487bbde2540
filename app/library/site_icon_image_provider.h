#pragma once

// "image://siteicon/<host key>": a row's site icon, made off the interface thread. The shipped
// picture of a known site first; then, where the provider may fetch, the favicon pipeline (the
// 7-day cache, one capped download per host over HTTPS). A host without an icon fails the
// request, and the row keeps its letter tile.

#include <QQuickAsyncImageProvider>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace ls {

class SiteIconImageProvider : public QQuickAsyncImageProvider {
 public:
  static constexpr const char* name = "siteicon";
  // The icon bytes of a host; runs on the network pool, whose stop ends it early. None: shipped
  // pictures only.
  using Fetch = std::function<std::optional<std::string>(const std::string& host, std::stop_token stop)>;

  explicit SiteIconImageProvider(Fetch fetch = {});
  // The live favicon pipeline.
  static Fetch liveFetch();

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

 private:
  Fetch fetch_;
};

}  // namespace ls
