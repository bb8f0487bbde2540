/*
 * Builds QML items on one engine and shows them in one window, turning creation errors into
 * failures of the running test. The load calls drop the old `root`, make a component, then pass
 * through showCreated and createObject to show, which stores the new `root`. The lookups read
 * whatever `root` holds, so they follow a load or a show.
 */
#include "tests/app/support/qml_view_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickStyle>

#include "app/shell/qml_engine_confinement.h"
#include "app/shell/shell_qml_module.h"

namespace ls::test {

// Depth first, an item before its children, so the first match in that order wins; null gives
// null.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

std::vector<QQuickItem*> itemsInSight(QQuickItem* list, const QString& name) {
  std::vector<QQuickItem*> rows;
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->objectName() == name) {
      const qreal top = item->mapToItem(list, QPointF(0, 0)).y();
      // Any overlap counts: in a list 100 high, a row 40 high is in sight at top -39 or 99, but
      // not at -40 or 100.
      if (item->isVisible() && top < list->height() && top + item->height() > 0) rows.push_back(item);
      return;
    }
    for (QQuickItem* child : item->childItems()) collect(child);
  };
  collect(list);
  // Each y is relative to the row's own parent, so this order holds for rows that share one.
  std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
  return rows;
}

QmlViewFixture::SoftwareScene::SoftwareScene() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
}

QmlViewFixture::QmlViewFixture(QString module, QSize size) : module_(std::move(module)), size_(size) {
  tokens.setReduceMotion(true);
  DesignTokens::setShared(&tokens);
  confineQmlEngine(engine);
  registerShellQmlModule(engine);
  QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
    for (const auto& warning : warnings) ADD_FAILURE() << warning.toString().toStdString();
  });
}

QmlViewFixture::~QmlViewFixture() {
  // Views go before the tokens and the engine they bind to.
  root.reset();
  // `tokens` is destroyed only after this body, so the shared pointer is cleared while it is still
  // valid.
  DesignTokens::setShared(nullptr);
}

QUrl QmlViewFixture::viewUrl(const QString& module, const QString& type) {
  return QUrl(QStringLiteral("qrc:/Tindrel/%1/%2.qml").arg(module, type));
}

QQuickItem* QmlViewFixture::load(const char* type, const QVariantMap& properties, QSize size) {
  return loadUrl(viewUrl(module_, QString::fromUtf8(type)), properties, size);
}

QQuickItem* QmlViewFixture::loadUrl(const QUrl& url, const QVariantMap& properties, QSize size) {
  // The old view goes even if the new one fails, which leaves `root` null.
  root.reset();
  QQmlComponent component(&engine, url);
  return showCreated(component, properties, size);
}

QQuickItem* QmlViewFixture::loadSource(const QByteArray& qml, const QUrl& url, const QVariantMap& properties,
                                       QSize size) {
  root.reset();
  QQmlComponent component(&engine);
  component.setData(qml, url);
  return showCreated(component, properties, size);
}

QQuickItem* QmlViewFixture::showCreated(QQmlComponent& component, const QVariantMap& properties, QSize size) {
  std::unique_ptr<QObject> made = createObject(component, properties);
  auto* item = qobject_cast<QQuickItem*>(made.get());
  if (!item) {
    // A null `made` was already reported by createObject; only an object of the wrong type is
    // reported here, and it is destroyed on return.
    if (made) ADD_FAILURE() << component.url().toString().toStdString() << " is not an item";
    return nullptr;
  }
  made.release();
  return show(item, size);
}

// Takes ownership of `item`, which must not already be `root`.
QQuickItem* QmlViewFixture::show(QQuickItem* item, QSize size) {
  root.reset(item);
  if (!item) return nullptr;
  // A default QSize is -1 by -1 and so invalid, which selects `size_`; 0 by 0 is valid and kept.
  if (!size.isValid()) size = size_;
  // Sets only the visual parent; `root` remains the owner.
  item->setParentItem(window.contentItem());
  item->setSize(size);
  window.resize(size);
  window.show();
  QCoreApplication::processEvents();
  return item;
}

std::unique_ptr<QObject> QmlViewFixture::createObject(const QUrl& url, const QVariantMap& properties) {
  QQmlComponent component(&engine, url);
  return createObject(component, properties);
}

std::unique_ptr<QObject> QmlViewFixture::createObject(QQmlComponent& component, const QVariantMap& properties) {
  const std::string where = component.url().toString().toStdString();
  if (!component.isReady()) {
    ADD_FAILURE() << where << ": " << component.errorString().toStdString();
    return nullptr;
  }
  std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
  if (!object) ADD_FAILURE() << where << ": " << component.errorString().toStdString();
  return object;
}

// An object without a `text` property also gives an empty string.
QString QmlViewFixture::text(const char* name) const {
  auto* object = find<QObject>(name);
  return object ? object->property("text").toString() : QString();
}

}  // namespace ls::test
