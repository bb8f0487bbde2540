#pragma once

// The reading-statistics panel: loads the summary once when shown and offers its four cards and
// four-week bars, or the empty state when nothing was completed or the read failed. Main thread;
// the summary is read elsewhere and awaited, with the spinner meanwhile.

#include <QObject>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <cstdint>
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
  // The summary or a thrown store error, read off the interface thread.
  using Loader = std::function<QCoro::Task<ReadingStatsSummary>()>;

  explicit ReadingStatsModel(Loader loader, QObject* parent = nullptr);

  QString state() const;
  QVariantList cards() const;
  QVariantList bars() const;
  QString trendTitle() const;
  QString trendTooltip() const;

  // Once per showing, from the spinner; a failure is not reported beyond the empty state. A
  // newer load or a reset drops what an earlier load brings.
  Q_INVOKABLE void load();
  // The panel closed: back to the spinner, and a load under way is dropped when it lands.
  Q_INVOKABLE void reset();

 signals:
  void changed();

 private:
  QCoro::Task<void> loadInBackground();
  void setState(std::optional<ReadingStatsSummary> stats, bool loadError);

  Loader loader_;
  std::optional<ReadingStatsSummary> stats_;
  bool loadError_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace ls
