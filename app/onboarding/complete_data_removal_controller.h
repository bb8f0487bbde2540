#pragma once

// Complete data removal for the settings window: a preview run of the removal script, then, when
// the user confirms, the app brought to rest and the purge run; a successful purge ends the
// process at once without writing anything back.

#include <QObject>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/onboarding/complete_data_removal_runner.h"

namespace ls {

class CompleteDataRemovalController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged FINAL)
  Q_PROPERTY(bool isCleanupLocked READ isCleanupLocked NOTIFY cleanupLockedChanged FINAL)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged FINAL)
  Q_PROPERTY(QVariantList categories READ categoryList NOTIFY phaseChanged FINAL)
  Q_PROPERTY(qint64 totalByteCount READ totalByteCount NOTIFY phaseChanged FINAL)

 public:
  enum class Phase { idle, loading, ready, running, succeeded, failed };

  static constexpr const char* previewIncomplete = "未能读取完整清理清单，请重试。";
  static constexpr const char* previewUnavailable = "未能读取清理清单，请重试或重新安装栖铃后再试。";
  static constexpr const char* previewFirst = "请先查看清理清单，再继续。";
  static constexpr const char* purgeIncomplete = "部分项目未能彻底清除。请重试；若仍失败，请重启栖铃后再试。";
  static constexpr const char* purgeUnfinished = "清理工具未能完成。请重试；若仍失败，请重启栖铃后再试。";

  using Prepare = std::function<QCoro::Task<void>()>;
  CompleteDataRemovalController(Prepare prepare, std::shared_ptr<CompleteDataRemovalCommandRunning> runner,
                                std::function<void()> quiesceUI, std::function<void()> termination,
                                QObject* parent = nullptr);

  // A further check of a successful purge report, made by the one who knows what the script
  // cannot (false: the purge did not remove everything).
  using PurgeReportCheck = std::function<bool(const CompleteDataRemovalScriptPayload&)>;
  void setPurgeReportCheck(PurgeReportCheck check) { purgeReportCheck_ = std::move(check); }

  Phase phase() const { return phase_; }
  bool isCleanupLocked() const { return isCleanupLocked_; }
  // The inventory on show, else the last one a preview produced.
  std::optional<CompleteDataRemovalInventory> inventory() const;
  std::optional<std::string> failure() const;

  QCoro::Task<void> preparePreview();
  QCoro::Task<void> purge();
  // Ends the process once a purge has started (the app cannot go back to normal from there).
  Q_INVOKABLE void quitWithoutWriteback();

  // For the interface: start the runs without awaiting them.
  Q_INVOKABLE void startPreview();
  Q_INVOKABLE void startPurge();

  QString phaseName() const;
  QString failureMessage() const;
  QVariantList categoryList() const;
  qint64 totalByteCount() const;

 signals:
  void phaseChanged();
  void cleanupLockedChanged();

 private:
  void setPhase(Phase phase, std::optional<CompleteDataRemovalInventory> shown = std::nullopt,
                std::string failure = {});

  Prepare prepare_;
  std::shared_ptr<CompleteDataRemovalCommandRunning> runner_;
  std::function<void()> quiesceUI_;
  std::function<void()> termination_;
  PurgeReportCheck purgeReportCheck_;
  Phase phase_ = Phase::idle;
  std::optional<CompleteDataRemovalInventory> shown_;  // the payload of ready
  std::string failure_;                                // the payload of failed
  bool isCleanupLocked_ = false;
  std::optional<CompleteDataRemovalInventory> mostRecentInventory_;
};

}  // namespace ls
