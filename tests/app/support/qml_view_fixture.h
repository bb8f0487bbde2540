#pragma once

// One offscreen window over a QML engine that imports the app's modules, for the view tests. For
// as long as it lives the shared design tokens are set, with motion reduced so that nothing waits
// on an animation, and every QML warning fails the running test. A fixture derives from it
// beside ::testing::Test, or a test keeps one on the stack.

#include <memory>
#include <vector>

#include <QByteArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "app/ui/design_tokens.h"

class QQmlComponent;

namespace ls::test {

// The item named `name` at or below `from` in the visual tree, which also reaches what repeaters
// and loaders make (not always QObject children of the view).
QQuickItem* findItem(QQuickItem* from, const QString& name);

// The shown items named `name` inside `list` that reach into its visible height, top to bottom.
std::vector<QQuickItem*> itemsInSight(QQuickItem* list, const QString& name);

class QmlViewFixture {
 private:
  // Set before the window below is made.
  struct SoftwareScene {
    SoftwareScene();
  } scene_;

 public:
  // `module` is the Tindrel.<module> whose views load(type) names; `size` what load gives them
  // when the test names none.
  explicit QmlViewFixture(QString module = {}, QSize size = {640, 480});
  ~QmlViewFixture();
  QmlViewFixture(const QmlViewFixture&) = delete;
  QmlViewFixture& operator=(const QmlViewFixture&) = delete;

  static QUrl viewUrl(const QString& module, const QString& type);

  // Creates the view with these initial properties as `root` (the one before goes), sizes it and
  // the window, shows the window and lets it lay out. Null, and the test failed, when it cannot.
  QQuickItem* load(const char* type, const QVariantMap& properties = {}, QSize size = {});
  QQuickItem* loadUrl(const QUrl& url, const QVariantMap& properties, QSize size = {});
  // The same for a scene written in the test; `url` is where its relative names resolve.
  QQuickItem* loadSource(const QByteArray& qml, const QUrl& url, const QVariantMap& properties, QSize size = {});
  // Shows an item made elsewhere (on `engine`) as `root`, the same way.
  QQuickItem* show(QQuickItem* item, QSize size = {});
  // Creates what `url` describes without showing it: a window of its own, or a view tested
  // outside one.
  template <class T = QObject>
  std::unique_ptr<T> create(const QUrl& url, const QVariantMap& properties = {}) {
    std::unique_ptr<QObject> made = createObject(url, properties);
    if (auto* typed = qobject_cast<T*>(made.get())) {
      made.release();
      return std::unique_ptr<T>(typed);
    }
    return nullptr;
  }

  // The object named `name` in `root`: among its QObject children first, then in its visual tree.
  template <class T = QQuickItem>
  T* find(const char* name) const {
    if (!root) return nullptr;
    if (T* child = root->findChild<T*>(QString::fromUtf8(name))) return child;
    return qobject_cast<T*>(findItem(root.get(), QString::fromUtf8(name)));
  }
  // The `text` of the object named `name`; empty when there is none.
  QString text(const char* name) const;
  static bool shown(const QQuickItem* item) { return item && item->isVisible(); }

  DesignTokens tokens{nullptr};
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;

 private:
  std::unique_ptr<QObject> createObject(const QUrl& url, const QVariantMap& properties);
  std::unique_ptr<QObject> createObject(QQmlComponent& component, const QVariantMap& properties);
  QQuickItem* showCreated(QQmlComponent& component, const QVariantMap& properties, QSize size);

  QString module_;
  QSize size_;
};

}  // namespace ls::test
