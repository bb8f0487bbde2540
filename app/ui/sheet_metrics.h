#pragma once

// The sheet card's sizing rules as the QML sheet reads them ("SheetMetrics" in Tindrel.Shell), and
// how many sheets show, so that a tooltip placed beside its control keeps off a card.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ls {

class SheetMetrics : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(int shownSheets READ shownSheets NOTIFY shownSheetsChanged FINAL)

 public:
  using QObject::QObject;

  int shownSheets() const { return shownSheets_; }
  // A sheet tells when it comes to show and when it goes (hidden or destroyed while shown).
  Q_INVOKABLE void sheetShown(bool shown);

  // "standard" or "wide"; the covered width is 0 before it is measured.
  Q_INVOKABLE double cardWidth(const QString& tier, double containerWidth) const;
  // The scroll area's height limit; a negative value means no limit.
  Q_INVOKABLE double maxCardHeight(double containerHeight) const;

 signals:
  void shownSheetsChanged();

 private:
  int shownSheets_ = 0;
};

}  // namespace ls
