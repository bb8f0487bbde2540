#include "app/library/reading_stats_model.h"

#include "app/library/reading_stats_presentation.h"

namespace ls {

namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

ReadingStatsModel::ReadingStatsModel(Loader loader, QObject* parent) : QObject(parent), loader_(std::move(loader)) {}

void ReadingStatsModel::load() {
  try {
    stats_ = loader_();
    if (stats_->articlesCompleted == 0) loadError_ = true;
  } catch (const std::exception&) {
    loadError_ = true;
  }
  emit changed();
}

QString ReadingStatsModel::state() const {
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
  return QString::fromUtf8(ReadingStatsPresentation::trendTitle.data(), int(ReadingStatsPresentation::trendTitle.size()));
}

QString ReadingStatsModel::trendTooltip() const { return qs(ReadingStatsPresentation::trendHeaderTooltip()); }

}  // namespace ls
