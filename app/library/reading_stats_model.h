#pragma once

// The reading-statistics panel: loads the summary once when shown and offers its four cards and
// four-week bars, or the empty state when nothing was completed or the read failed. Main thread.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "core/metrics/reading_stats.h"

namespace ls {

class ReadingStatsModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ state NOTIFY changed FINAL)  // "loading", "empty" or "content"
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList bars READ bars NOTIFY changed FINAL)
  Q_PROPERTY(QString trendTitle READ trendTitle CONSTANT FINAL)
  Q_PROPERTY(QString trendTooltip READ trendTooltip CONSTANT FINAL)

 public:
  // The summary or a thrown store error.
  using Loader = std::function<ReadingStatsSummary()>;

  explicit ReadingStatsModel(Loader loader, QObject* parent = nullptr);

  QString state() const;
  QVariantList cards() const;
  QVariantList bars() const;
  QString trendTitle() const;
  QString trendTooltip() const;

  // Once per showing; a failure is not reported beyond the empty state.
  Q_INVOKABLE void load();

 signals:
  void changed();

 private:
  Loader loader_;
  std::optional<ReadingStatsSummary> stats_;
  bool loadError_ = false;
};

}  // namespace ls
