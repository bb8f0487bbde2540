/*
 * Runs the statistics panel's load and turns its result into strings and maps for the view. Each
 * load takes a new generation number, awaits the loader and stores the result through setState,
 * the one place that emits changed. state, cards and bars derive what they return from stats_ and
 * loadError_ on each call.
 */
#include "app/library/reading_stats_model.h"

#include <QPointer>

#include "app/library/reading_stats_presentation.h"
#include "app/services/freed_memory.h"

namespace ls {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

ReadingStatsModel::ReadingStatsModel(Loader loader, QObject* parent) : QObject(parent), loader_(std::move(loader)) {}

// The returned task is dropped; a QCoro coroutine starts at once and runs on without it, so the
// spinner state is set before load returns.
void ReadingStatsModel::load() { loadInBackground(); }

QCoro::Task<void> ReadingStatsModel::loadInBackground() {
  const auto generation = ++generation_;
  setState(std::nullopt, false);
  // The model can be destroyed during the await, so after it members are reached only through this
  // pointer, once it has been checked.
  QPointer<ReadingStatsModel> self(this);
  std::optional<ReadingStatsSummary> stats;
  try {
    // Calling the loader inside the try means an exception thrown before it returns a task ends
    // the same way as one from the await: stats stays empty.
    auto reading = loader_();
    stats = co_await std::move(reading);
  } catch (const std::exception&) {
  }
  // Closed, opened again or gone meanwhile: these numbers belong to a showing that ended.
  if (!self || generation != self->generation_) co_return;
  // Worked out before the move below, because it reads stats. A summary with nothing completed
  // sets the flag as a failed read does.
  const bool loadError = !stats || stats->articlesCompleted == 0;
  self->setState(std::move(stats), loadError);
  // The sessions and events the summary was made of are gone.
  releaseFreedMemorySoon();
}

void ReadingStatsModel::reset() {
  // A load still awaiting holds the previous number and therefore discards its result.
  ++generation_;
  setState(std::nullopt, false);
}

void ReadingStatsModel::setState(std::optional<ReadingStatsSummary> stats, bool loadError) {
  // Repeating the current state emits nothing, so a reset while the spinner already shows causes
  // no refresh.
  if (stats == stats_ && loadError == loadError_) return;
  stats_ = std::move(stats);
  loadError_ = loadError;
  emit changed();
}

QString ReadingStatsModel::state() const {
  // Tested first because stats_ may hold a summary with zero completed articles, which would
  // otherwise read as "content".
  if (loadError_) return QStringLiteral("empty");
  return stats_ ? QStringLiteral("content") : QStringLiteral("loading");
}

QVariantList ReadingStatsModel::cards() const {
  QVariantList list;
  if (!stats_ || loadError_) return list;
  for (const auto& card : ReadingStatsPresentation::cards(*stats_))
    list.push_back(QVariantMap{{"emoji", qs(card.emoji)},
                               {"label", qs(card.label)},
                               {"value", qs(card.value)},
                               {"unit", qs(card.unit)},
                               {"tooltip", qs(card.tooltip)}});
  return list;
}

QVariantList ReadingStatsModel::bars() const {
  QVariantList list;
  if (!stats_ || loadError_) return list;
  for (const auto& bar : ReadingStatsPresentation::trendBars(*stats_))
    list.push_back(QVariantMap{{"id", qs(bar.id)},
                               {"weekLabel", qs(bar.weekLabel)},
                               {"interruptionHeight", ReadingStatsPresentation::barHeight(bar.interruptionHeightFraction)},
                               {"bounceHeight", ReadingStatsPresentation::barHeight(bar.bounceHeightFraction)},
                               {"tooltip", qs(ReadingStatsPresentation::barTooltip(bar))}});
  return list;
}

QString ReadingStatsModel::trendTitle() const {
  // The title is a string_view, so its length is passed along rather than relying on a terminator.
  return QString::fromUtf8(ReadingStatsPresentation::trendTitle.data(), int(ReadingStatsPresentation::trendTitle.size()));
}

QString ReadingStatsModel::trendTooltip() const { return qs(ReadingStatsPresentation::trendHeaderTooltip()); }

}  // namespace ls
