#pragma once

// What the data removal section needs of the removal controller: its phase with the preview's
// inventory or the failure text, the cleanup lock, the two operations and the immediate quit.
// The controller implements it (or an adapter over it); tests use a fake.

#include <QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ls {

class CompleteDataRemovalDriving : public QObject {
  Q_OBJECT

 public:
  enum class Phase { idle, loading, ready, running, succeeded, failed };

  struct Category {
    std::string id;
    std::string title;
    std::string detail;
    std::optional<std::int64_t> byteCount;  // none: the size could not be read
    friend bool operator==(const Category&, const Category&) = default;
  };

  using QObject::QObject;

  virtual Phase phase() const = 0;
  // The preview of phase ready.
  virtual std::vector<Category> categories() const = 0;
  virtual std::int64_t totalByteCount() const = 0;
  // The user text of phase failed.
  virtual std::string failureMessage() const = 0;
  // On from the start of a purge for the rest of the process.
  virtual bool isCleanupLocked() const = 0;

  virtual QCoro::Task<void> preparePreview() = 0;
  virtual QCoro::Task<void> purge() = 0;
  // Ends the process at once (while cleanup is locked) without writing anything back.
  virtual void quitWithoutWriteback() = 0;

 signals:
  // Any of the above changed.
  void stateChanged();
};

}  // namespace ls
