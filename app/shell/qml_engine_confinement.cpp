/*
 * Puts an address filter between a QML engine and the network. The engine asks the factory for an
 * access manager, the manager tests each request's address with isAppOwnQmlResource, and the
 * request goes either to Qt's own handling or to a reply that fails without sending anything. The
 * engine's shared tooltip is switched to plain text in the same call, through a small probe
 * component.
 */
#include "app/shell/qml_engine_confinement.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "app/library/site_icon_image_provider.h"
#include "app/reader/reader_page_serving.h"
#include "core/cleaning/article_image_address.h"
#include "core/log/log.h"

namespace ls {
namespace {

// Answers at once with an error and no bytes; nothing is sent anywhere.
class RefusedReply : public QNetworkReply {
 public:
  RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    setError(ContentAccessDenied, QStringLiteral("the app loads only its own resources"));
    open(ReadOnly | Unbuffered);
    setFinished(true);
    // Signals wait for the next turn of the event loop, because the requester can connect only
    // after the constructor has returned. With the reply as context, one deleted before then emits
    // nothing.
    QTimer::singleShot(0, this, [this] {
      emit errorOccurred(ContentAccessDenied);
      emit finished();
    });
  }
  // Nothing is under way to stop: the reply is already finished when constructed.
  void abort() override {}
  qint64 bytesAvailable() const override { return 0; }

 protected:
  // Reports that there is no data to read, matching the zero bytes available.
  qint64 readData(char*, qint64) override { return -1; }
};

class AppResourcesOnlyAccess : public QNetworkAccessManager {
 public:
  using QNetworkAccessManager::QNetworkAccessManager;

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override {
    if (isAppOwnQmlResource(request.url())) return QNetworkAccessManager::createRequest(operation, request, data);
    logger("shell").notice("a view asked for an outside address; refused");
    return new RefusedReply(operation, request, this);
  }
};

class AppResourcesOnlyFactory : public QQmlNetworkAccessManagerFactory {
 public:
  // Called on whichever thread the engine loads on; keeps no state.
  QNetworkAccessManager* create(QObject* parent) override { return new AppResourcesOnlyAccess(parent); }
};

void makeSharedToolTipPlain(QQmlEngine& engine) {
  // The attached ToolTip property leads to the instance the engine shares, so a setting made
  // through this short-lived item stays after the item is deleted. Each step yields null if the
  // one before failed, and the check below then logs instead of stopping the start.
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nItem { readonly property var tip: ToolTip.toolTip }",
                    QUrl(QStringLiteral("qrc:/ls-tooltip-probe.qml")));
  std::unique_ptr<QObject> probe(component.create());
  auto* tip = probe ? probe->property("tip").value<QObject*>() : nullptr;
  auto* content = tip ? tip->property("contentItem").value<QObject*>() : nullptr;
  if (!content || !content->setProperty("textFormat", int(Qt::PlainText))) {
    logger("shell").error("the shared tooltip could not be made plain: " + component.errorString().toStdString());
  }
}

}  // namespace

bool isAppOwnQmlResource(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("qrc")) return true;
  if (scheme == QLatin1String(kReaderPageScheme)) return url.host() == QLatin1String(kReaderPageHost);
  if (scheme == QLatin1String(kArticleImageScheme.data(), static_cast<qsizetype>(kArticleImageScheme.size()))) {
    return true;
  }
  return scheme == QLatin1String("image") && url.host() == QLatin1String(SiteIconImageProvider::name);
}

void confineQmlEngine(QQmlEngine& engine) {
  static AppResourcesOnlyFactory factory;  // must outlive every engine
  // Installed before the tooltip probe, so that the probe's own loading already goes through the
  // filter.
  engine.setNetworkAccessManagerFactory(&factory);
  makeSharedToolTipPlain(engine);
}

}  // namespace ls
