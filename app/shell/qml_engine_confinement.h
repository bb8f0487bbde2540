#pragma once

// What the app's QML engines may load. Every address an engine would fetch over its network
// access manager (an image in text drawn as markup, a remote source, a request from script) is
// refused unless it is one of the app's own resources: the compiled views (qrc:), the reader's
// schemes and the site icons (image://siteicon/, which the icon provider answers itself, through
// the favicon pipeline's own checks). Outside text that reaches a view as markup therefore
// fetches nothing. The web engine's pages do not load through here.

class QQmlEngine;
class QUrl;

namespace ls {

bool isAppOwnQmlResource(const QUrl& url);

// Call on a new engine, before it loads anything: installs the refusing network access and makes
// the engine's shared tooltip (the one every attached ToolTip shows) draw its text as plain text.
// Needs the application's Qt Quick Controls style set (configureShellApplication).
void confineQmlEngine(QQmlEngine& engine);

}  // namespace ls
