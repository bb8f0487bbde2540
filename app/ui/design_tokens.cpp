/*
 * Resolves the token table into Qt colours, fonts and durations for the appearance in effect. The
 * chosen appearance and the system's darkness together decide the scheme; a change to either emits
 * schemeChanged only if the resulting scheme differs. The system's state is read at construction
 * and again when the application's palette changes, through an event filter. Font families are
 * looked up once per stack and kept for the process.
 */
#include "app/ui/design_tokens.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QPointer>

#include <unicode/uchar.h>

#include <cstdlib>
#include <cstring>
#include <span>

#include "app/ui/design_token_table.h"

namespace ls {
namespace {

// A QPointer turns null when the object is destroyed, so shared() and create() see no instance
// rather than a dangling one.
QPointer<DesignTokens>& sharedInstance() {
  static QPointer<DesignTokens> instance;
  return instance;
}

QColor fromRgb(std::uint32_t rgb, double opacity) {
  // For example 0x007AFF unpacks to red 0, green 122, blue 255.
  QColor c = QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// The stack's first installed family, with the installed ones after it as its substitutes: Qt
// takes a glyph the family lacks from them before asking the system.
QString familyOfStack(std::span<const std::string_view> stack) {
  const QStringList available = QFontDatabase::families();
  QStringList installed;
  for (std::string_view name : stack) {
    QString candidate = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (available.contains(candidate)) installed << candidate;
  }
  // With none of the stack installed, the application's own font stands in.
  if (installed.isEmpty()) return QGuiApplication::font().family();
  const QString family = installed.takeFirst();
  // If only the second and third names are installed, the second becomes the family and the third
  // its substitute.
  if (!installed.isEmpty()) QFont::insertSubstitutions(family, installed);
  return family;
}

QString chosenFamily() {
  // Decided on the first call, which needs the QGuiApplication to exist; fonts installed later go
  // unnoticed until a restart.
  static const QString family = familyOfStack(DesignTokenTable::fontFamilies);
  return family;
}

}  // namespace

DesignTokens::DesignTokens(QObject* parent) : QObject(parent) {
  systemIsDark_ = detectSystemDark();
  reduceMotion_ = detectReduceMotion();
  // Filtering on the application object is how palette changes reach eventFilter(). Qt drops the
  // filter when this object is destroyed.
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

DesignTokens::~DesignTokens() = default;

DesignTokens* DesignTokens::create(QQmlEngine*, QJSEngine*) {
  if (DesignTokens* shared = sharedInstance()) {
    // Without this the QML engine would take ownership of the singleton and delete it on shutdown,
    // although C++ code owns it. The fallback instance below is left to the engine.
    QQmlEngine::setObjectOwnership(shared, QQmlEngine::CppOwnership);
    return shared;
  }
  return new DesignTokens(nullptr);
}

void DesignTokens::setShared(DesignTokens* tokens) { sharedInstance() = tokens; }

DesignTokens* DesignTokens::shared() { return sharedInstance(); }

void DesignTokens::setAppearance(AppAppearance appearance) {
  if (appearance == appearance_) return;
  // The scheme is taken before the change to compare with afterwards: switching between two
  // appearances that resolve to the same scheme emits appearanceChanged alone.
  const ColorScheme before = scheme();
  appearance_ = appearance;
  emit appearanceChanged();
  if (scheme() != before) emit schemeChanged();
}

QString DesignTokens::appearanceName() const {
  auto raw = AppAppearances::rawValue(appearance_);
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

void DesignTokens::setAppearanceName(const QString& name) {
  setAppearance(AppAppearances::fromStored(name.toStdString()));
}

void DesignTokens::setSystemIsDark(bool dark) {
  if (dark == systemIsDark_) return;
  const ColorScheme before = scheme();
  systemIsDark_ = dark;
  if (scheme() != before) emit schemeChanged();
}

QString DesignTokens::readerTheme() const {
  auto theme = ReaderThemeResolver::resolve(appearance_, systemIsDark_);
  return QString::fromUtf8(theme.data(), static_cast<qsizetype>(theme.size()));
}

void DesignTokens::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  emit motionChanged();
}

bool DesignTokens::detectSystemDark() {
  if (const char* gtk = std::getenv("GTK_THEME")) {
    const std::string theme(gtk);
    // GTK's notation for a dark variant, as in "Adwaita:dark". It outranks the palette.
    if (theme.size() >= 5 && theme.compare(theme.size() - 5, 5, ":dark") == 0) return true;
  }
  // A palette exists only with a GUI application; without one the answer is light.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QPalette palette = QGuiApplication::palette();
  // A window darker than its text means a dark theme.
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool DesignTokens::detectReduceMotion() {
  const char* reduce = std::getenv("LS_REDUCE_MOTION");
  if (reduce && std::strcmp(reduce, "1") == 0) return true;
  const char* gtk = std::getenv("GTK_ENABLE_ANIMATIONS");
  return gtk && std::strcmp(gtk, "0") == 0;
}

QString DesignTokens::fontFamily() const { return chosenFamily(); }

QString DesignTokens::serifFontFamily() const {
  static const QString family = familyOfStack(DesignTokenTable::serifFontFamilies);
  return family;
}

namespace {
// Pictographs with emoji presentation, or asked for it by U+FE0F, and what joins and modifies them;
// letters, digits and the text-style symbols (✔, ☑) are not emoji.
bool isEmojiText(const QString& text) {
  // pictured says that something shows as an emoji, any that a pictograph came before. "✔" alone
  // sets only any and is no emoji; followed by U+FE0F it becomes one.
  bool pictured = false;
  bool any = false;
  for (const char32_t c : text.toUcs4()) {
    const auto cp = static_cast<UChar32>(c);
    if (c == 0xFE0F) {
      pictured = pictured || any;
    } else if (c == 0x200D || c == 0x20E3 || u_hasBinaryProperty(cp, UCHAR_EMOJI_MODIFIER) ||
               (c >= 0xE0020 && c <= 0xE007F)) {
    } else if (u_hasBinaryProperty(cp, UCHAR_REGIONAL_INDICATOR)) {
      // Flags are spelled with pairs of regional indicators, which count without U+FE0F.
      any = pictured = true;
    } else if (u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC)) {
      any = true;
      // Past U+1F000 every pictograph is an emoji, also one drawn as text by default (🕊).
      pictured = pictured || c >= 0x1F000 || u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION);
    } else {
      // One ordinary character, even a space, settles it: a sentence containing an emoji keeps the
      // text font.
      return false;
    }
  }
  // Still false for empty text and for joiners or modifiers on their own.
  return pictured;
}
}  // namespace

QString DesignTokens::familyFor(const QString& text) const {
  return isEmojiText(text) ? emojiFontFamily() : fontFamily();
}

QString DesignTokens::emojiFontFamily() const {
  static const QString family = familyOfStack(DesignTokenTable::emojiFontFamilies);
  return family;
}

int DesignTokens::spacingXS() const { return DesignTokenTable::spacingXS; }
int DesignTokens::spacingS() const { return DesignTokenTable::spacingS; }
int DesignTokens::spacingM() const { return DesignTokenTable::spacingM; }
int DesignTokens::spacingL() const { return DesignTokenTable::spacingL; }
int DesignTokens::spacingXL() const { return DesignTokenTable::spacingXL; }
int DesignTokens::radiusS() const { return DesignTokenTable::radiusS; }
int DesignTokens::radiusM() const { return DesignTokenTable::radiusM; }
int DesignTokens::radiusL() const { return DesignTokenTable::radiusL; }

QColor DesignTokens::pair(QColor light, QColor dark) const { return isDark() ? dark : light; }

bool DesignTokens::eventFilter(QObject* watched, QEvent* event) {
  // An application-wide filter sees other objects' events too, so only the application's own
  // palette change counts. The event is then passed on, not consumed.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
    setSystemIsDark(detectSystemDark());
  }
  return QObject::eventFilter(watched, event);
}

QColor DesignTokens::color(int index) const {
  // The index is a position in the table's colors, 0 to 28, and is not checked, so callers depend
  // on the table's order.
  const ColorToken& token = DesignTokenTable::colors[static_cast<std::size_t>(index)];
  return fromRgb(token.resolve(scheme()), token.opacity);
}

QFont DesignTokens::font(int index) const {
  const FontToken& token = DesignTokenTable::fonts[static_cast<std::size_t>(index)];
  QFont f(chosenFamily());
  // A point of the original platform is one logical pixel here.
  f.setPixelSize(token.pointSize);
  f.setWeight(token.semibold ? QFont::DemiBold : QFont::Normal);
  return f;
}

int DesignTokens::duration(int index) const {
  // Zero makes animations jump straight to their end.
  if (reduceMotion_) return 0;
  return DesignTokenTable::animations[static_cast<std::size_t>(index)].durationMs;
}

}  // namespace ls
