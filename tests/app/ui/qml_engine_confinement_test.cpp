// The app's QML engines fetch nothing but the app's own resources, whatever a view asks for.
#include "app/shell/qml_engine_confinement.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <memory>

#include "tests/app/support/loopback_http_server.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::waitUntil;

// One test checks the URL rule against a table; the other creates a small view in a confined
// engine while a local web server counts connections. That view tries three ways out: an image
// inside styled text, an Image and an XMLHttpRequest. The two constants mirror QML's Image status
// values, because the view's status is read from C++ as a plain integer.
constexpr int kImageReady = 1;  // Image.Ready
constexpr int kImageError = 3;  // Image.Error

TEST(QmlEngineConfinement, OnlyTheAppsOwnResourcesCount) {
  struct Case {
    const char* url;
    bool own;
  };
  const Case cases[] = {
      {"qrc:/Tindrel/Shell/Main.qml", true},
      {"qrc:/Tindrel/Sanctuary/Resources/CompanionArt/chief-tindrel/tail.svg", true},
      {"image://siteicon/example.com", true},
      {"larkspan-reader://page/0D0B8A52-4A8B-4C4E-9D6E-0F3B7A1C2D3E.html", true},
      {"larkspan-image://article-images/5f2b9c1e", true},
      {"image://other/example.com", false},
      {"larkspan-reader://elsewhere/x.html", false},
      {"http://127.0.0.1:8080/x.png", false},
      {"https://example.com/x.png", false},
      {"file:///etc/hostname", false},
      {"data:image/png;base64,AAAA", false},
      {"ftp://example.com/x", false},
      {"//example.com/x.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAppOwnQmlResource(QUrl(QString::fromUtf8(c.url))), c.own) << c.url;
}

TEST(QmlEngineConfinement, ViewsAskNothingOfTheNetwork) {
  test::LoopbackHttpServer web;
  QQmlEngine engine;
  // Done before the view is created, since creating it starts its loads.
  confineQmlEngine(engine);
  const QString base = QString::fromStdString(web.url("/"));
  QQmlComponent component(&engine);
  // One arg() call replaces every %1, so all three addresses point at the local server.
  component.setData(QStringLiteral(R"(
import QtQuick
Item {
    property bool requestDone: false
    property alias pictureStatus: picture.status
    property alias ownPictureStatus: own.status
    Text { textFormat: Text.StyledText; text: '<img src="%1styled.png">标题' }
    Image { id: picture; source: "%1picture.png" }
    Image { id: own; source: "qrc:/Tindrel/Sanctuary/Resources/CompanionArt/chief-tindrel/tail.svg" }
    Component.onCompleted: {
        const request = new XMLHttpRequest()
        request.onreadystatechange = () => { if (request.readyState === XMLHttpRequest.DONE) requestDone = true }
        request.open("GET", "%1data")
        request.send()
    }
}
)")
                        .arg(base)
                        .toUtf8(),
                    QUrl(QStringLiteral("qrc:/confinement-test.qml")));
  std::unique_ptr<QObject> view(component.create());
  ASSERT_NE(view, nullptr) << component.errorString().toStdString();
  // Both the request and the picture must have ended before connections are counted; a zero read
  // while they were pending would prove nothing.
  ASSERT_TRUE(waitUntil([&] {
    return view->property("requestDone").toBool() && view->property("pictureStatus").toInt() == kImageError;
  }));
  EXPECT_EQ(web.connections(), 0);
  // The app's own pictures still load.
  EXPECT_TRUE(waitUntil([&] { return view->property("ownPictureStatus").toInt() == kImageReady; }));
}

}  // namespace
}  // namespace ls
