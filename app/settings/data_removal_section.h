#pragma once

// The "危险区" section and the blocking card: what is shown for each phase of the removal
// controller, which control starts which operation, and the guards that keep a preview and a
// purge (or two of either) from running at once. The retry repeats whatever was started last.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "app/settings/complete_data_removal_driving.h"

namespace ls {



class DataRemovalSection : public QObject {
  Q_OBJECT
  // "idle", "loading", "ready", "running", "succeeded" or "failed".
  Q_PROPERTY(QString phase READ phase NOTIFY changed FINAL)
  Q_PROPERTY(bool available READ available NOTIFY changed FINAL)
  Q_PROPERTY(bool isWorking READ isWorking NOTIFY changed FINAL)
  Q_PROPERTY(bool isCleanupLocked READ isCleanupLocked NOTIFY changed FINAL)
  Q_PROPERTY(bool showConfirmation READ showConfirmation WRITE setShowConfirmation NOTIFY changed FINAL)
  // {id, title, detail, size} of each category, in the controller's order.
  Q_PROPERTY(QVariantList inventory READ inventory NOTIFY changed FINAL)
  Q_PROPERTY(QString totalText READ totalText NOTIFY changed FINAL)
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed FINAL)
  // The section's progress label for loading, running and succeeded.
  Q_PROPERTY(QString progressText READ progressText NOTIFY changed FINAL)
  // The card: "progress" with cardProgressText, or "recovery" with cardMessage.
  Q_PROPERTY(QString cardMode READ cardMode NOTIFY changed FINAL)
  Q_PROPERTY(QString cardProgressText READ cardProgressText NOTIFY changed FINAL)
  Q_PROPERTY(QString cardMessage READ cardMessage NOTIFY changed FINAL)

 public:
  // Without a controller the section shows its texts with the preview button disabled.
  explicit DataRemovalSection(CompleteDataRemovalDriving* controller, QObject* parent = nullptr);
  // Drives this controller from now on (not owned); only before any operation started.
  void setController(CompleteDataRemovalDriving* controller);

  QString phase() const;
  bool available() const { return controller_ != nullptr; }
  bool isWorking() const;
  bool isCleanupLocked() const;
  bool showConfirmation() const { return showConfirmation_; }
  void setShowConfirmation(bool show);
  QVariantList inventory() const;
  QString totalText() const;
  QString failureMessage() const;
  QString progressText() const;
  QString cardMode() const;
  QString cardProgressText() const;
  QString cardMessage() const;
  bool retryRunsPurge() const { return retryRunsPurge_; }

  // Byte counts as the platform's file-style formatter writes them (1000-based).
  static QString formatBytes(qint64 bytes);

  Q_INVOKABLE void preparePreview();
  Q_INVOKABLE void purge();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void quit();

 signals:
  void changed();

 private:
  void start(bool purge);

  QPointer<CompleteDataRemovalDriving> controller_;
  bool showConfirmation_ = false;
  bool actionInFlight_ = false;
  bool retryRunsPurge_ = false;
};

}  // namespace ls
