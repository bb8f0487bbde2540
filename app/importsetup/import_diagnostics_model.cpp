/*
 * Feeds the diagnostics panel from the import log without blocking the interface. A load runs on a
 * pool thread and hands back either a snapshot or an error text; a future watcher brings that to
 * the model's thread, where it is stored and announced by one signal. The getters hold no data of
 * their own and format the stored snapshot on each call, giving empty values until there is one.
 * Copying the timing report takes the same route with its own status and signal.
 */
#include "app/importsetup/import_diagnostics_model.h"

#include <QFutureWatcher>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>
#include <variant>

#include "app/ui/user_error_text.h"
#include "core/importing/domain_capture_stat.h"
#include "core/importing/import_attempt_store.h"
#include "core/importtiming/import_timing_store.h"
#include "core/log/log.h"

namespace ls {

namespace P = ImportDiagnosticsPresentation;

StoreImportDiagnosticsSource::StoreImportDiagnosticsSource(std::shared_ptr<ImportAttemptStore> attempts,
                                                           std::shared_ptr<ImportTimingStore> timings)
    : attempts_(std::move(attempts)), timings_(std::move(timings)) {}

ImportDiagnosticsSnapshot StoreImportDiagnosticsSource::load(std::int64_t failureWindowDays, Timestamp now) {
  // The log is read once, so all four parts describe the same state of it. Cards and site rows use
  // the limited pages, while failures and lost images go through the whole log and are bounded by
  // days.
  const auto all = attempts_->all();
  const auto pages = P::recentPages(all, ImportDiagnosticsModel::cardLimit);
  return {P::summaryCards(pages, ImportDiagnosticsModel::cardLimit), P::domainRows(domainCaptureStats(pages)),
          P::failureRows(P::readableFailurePatterns(all, failureWindowDays, now)),
          P::lostImages(all, failureWindowDays, now)};
}

std::pair<std::string, std::int64_t> StoreImportDiagnosticsSource::timingCalibration() {
  auto report = timings_->calibrationReport(3, 30);
  return {report.text(), static_cast<std::int64_t>(report.rows.size())};
}

ImportDiagnosticsModel::ImportDiagnosticsModel(std::shared_ptr<ImportDiagnosticsSource> source,
                                               std::function<void(const std::string&)> copyText,
                                               std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent), source_(std::move(source)), copyText_(std::move(copyText)), clock_(std::move(clock)) {}

// A snapshot outranks an error: after a failed refresh the state is still "loaded", and loadError
// alone tells that the content is old. "failed" means that no read has succeeded yet.
QString ImportDiagnosticsModel::state() const {
  if (snapshot_) return QStringLiteral("loaded");
  return loadError_ ? QStringLiteral("failed") : QStringLiteral("loading");
}

QVariantList ImportDiagnosticsModel::cards() const {
  if (!snapshot_) return {};
  const auto& c = snapshot_->cards;
  auto card = [](const char* label, std::int64_t value, const char* tint) {
    return QVariantMap{{"label", QString::fromUtf8(label)}, {"value", QString::number(value)}, {"tint", tint}};
  };
  return {card("最近导入", c.total, "primary"), card("成功", c.okCount, "success"),
          card("需复审", c.needsReviewCount, "warning"), card("跳过", c.skippedCount, "muted"),
          card("失败", c.failedCount, "danger")};
}

QString ImportDiagnosticsModel::successLine() const {
  if (!snapshot_) return {};
  // The text inserted first ends in "%", and the second arg call scans it again. A digit placed
  // directly after %1 could then form a new placeholder.
  return QStringLiteral("成功率 %1（最近 %2 次）")
      .arg(QString::fromStdString(P::successRateLabel(snapshot_->cards.successRate)))
      .arg(snapshot_->cards.total);
}

QVariantList ImportDiagnosticsModel::domainRows() const {
  QVariantList rows;
  if (!snapshot_) return rows;
  for (const auto& row : snapshot_->domainRows) {
    QVariantList tags;
    auto tag = [&](const char* prefix, std::int64_t count, const char* color) {
      // A zero count gives no tag, so a site with 3 successes and 1 skip shows just "✓3" and "跳1".
      if (count >= 1) tags.push_back(QVariantMap{{"text", QString::fromUtf8(prefix) + QString::number(count)}, {"color", color}});
    };
    tag("✓", row.okCount, "success");
    tag("审", row.needsReviewCount, "warning");
    tag("跳", row.skippedCount, "muted");
    tag("败", row.failedCount, "danger");
    tag("回退", row.fallbackCount, "muted");
    // arg applies to the right-hand literal alone, so the percent sign of the label is not
    // scanned. A rate of 0.75 over 8 imports reads "75% · 8 次".
    rows.push_back(QVariantMap{
        {"domain", QString::fromStdString(row.domain)},
        {"rateText", QString::fromStdString(P::successRateLabel(row.successRate)) + QStringLiteral(" · %1 次").arg(row.total)},
        {"rateColor", P::rateColorToken(row.successRate)},
        {"tags", tags},
        {"warning", row.topWarningLabel ? QString::fromStdString(*row.topWarningLabel) : QString()},
    });
  }
  return rows;
}

QVariantList ImportDiagnosticsModel::failureRows() const {
  QVariantList rows;
  if (!snapshot_) return rows;
  for (const auto& row : snapshot_->failureRows) {
    rows.push_back(QVariantMap{{"domain", QString::fromStdString(row.domain)},
                               {"reason", QString::fromStdString(row.failureReason)},
                               {"countText", QStringLiteral("×%1").arg(row.count)}});
  }
  return rows;
}

// The window is a compile-time constant, which is why the property can be CONSTANT and needs no
// signal.
QString ImportDiagnosticsModel::failureTitle() const { return QStringLiteral("失败模式 · 近 %1 天").arg(failureWindowDays); }

QString ImportDiagnosticsModel::lostImagesText() const {
  // Before the first load and with no lost image the text is empty, so the view has nothing to
  // say.
  if (!snapshot_ || snapshot_->lostImages.imageCount < 1) return {};
  return QStringLiteral("近 %1 天有 %2 张图片未能保存（来自 %3 个图片站点）。文章本身已导入，标为需复审；可在列表中右键选「重新导入」再试。")
      .arg(failureWindowDays)
      .arg(snapshot_->lostImages.imageCount)
      .arg(snapshot_->lostImages.hostCount);
}

// Ends any error state together with the new content, before the signal, so that views reading
// several properties see them agree.
void ImportDiagnosticsModel::show(ImportDiagnosticsSnapshot snapshot) {
  snapshot_ = std::move(snapshot);
  loadError_ = false;
  loadErrorText_.clear();
  emit changed();
}

void ImportDiagnosticsModel::load() {
  // A retry after a failed first read shows the progress indicator again.
  if (!snapshot_ && loadError_) {
    loadError_ = false;
    loadErrorText_.clear();
    emit changed();
  }
  using Result = std::variant<ImportDiagnosticsSnapshot, std::string>;
  // The watcher is a child of the model and goes with it if the model is destroyed first;
  // otherwise the handler deletes it. The handler is connected before the future is set, so a
  // quick finish is not missed.
  auto* watcher = new QFutureWatcher<Result>(this);
  connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
    Result result = watcher->result();
    watcher->deleteLater();
    if (auto* loaded = std::get_if<ImportDiagnosticsSnapshot>(&result)) {
      show(std::move(*loaded));
      return;
    }
    // The content of an earlier read stays, marked as not refreshed.
    const QString description = QString::fromStdString(std::get<std::string>(result));
    // A refresh that fails again with the same text changes nothing visible, so no signal is sent.
    if (loadError_ && loadErrorText_ == description) return;
    loadError_ = true;
    loadErrorText_ = description;
    emit changed();
  });
  // The task captures the source and the time, not the model, so it can safely outlast the model.
  // The clock is read on the calling thread.
  watcher->setFuture(QtConcurrent::run([source = source_, now = clock_->now()]() -> Result {
    try {
      return source->load(failureWindowDays, now);
    } catch (const std::exception& error) {
      // The detail goes to the log; the panel gets the user's wording returned below. Catching
      // here means the handler always receives a value instead of a rethrown exception.
      logger("import-diagnostics").error("records unreadable: " + errorDetail(error));
      return userErrorText(error);
    } catch (...) {
      return userErrorText(std::current_exception());
    }
  }));
}

void ImportDiagnosticsModel::copyTimingCalibration() {
  using Result = std::optional<std::pair<std::string, std::int64_t>>;
  auto* watcher = new QFutureWatcher<Result>(this);
  connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
    Result result = watcher->result();
    watcher->deleteLater();
    // An empty result stands for a failed read. The copy function runs here on the model's thread,
    // and the status is set after it returns.
    if (result) {
      copyText_(result->first);
      timingCopyStatus_ = QStringLiteral("已复制 %1 个批次").arg(result->second);
    } else {
      timingCopyStatus_ = QStringLiteral("复制失败");
    }
    // A signal of its own, so the snapshot's properties are not read again for a copy.
    emit timingCopyStatusChanged();
  });
  watcher->setFuture(QtConcurrent::run([source = source_]() -> Result {
    try {
      return source->timingCalibration();
    } catch (...) {
      return std::nullopt;
    }
  }));
}

}  // namespace ls
