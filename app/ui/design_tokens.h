#pragma once

// The design tokens as one QML singleton ("Tokens" in the Tindrel.Shell module): the colour
// tokens resolved against the appearance in effect, the fonts, durations, spacing and radii.
// Every colour property notifies when the scheme changes, so switching the appearance recolours
// every open view at once. Reduce-motion makes every duration 0.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/app_appearance.h"

class QQmlEngine;
class QJSEngine;

namespace ls {

class DesignTokens : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Tokens)
  QML_SINGLETON

  Q_PROPERTY(QColor lsBgApp READ lsBgApp NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBgReader READ lsBgReader NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBgDrawer READ lsBgDrawer NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBgOverlay READ lsBgOverlay NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBgElevated READ lsBgElevated NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBgScrim READ lsBgScrim NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBgHover READ lsBgHover NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsSurfaceHover READ lsSurfaceHover NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBgSelected READ lsBgSelected NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsTextPrimary READ lsTextPrimary NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsTextSecondary READ lsTextSecondary NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsTextMuted READ lsTextMuted NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBorderDefault READ lsBorderDefault NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBorderSubtle READ lsBorderSubtle NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsBorderElevated READ lsBorderElevated NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsAccent READ lsAccent NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsAccentFill READ lsAccentFill NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsAccentSubtle READ lsAccentSubtle NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsAccentBorder READ lsAccentBorder NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsAccentLink READ lsAccentLink NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsDanger READ lsDanger NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsSuccess READ lsSuccess NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsSuccessBg READ lsSuccessBg NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsSuccessBorder READ lsSuccessBorder NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsWarning READ lsWarning NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsWarningBg READ lsWarningBg NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsWarningBorder READ lsWarningBorder NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsImportReview READ lsImportReview NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QColor lsReviewItemBg READ lsReviewItemBg NOTIFY schemeChanged FINAL)

  Q_PROPERTY(bool isDark READ isDark NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QString appearance READ appearanceName WRITE setAppearanceName NOTIFY appearanceChanged FINAL)
  Q_PROPERTY(bool systemIsDark READ systemIsDark WRITE setSystemIsDark NOTIFY schemeChanged FINAL)
  Q_PROPERTY(QString readerTheme READ readerTheme NOTIFY schemeChanged FINAL)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY motionChanged FINAL)

  Q_PROPERTY(QFont lsCaption READ lsCaption CONSTANT FINAL)
  Q_PROPERTY(QFont lsBody READ lsBody CONSTANT FINAL)
  Q_PROPERTY(QFont lsHeadline READ lsHeadline CONSTANT FINAL)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT FINAL)
  Q_PROPERTY(QString serifFontFamily READ serifFontFamily CONSTANT FINAL)
  Q_PROPERTY(QString emojiFontFamily READ emojiFontFamily CONSTANT FINAL)

  Q_PROPERTY(int lsFast READ lsFast NOTIFY motionChanged FINAL)
  Q_PROPERTY(int lsNormal READ lsNormal NOTIFY motionChanged FINAL)

  Q_PROPERTY(int spacingXS READ spacingXS CONSTANT FINAL)
  Q_PROPERTY(int spacingS READ spacingS CONSTANT FINAL)
  Q_PROPERTY(int spacingM READ spacingM CONSTANT FINAL)
  Q_PROPERTY(int spacingL READ spacingL CONSTANT FINAL)
  Q_PROPERTY(int spacingXL READ spacingXL CONSTANT FINAL)
  Q_PROPERTY(int radiusS READ radiusS CONSTANT FINAL)
  Q_PROPERTY(int radiusM READ radiusM CONSTANT FINAL)
  Q_PROPERTY(int radiusL READ radiusL CONSTANT FINAL)

 public:
  // No default: the QML engine must take the instance from create(), not build its own.
  explicit DesignTokens(QObject* parent);
  ~DesignTokens() override;

  // The instance QML gets: the one the app installed, or a fresh one owned by the engine.
  static DesignTokens* create(QQmlEngine* engine, QJSEngine* scriptEngine);
  // The instance every engine of this process uses from now on (not owned).
  static void setShared(DesignTokens* tokens);
  // The installed instance; null when none is.
  static DesignTokens* shared();

  QColor lsBgApp() const { return color(0); }
  QColor lsBgReader() const { return color(1); }
  QColor lsBgDrawer() const { return color(2); }
  QColor lsBgOverlay() const { return color(3); }
  QColor lsBgElevated() const { return color(4); }
  QColor lsBgScrim() const { return color(5); }
  QColor lsBgHover() const { return color(6); }
  QColor lsSurfaceHover() const { return color(7); }
  QColor lsBgSelected() const { return color(8); }
  QColor lsTextPrimary() const { return color(9); }
  QColor lsTextSecondary() const { return color(10); }
  QColor lsTextMuted() const { return color(11); }
  QColor lsBorderDefault() const { return color(12); }
  QColor lsBorderSubtle() const { return color(13); }
  QColor lsBorderElevated() const { return color(14); }
  QColor lsAccent() const { return color(15); }
  QColor lsAccentFill() const { return color(16); }
  QColor lsAccentSubtle() const { return color(17); }
  QColor lsAccentBorder() const { return color(18); }
  QColor lsAccentLink() const { return color(19); }
  QColor lsDanger() const { return color(20); }
  QColor lsSuccess() const { return color(21); }
  QColor lsSuccessBg() const { return color(22); }
  QColor lsSuccessBorder() const { return color(23); }
  QColor lsWarning() const { return color(24); }
  QColor lsWarningBg() const { return color(25); }
  QColor lsWarningBorder() const { return color(26); }
  QColor lsImportReview() const { return color(27); }
  QColor lsReviewItemBg() const { return color(28); }

  bool isDark() const { return scheme() == ColorScheme::dark; }
  ColorScheme scheme() const { return AppAppearances::effectiveScheme(appearance_, systemIsDark_); }
  AppAppearance appearance() const { return appearance_; }
  void setAppearance(AppAppearance appearance);
  QString appearanceName() const;
  // An unknown text follows the system, as a stored one does.
  void setAppearanceName(const QString& name);
  bool systemIsDark() const { return systemIsDark_; }
  void setSystemIsDark(bool dark);
  QString readerTheme() const;
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool reduce);

  // Whether the desktop asks for a dark look: a dark GTK theme or a dark application palette.
  static bool detectSystemDark();
  // Whether the desktop asks for reduced motion (LS_REDUCE_MOTION=1, or GNOME's animations off
  // as GTK reports it through GTK_ENABLE_ANIMATIONS=0).
  static bool detectReduceMotion();

  QFont lsCaption() const { return font(0); }
  QFont lsBody() const { return font(1); }
  QFont lsHeadline() const { return font(2); }
  QString fontFamily() const;
  QString serifFontFamily() const;
  QString emojiFontFamily() const;
  // The colour emoji family for a text made only of emoji, else the text family: a symbol font
  // that carries an emoji's code point (⏱, 📚) would otherwise draw it black.
  Q_INVOKABLE QString familyFor(const QString& text) const;
  int lsFast() const { return duration(0); }
  int lsNormal() const { return duration(1); }

  int spacingXS() const;
  int spacingS() const;
  int spacingM() const;
  int spacingL() const;
  int spacingXL() const;
  int radiusS() const;
  int radiusM() const;
  int radiusL() const;

  // A one-off pair built the same way as the tokens, resolved against the current scheme.
  Q_INVOKABLE QColor pair(QColor light, QColor dark) const;

 signals:
  void schemeChanged();
  void appearanceChanged();
  void motionChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor color(int index) const;
  QFont font(int index) const;
  int duration(int index) const;

  AppAppearance appearance_ = AppAppearance::system;
  bool systemIsDark_ = false;
  bool reduceMotion_ = false;
};

}  // namespace ls
