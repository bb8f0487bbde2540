#include "app/ui/control_palette.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

#include "app/ui/design_tokens.h"

namespace ls {
namespace {

constexpr const char* kRoles[] = {"window",  "windowText", "base",   "alternateBase",   "text",   "placeholderText",
                                  "button",  "buttonText", "brightText", "light",       "midlight", "mid",
                                  "dark",    "shadow",     "highlight", "highlightedText", "link", "toolTipBase",
                                  "toolTipText"};

void apply(QQuickWindow& window, const DesignTokens& tokens) {
  // The window's palette is a QML object of its own; its roles are plain properties.
  auto* palette = window.property("palette").value<QObject*>();
  if (!palette) return;
  // The roles not given go back to the style's own colours.
  for (const char* role : kRoles) palette->setProperty(role, QVariant());
  for (const auto& [role, colour] : controlPaletteRoles(tokens)) palette->setProperty(role, colour);
}

}  // namespace

std::vector<std::pair<const char*, QColor>> controlPaletteRoles(const DesignTokens& tokens) {
  // The style draws a highlighted row (a combo box's, the folder dialog's) on the highlight blended
  // into white at 15 %, a pale blue under which the desktop's white highlighted text disappears.
  if (!tokens.isDark()) return {{"highlightedText", tokens.lsTextPrimary()}};
  return {
      {"window", tokens.lsBgOverlay()},
      {"windowText", tokens.lsTextPrimary()},
      {"base", tokens.lsBgElevated()},
      {"alternateBase", tokens.lsBgHover()},
      {"text", tokens.lsTextPrimary()},
      {"placeholderText", tokens.lsTextMuted()},
      {"button", tokens.lsSurfaceHover()},
      {"buttonText", tokens.lsTextPrimary()},
      {"brightText", QColor(Qt::white)},
      {"light", tokens.lsBgHover()},
      {"midlight", tokens.lsSurfaceHover()},
      {"mid", tokens.lsBorderElevated()},
      // The style's strong tone: a checked switch's track, the edge of menus and tooltips.
      {"dark", tokens.lsTextMuted()},
      {"shadow", QColor(Qt::black)},
      {"highlight", tokens.lsAccentLink()},
      {"highlightedText", QColor(Qt::white)},
      {"link", tokens.lsAccentLink()},
      {"toolTipBase", tokens.lsBgElevated()},
      {"toolTipText", tokens.lsTextPrimary()},
  };
}

void followTokensInControlPalette(QQuickWindow& window, DesignTokens& tokens) {
  apply(window, tokens);
  QObject::connect(&tokens, &DesignTokens::schemeChanged, &window, [&window, &tokens] { apply(window, tokens); });
}

void ControlPalette::componentComplete() {
  // Declared in a Window, the object lands among its content item's data: its parent is that
  // item, whose window is the one meant.
  auto* window = qobject_cast<QQuickWindow*>(parent());
  if (auto* item = qobject_cast<QQuickItem*>(parent()); !window && item) window = item->window();
  DesignTokens* tokens = DesignTokens::shared();
  if (window && tokens) followTokensInControlPalette(*window, *tokens);
}

}  // namespace ls
