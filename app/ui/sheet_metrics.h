#pragma once

// The sheet card's sizing rules as the QML sheet reads them ("SheetMetrics" in Tindrel.Shell).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ls {

class SheetMetrics : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // "standard" or "wide"; the covered width is 0 before it is measured.
  Q_INVOKABLE double cardWidth(const QString& tier, double containerWidth) const;
  // The scroll area's height limit; a negative value means no limit.
  Q_INVOKABLE double maxCardHeight(double containerHeight) const;
};

}  // namespace ls
