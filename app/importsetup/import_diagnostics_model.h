#pragma once

// The import diagnostics panel's state: loading, loaded or failed, the summary cards, the domain
// and failure rows as the view draws them, and the copy of the redacted timing report. The log is
// read off the interface thread on each showing; a failed read shows as a failure, never as an
// empty log.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <string>

#include "app/importsetup/import_diagnostics_presentation.h"
#include "core/time/clock.h"

namespace ls {

class ImportAttemptStore;
class ImportTimingStore;

struct ImportDiagnosticsSnapshot {
  ImportDiagnosticsSummaryCards cards;
  std::vector<ImportDomainRow> domainRows;
  std::vector<ImportFailureRow> failureRows;
  ImportLostImages lostImages;
};

// The import log as the panel reads it. Both calls block and may throw; any thread.
class ImportDiagnosticsSource {
 public:
  virtual ~ImportDiagnosticsSource() = default;
  virtual ImportDiagnosticsSnapshot load(std::int64_t failureWindowDays, Timestamp now) = 0;
  // The redacted calibration text and the number of runs in it.
  virtual std::pair<std::string, std::int64_t> timingCalibration() = 0;
};

class StoreImportDiagnosticsSource final : public ImportDiagnosticsSource {
 public:
  StoreImportDiagnosticsSource(std::shared_ptr<ImportAttemptStore> attempts, std::shared_ptr<ImportTimingStore> timings);
  // The cards and the site rows count the same newest imports of pages, so that they add up.
  ImportDiagnosticsSnapshot load(std::int64_t failureWindowDays, Timestamp now) override;
  // The 30 most recent runs of timing model 3, the model the batch import records under.
  std::pair<std::string, std::int64_t> timingCalibration() override;

 private:
  std::shared_ptr<ImportAttemptStore> attempts_;
  std::shared_ptr<ImportTimingStore> timings_;
};

class ImportDiagnosticsModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ state NOTIFY changed FINAL)  // "loading", "loaded", "failed"
  Q_PROPERTY(bool loadError READ loadError NOTIFY changed FINAL)
  // The last failed read's description, for the failure view; empty otherwise.
  Q_PROPERTY(QString loadErrorText READ loadErrorText NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed FINAL)
  Q_PROPERTY(QString successLine READ successLine NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList domainRows READ domainRows NOTIFY changed FINAL)
  Q_PROPERTY(QVariantList failureRows READ failureRows NOTIFY changed FINAL)
  Q_PROPERTY(QString failureTitle READ failureTitle CONSTANT FINAL)
  // The images that could not be kept lately, said once; empty when there were none.
  Q_PROPERTY(QString lostImagesText READ lostImagesText NOTIFY changed FINAL)
  Q_PROPERTY(QString timingCopyStatus READ timingCopyStatus NOTIFY timingCopyStatusChanged FINAL)

 public:
  static constexpr std::int64_t cardLimit = 50;
  static constexpr std::int64_t failureWindowDays = 7;

  ImportDiagnosticsModel(std::shared_ptr<ImportDiagnosticsSource> source, std::function<void(const std::string&)> copyText,
                         std::shared_ptr<const Clock> clock = SystemClock::shared(), QObject* parent = nullptr);

  QString state() const;
  bool loadError() const { return loadError_; }
  QString loadErrorText() const { return loadErrorText_; }
  // {label, value, tint} per card, in the panel's order.
  QVariantList cards() const;
  QString successLine() const;
  // {domain, rateText, rateColor, tags: [{text, color}], warning}
  QVariantList domainRows() const;
  // {domain, reason, countText}
  QVariantList failureRows() const;
  QString failureTitle() const;
  QString lostImagesText() const;
  QString timingCopyStatus() const { return timingCopyStatus_; }

  Q_INVOKABLE void load();
  Q_INVOKABLE void copyTimingCalibration();

  // For the pictures: loaded content without a read.
  void show(ImportDiagnosticsSnapshot snapshot);

 signals:
  void changed();
  void timingCopyStatusChanged();

 private:
  std::shared_ptr<ImportDiagnosticsSource> source_;
  std::function<void(const std::string&)> copyText_;
  std::shared_ptr<const Clock> clock_;
  std::optional<ImportDiagnosticsSnapshot> snapshot_;
  bool loadError_ = false;
  QString loadErrorText_;
  QString timingCopyStatus_;
};

}  // namespace ls
