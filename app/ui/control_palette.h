#pragma once

// The Basic style of Qt Quick Controls draws buttons, text fields, menus, dialogs and tooltips
// from the window's palette, which is light whatever the scheme: default grey buttons and a
// nearly invisible placeholder in a dark window. In dark appearance the palette takes the design
// tokens' colours, and follows the appearance when it changes; in light appearance the style
// keeps its own but for the highlighted text, dark so that it reads on a highlighted row.

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

class QQuickWindow;

namespace ls {

class DesignTokens;

// The palette roles (QML names) the tokens give in the scheme in effect.
std::vector<std::pair<const char*, QColor>> controlPaletteRoles(const DesignTokens& tokens);

// Applies the roles to the window's palette now and whenever the scheme changes, for as long as
// both live.
void followTokensInControlPalette(QQuickWindow& window, DesignTokens& tokens);

// The same declared in a window's QML: `ControlPalette {}` inside a Window follows the installed
// tokens (DesignTokens::shared()).
class ControlPalette : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT

 public:
  explicit ControlPalette(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
};

}  // namespace ls
