/*
 * Keeps import entries in one vector in queue order, guarded by one mutex, and mirrors them to a
 * JSON file. An entry is appended by enqueue and handed out by nextPending, which only notes a
 * reservation; markImporting, markImported and markFailed then change its status, drop the
 * reservation and write the file. Reservations live in a separate map that is not saved, so a
 * restart frees them. Methods ending in Locked expect the caller to hold the mutex, which is not
 * recursive, so they must not call the public ones; load is the exception, as it runs inside the
 * constructor.
 */
#include "core/linkimport/link_import_queue.h"

#include <algorithm>
#include <cmath>

#include "core/fs/files.h"
#include "core/fs/move_aside.h"
#include "core/json/json.h"
#include "core/linkimport/article_link_import_policy.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/log/log.h"
#include "core/text/text.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

const Logger& log() {
  static const Logger instance = logger("link-import-queue");
  return instance;
}

// NaN compares false with everything, so it needs its own test. The resulting 0 switches expiry
// off in pruneLocked.
double sanitizedTtl(double seconds) { return std::isnan(seconds) || seconds < 0 ? 0 : seconds; }

// Keeps fractions of a second. The result is negative when `later` comes first, so an entry
// stamped ahead of `now` does not count as expired.
double secondsBetween(Timestamp earlier, Timestamp later) {
  return std::chrono::duration<double>(later - earlier).count();
}

}  // namespace

stdfs::path LinkImportQueue::defaultPath(const stdfs::path& dataDirectory) {
  return dataDirectory / std::string(kFileName);
}

LinkImportQueue::LinkImportQueue() : LinkImportQueue(kApplicationTimeToLiveSeconds, std::nullopt) {}

LinkImportQueue::LinkImportQueue(double ttlSeconds, std::optional<stdfs::path> persistenceURL,
                                 AppLocalDataWriteBarrier* writeBarrier, std::shared_ptr<const Clock> clock)
    : ttlSeconds_(sanitizedTtl(ttlSeconds)), path_(std::move(persistenceURL)), clock_(std::move(clock)) {
  // The barrier must be in place before load, which may rewrite the file through persistLocked. A
  // barrier passed in is not owned and has to outlive the queue.
  if (!writeBarrier) ownBarrier_ = std::make_unique<AppLocalDataWriteBarrier>();
  barrier_ = writeBarrier ? writeBarrier : ownBarrier_.get();
  if (path_) load();
}

LinkImportQueue::~LinkImportQueue() = default;

void LinkImportQueue::load() {
  std::optional<std::string> bytes;
  try {
    bytes = fs::readFile(*path_);
  } catch (const std::exception& e) {
    // Writing over a file we could not read could destroy entries it still holds.
    log().error(std::string("cannot read the queue file; changes stay in memory: ") + e.what());
    return;
  }
  // Set only once the read has not thrown, since persistLocked writes nothing without it. An empty
  // result still leaves saving on, so later changes reach the path.
  persistent_ = true;
  if (!bytes) return;

  auto parsed = parseJson(*bytes);
  bool damaged = !parsed || !parsed->is_array();
  if (!damaged) {
    for (const Json& element : *parsed) {
      try {
        auto entry = element.get<QueuedArticleLinkImport>();
        // The run that was importing it ended before it could say how the import went.
        if (entry.status == LinkImportQueueStatus::importing) entry.status = LinkImportQueueStatus::queued;
        // A key stored by an older reading of addresses would not match the same link queued again.
        if (std::string key = normalizeImportUrlForDedup(entry.request.targetUrl); !key.empty()) {
          // An empty key is not taken over; such an entry keeps the key it was stored with.
          entry.request.normalizedTargetUrl = std::move(key);
        }
        entries_.push_back(std::move(entry));
      } catch (const std::exception&) {
        // One bad element does not stop the loop: of five elements with an unreadable third, the
        // other four are kept in their order.
        damaged = true;
      }
    }
  }
  // An undamaged file is not rewritten here. The statuses and keys adjusted above reach it with
  // the next change, and a restart before that adjusts them again.
  if (!damaged) return;

  // The move has to come before the write, because persistLocked writes to this same path and
  // would replace the damaged bytes.
  if (auto moved = fs::moveAside(*path_)) {
    log().error("the queue file was damaged; moved to " + moved->string() + ", " +
                std::to_string(entries_.size()) + " entries kept");
    if (!entries_.empty()) persistLocked();
  } else {
    log().error("the queue file is damaged and could not be moved aside; changes stay in memory");
    persistent_ = false;
  }
}

// A failed write is not reported to the caller, whose change stands in memory. As the whole list
// is written each time, the next write that succeeds also carries what this one missed.
void LinkImportQueue::persistLocked() {
  if (!path_ || !persistent_) return;
  Json array = Json::array();
  for (const QueuedArticleLinkImport& entry : entries_) array.push_back(entry);
  try {
    barrier_->withWritePermit([&] { writeJsonFileAtomically(*path_, array); });
  } catch (const std::exception& e) {
    log().error(std::string("cannot write the queue file: ") + e.what());
  }
}

// The age must exceed the time-to-live: at 604800 seconds an entry exactly that old stays, and one
// a second older goes. Imported entries are removed without being returned.
std::vector<QueuedArticleLinkImport> LinkImportQueue::pruneLocked(Timestamp now) {
  std::vector<QueuedArticleLinkImport> expiredQueued;
  if (ttlSeconds_ <= 0) return expiredQueued;
  bool removedAny = false;
  std::erase_if(entries_, [&](const QueuedArticleLinkImport& entry) {
    bool expired = false;
    if (entry.status == LinkImportQueueStatus::queued)
      expired = secondsBetween(entry.request.requestedAt, now) > ttlSeconds_;
    else if (entry.status == LinkImportQueueStatus::imported)
      expired = secondsBetween(entry.updatedAt, now) > ttlSeconds_;
    if (!expired) return false;
    // Copied now, because erase_if overwrites or destroys the removed elements.
    if (entry.status == LinkImportQueueStatus::queued) expiredQueued.push_back(entry);
    // Otherwise the map would gather ids that no entry has any more.
    reservations_.erase(entry.request.id.toString());
    removedAny = true;
    return true;
  });
  if (removedAny) persistLocked();
  return expiredQueued;
}

// The iterator holds only until entries_ next grows or shrinks, so it must be used under the same
// lock.
LinkImportQueue::Entries::iterator LinkImportQueue::findLocked(const BridgeUuid& id) {
  return std::ranges::find_if(entries_, [&](const QueuedArticleLinkImport& e) { return e.request.id == id; });
}

// With 120 seconds, an entry handed out at 0 is still held at 119 and free at 120. A lapsed record
// may stay in the map; it simply no longer counts.
bool LinkImportQueue::isReservedLocked(const BridgeUuid& id, Timestamp now) const {
  auto it = reservations_.find(id.toString());
  return it != reservations_.end() && now - it->second < kPendingReservation;
}

// Erasing an id that is not in the map does nothing, so callers need not check first.
void LinkImportQueue::releaseLocked(const BridgeUuid& id) { reservations_.erase(id.toString()); }

LinkImportQueueDecision LinkImportQueue::enqueue(ArticleLinkImportRequest request) {
  std::lock_guard lock(mutex_);
  if (auto reason = ArticleLinkImportPolicy::skipReason(request.targetUrl, request.rawUrl, request.referrerSourceUrl))
    return LinkImportQueueDecision::skipped({std::move(request), *reason});
  request.normalizedTargetUrl = normalizeImportUrlForDedup(request.targetUrl);
  if (request.normalizedTargetUrl.empty())
    return LinkImportQueueDecision::skipped({std::move(request), ArticleLinkImportSkipReason::invalidUrl});

  // An expired entry would otherwise refuse the link as a duplicate and then vanish, losing it.
  pruneLocked(clock_->now());
  bool replaced = false;
  // Searched after the prune, whose erasing would invalidate the iterator.
  auto existing = std::ranges::find_if(entries_, [&](const QueuedArticleLinkImport& e) {
    return e.request.normalizedTargetUrl == request.normalizedTargetUrl;
  });
  if (existing != entries_.end()) {
    if (existing->status == LinkImportQueueStatus::queued || existing->status == LinkImportQueueStatus::importing)
      return LinkImportQueueDecision::skipped({std::move(request), ArticleLinkImportSkipReason::duplicateInQueue});
    // Released first, because the id is read from the entry that the next line destroys.
    releaseLocked(existing->request.id);
    entries_.erase(existing);
    replaced = true;
  }

  QueuedArticleLinkImport entry;
  // Read before request is moved from.
  entry.updatedAt = request.requestedAt;
  entry.request = std::move(request);
  entries_.push_back(entry);
  persistLocked();
  return replaced ? LinkImportQueueDecision::requeued(std::move(entry))
                  : LinkImportQueueDecision::queued(std::move(entry));
}

std::vector<QueuedArticleLinkImport> LinkImportQueue::snapshot(Timestamp now) {
  std::lock_guard lock(mutex_);
  pruneLocked(now);
  return entries_;
}

// Reports only what this call removes; entries already dropped by a prune in snapshot, nextPending
// or enqueue do not appear.
std::vector<ArticleLinkImportSkip> LinkImportQueue::discardExpiredPending(Timestamp now) {
  std::lock_guard lock(mutex_);
  std::vector<ArticleLinkImportSkip> skips;
  for (QueuedArticleLinkImport& entry : pruneLocked(now))
    skips.push_back({std::move(entry.request), ArticleLinkImportSkipReason::expired});
  return skips;
}

std::optional<QueuedArticleLinkImport> LinkImportQueue::nextPending(Timestamp now) {
  std::lock_guard lock(mutex_);
  pruneLocked(now);
  for (const QueuedArticleLinkImport& entry : entries_) {
    if (entry.status != LinkImportQueueStatus::queued || isReservedLocked(entry.request.id, now)) continue;
    // Overwrites a lapsed reservation, so the period starts afresh. Nothing is written, as neither
    // the entry nor its status changes.
    reservations_[entry.request.id.toString()] = now;
    return entry;
  }
  return std::nullopt;
}

std::optional<QueuedArticleLinkImport> LinkImportQueue::markImporting(const BridgeUuid& id, Timestamp at) {
  std::lock_guard lock(mutex_);
  auto it = findLocked(id);
  if (it == entries_.end()) return std::nullopt;
  releaseLocked(id);
  it->status = LinkImportQueueStatus::importing;
  // Counts attempts started, whatever their outcome; retry leaves the count alone until the import
  // begins.
  it->attemptCount += 1;
  it->updatedAt = at;
  persistLocked();
  return *it;
}

std::optional<QueuedArticleLinkImport> LinkImportQueue::markImported(const BridgeUuid& id, std::int64_t articleId,
                                                                     Timestamp at) {
  std::lock_guard lock(mutex_);
  auto it = findLocked(id);
  if (it == entries_.end()) return std::nullopt;
  releaseLocked(id);
  it->status = LinkImportQueueStatus::imported;
  it->articleId = articleId;
  it->failureReason.reset();
  it->updatedAt = at;
  persistLocked();
  return *it;
}

std::optional<QueuedArticleLinkImport> LinkImportQueue::markFailed(const BridgeUuid& id,
                                                                   std::string_view failureReason, Timestamp at) {
  std::lock_guard lock(mutex_);
  auto it = findLocked(id);
  if (it == entries_.end()) return std::nullopt;
  releaseLocked(id);
  it->status = LinkImportQueueStatus::failed;
  // Cut between whole visible characters, so that an accent or a multi-byte character is not
  // split.
  it->failureReason = text::graphemePrefix(failureReason, kMaxFailureReasonCharacters);
  it->updatedAt = at;
  persistLocked();
  return *it;
}

std::optional<QueuedArticleLinkImport> LinkImportQueue::retry(const BridgeUuid& id, Timestamp at) {
  std::lock_guard lock(mutex_);
  auto it = findLocked(id);
  if (it == entries_.end() || it->status != LinkImportQueueStatus::failed) return std::nullopt;
  // The caller imports the entry at once: no drain may take it in the meantime.
  reservations_[id.toString()] = at;
  it->status = LinkImportQueueStatus::queued;
  it->failureReason.reset();
  it->updatedAt = at;
  persistLocked();
  return *it;
}

std::optional<QueuedArticleLinkImport> LinkImportQueue::remove(const BridgeUuid& id) {
  std::lock_guard lock(mutex_);
  auto it = findLocked(id);
  if (it == entries_.end()) return std::nullopt;
  // An importing entry stays, so that the running import can still find it to mark the result.
  if (it->status != LinkImportQueueStatus::queued && it->status != LinkImportQueueStatus::failed) return std::nullopt;
  releaseLocked(id);
  // Moved out before the erase, which invalidates the iterator.
  QueuedArticleLinkImport removed = std::move(*it);
  entries_.erase(it);
  persistLocked();
  return removed;
}

}  // namespace ls
