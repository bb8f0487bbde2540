#pragma once

// The persisted queue of linked articles waiting to be imported. Thread-safe: every operation
// takes one internal lock, so it may be shared by the tasks that fill and drain it.
//
// Duplicates are decided by the normalised target URL (normalizeImportUrlForDedup): an entry that
// is queued or importing refuses a second request for the same URL (duplicate_in_queue); a failed
// or imported one is replaced by the new request, which goes to the back of the queue (requeued).
//
// Expiry (only with a time-to-live above 0): a queued entry whose request is older than the
// time-to-live, and an imported entry whose last update is, are removed by snapshot,
// discardExpiredPending and nextPending at the time they are given, and by enqueue at the clock's
// time before it looks for a duplicate. Importing and failed entries never expire.
//
// Two drains never get the same entry: nextPending reserves the entry it hands out, and the next
// call passes it over until the entry leaves "queued" (markImporting and the rest), is removed,
// or the reservation lapses after kPendingReservation (a caller that took an entry and never
// marked it must not hold it for good).
//
// The file is a JSON array of entries, rewritten whole and atomically after every change inside
// a permit of the write barrier; write failures are logged and the queue goes on in memory.
// Loading: an entry left "importing" by a run that ended mid-import goes back to "queued"; a file
// that is not a JSON array, or holds entries that do not read, is set aside as "….damaged" and the
// entries that did read are kept; a file that cannot be read at all leaves the queue in memory
// only, so that good data is never overwritten.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/linkimport/queued_article_link_import.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/time/clock.h"

namespace ls {

class LinkImportQueue {
 public:
  static constexpr double kApplicationTimeToLiveSeconds = 604800;
  static constexpr std::string_view kFileName = "link-import-queue.json";
  static constexpr std::chrono::seconds kPendingReservation{120};
  static constexpr std::size_t kMaxFailureReasonCharacters = 500;

  // "link-import-queue.json" in the given data folder.
  static std::filesystem::path defaultPath(const std::filesystem::path& dataDirectory);

  // The application's time-to-live, in memory only, with a barrier of its own.
  LinkImportQueue();
  // A negative (or NaN) time-to-live becomes 0. Without a path the queue lives in memory only;
  // without a barrier it uses one of its own. The clock is what enqueue expires entries by.
  LinkImportQueue(double ttlSeconds, std::optional<std::filesystem::path> persistenceURL,
                  AppLocalDataWriteBarrier* writeBarrier = nullptr,
                  std::shared_ptr<const Clock> clock = SystemClock::shared());
  ~LinkImportQueue();
  LinkImportQueue(const LinkImportQueue&) = delete;
  LinkImportQueue& operator=(const LinkImportQueue&) = delete;

  double ttl() const { return ttlSeconds_; }

  // Applies the link policy, drops what has expired, then applies the duplicate rules; the stored
  // request carries the normalised target URL computed here. A new entry is queued with
  // updatedAt = the request's time.
  LinkImportQueueDecision enqueue(ArticleLinkImportRequest request);
  // Removes expired entries (writing the file when any went) and returns the rest in queue order.
  std::vector<QueuedArticleLinkImport> snapshot(Timestamp now);
  // Removes expired entries and returns the queued ones among them as "expired" skips, in queue
  // order; nothing with a time-to-live of 0.
  std::vector<ArticleLinkImportSkip> discardExpiredPending(Timestamp now);
  // Drops expired entries, then hands out the first queued entry not reserved by an earlier call,
  // and reserves it. Its status stays queued.
  std::optional<QueuedArticleLinkImport> nextPending(Timestamp now);

  // Each returns the changed entry, or nothing when no entry has that id.
  std::optional<QueuedArticleLinkImport> markImporting(const BridgeUuid& id, Timestamp at);
  std::optional<QueuedArticleLinkImport> markImported(const BridgeUuid& id, std::int64_t articleId, Timestamp at);
  // Keeps the first 500 characters of the reason.
  std::optional<QueuedArticleLinkImport> markFailed(const BridgeUuid& id, std::string_view failureReason,
                                                    Timestamp at);
  // Only a failed entry: queued again, failure reason cleared, and reserved for this caller as
  // nextPending reserves; nothing otherwise.
  std::optional<QueuedArticleLinkImport> retry(const BridgeUuid& id, Timestamp at);
  // Only a queued or failed entry: removed and returned; nothing otherwise.
  std::optional<QueuedArticleLinkImport> remove(const BridgeUuid& id);

 private:
  using Entries = std::vector<QueuedArticleLinkImport>;

  void load();
  void persistLocked();
  // Removes what expires at `now`; returns the removed queued entries, writes when anything went.
  std::vector<QueuedArticleLinkImport> pruneLocked(Timestamp now);
  Entries::iterator findLocked(const BridgeUuid& id);
  bool isReservedLocked(const BridgeUuid& id, Timestamp now) const;
  void releaseLocked(const BridgeUuid& id);

  double ttlSeconds_;
  std::optional<std::filesystem::path> path_;
  std::shared_ptr<const Clock> clock_;
  std::unique_ptr<AppLocalDataWriteBarrier> ownBarrier_;
  AppLocalDataWriteBarrier* barrier_;
  bool persistent_ = false;

  mutable std::mutex mutex_;
  Entries entries_;
  std::map<std::string, Timestamp> reservations_;  // request id text → when handed out
};

}  // namespace ls
