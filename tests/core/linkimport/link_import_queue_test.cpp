/*
 * Exercises the link import queue from enqueue to imported or failed, along with its JSON file. A
 * link passes the policy and the duplicate check, waits as queued, is handed out by nextPending,
 * and is then moved on by markImporting and markImported or markFailed; retry puts a failed entry
 * back. Most tests pass the time in as seconds since the epoch, so expiry and reservations are
 * exact, and they reopen the queue on the same file to imitate a restart. The later tests cover
 * damaged or unreadable files and writes after the barrier is sealed.
 */
#include "core/linkimport/link_import_queue.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using Kind = LinkImportQueueDecision::Kind;
using Status = LinkImportQueueStatus;

// In seconds: 7 * 24 * 3600. It is also the default time-to-live, which
// WithoutTimeToLiveNothingExpires checks.
constexpr double kWeek = 604800;

Timestamp at(long long seconds) { return Timestamp(std::chrono::seconds(seconds)); }

// Each call gets a random id, so two requests for one URL are told apart by id while the queue
// matches them by address. normalizedTargetUrl is left unset because enqueue computes it.
// requestedAt matters for expiry: a queued entry ages from it.
ArticleLinkImportRequest request(const std::string& url, long long requestedAt = 1000) {
  ArticleLinkImportRequest r;
  r.id = BridgeUuid::random();
  r.requestedAt = at(requestedAt);
  r.rawUrl = url;
  r.targetUrl = url;
  r.referrerArticleId = 7;
  r.referrerSourceUrl = "https://source.example/article";
  r.anchorText = "锚文本";
  r.surroundingSentence = "A sentence.";
  r.trigger = ArticleLinkImportTrigger::prefetch;
  r.priority = ArticleLinkImportPriority::low;
  return r;
}

class LinkImportQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    // The sink captures this, so TearDown has to put the previous one back before the fixture is
    // destroyed; otherwise a later log call would write into a dead object.
    previousSink_ = setLogSink([this](const LogRecord& record) { logged_.push_back(record.message); });
  }
  void TearDown() override { setLogSink(previousSink_); }

  // Every call builds a new queue on the same file, barrier and clock. Calling it again after the
  // first queue is gone is how the tests imitate a restart.
  std::unique_ptr<LinkImportQueue> open(double ttl = kWeek) {
    return std::make_unique<LinkImportQueue>(ttl, file_, &barrier_, clock_);
  }
  // The placeholder is not valid JSON, so fileJson throws when the file is absent instead of
  // passing for an empty queue.
  std::string fileText() const { return fs::readFile(file_).value_or("<missing>"); }
  Json fileJson() const { return parseJsonOrThrow(fileText()); }

  test::TempDir dir_;
  // Built from dir_, so it has to be declared after it: members are initialised in declaration
  // order.
  stdfs::path file_ = LinkImportQueue::defaultPath(dir_ / "data");
  // Queues hold a plain pointer to this, so they must not outlive the fixture. The tests keep them
  // as locals.
  AppLocalDataWriteBarrier barrier_;
  // Read by calls that take no time argument, such as enqueue. It stands at 1000, the default
  // requestedAt, until a test moves it.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(at(1000));
  std::vector<std::string> logged_;

 private:
  LogSink previousSink_;
};

TEST_F(LinkImportQueueTest, EnqueueStoresTheEntryWithItsNormalisedUrl) {
  auto queue = open();
  auto r = request(" https://www.Example.com/post/?utm_source=x ");
  // A value supplied by the caller must be replaced, not trusted, or the duplicate check would
  // compare wrong keys.
  r.normalizedTargetUrl = "stale";
  auto decision = queue->enqueue(r);
  ASSERT_EQ(decision.kind(), Kind::queued);
  const QueuedArticleLinkImport& entry = *decision.entry();
  EXPECT_EQ(entry.request.normalizedTargetUrl, "https://example.com/post");
  EXPECT_EQ(entry.status, Status::queued);
  EXPECT_EQ(entry.updatedAt, r.requestedAt);
  EXPECT_EQ(entry.attemptCount, 0);
  EXPECT_EQ(stdfs::path(file_).filename(), "link-import-queue.json");

  // Pretty-printed whole array with sorted keys and ISO 8601 times.
  const std::string text = fileText();
  EXPECT_NE(text.find("\n  {\n"), std::string::npos);
  EXPECT_LT(text.find("\"attemptCount\""), text.find("\"request\""));
  // Second 1000 after the epoch is 16 minutes and 40 seconds past midnight.
  EXPECT_NE(text.find("\"requestedAt\": \"1970-01-01T00:16:40Z\""), std::string::npos);
  Json json = fileJson();
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), 1u);
  EXPECT_EQ(json[0]["status"], "queued");
  EXPECT_EQ(json[0]["request"]["trigger"], "prefetch");
  EXPECT_EQ(json[0]["request"]["priority"], "low");
  EXPECT_EQ(json[0]["request"]["id"], r.id.toString());
  // An unset optional is left out of the object rather than written as null.
  EXPECT_FALSE(json[0].contains("articleId"));
}

TEST_F(LinkImportQueueTest, PolicyRefusalsAreSkippedAndNotStored) {
  auto queue = open();
  auto decision = queue->enqueue(request("mailto:someone@example.com"));
  ASSERT_EQ(decision.kind(), Kind::skipped);
  EXPECT_EQ(decision.skip()->reason, ArticleLinkImportSkipReason::unsupportedUrl);
  EXPECT_EQ(queue->enqueue(request("https://example.com/login")).skip()->reason,
            ArticleLinkImportSkipReason::sensitiveAccountPage);
  EXPECT_TRUE(queue->snapshot(at(1000)).empty());
  // A refusal changes nothing, so not even an empty file is created.
  EXPECT_FALSE(stdfs::exists(file_));
}

// Follows one address through the statuses. While it is queued or importing, another spelling of
// it is refused; once it has failed or been imported, a new request takes its place and the result
// is requeued instead of queued.
TEST_F(LinkImportQueueTest, DuplicateRulesFollowTheEarlierEntrysStatus) {
  auto queue = open();
  auto first = queue->enqueue(request("https://example.com/a")).entry()->request.id;
  queue->enqueue(request("https://example.com/b"));

  // Queued or importing: refused.
  EXPECT_EQ(queue->enqueue(request("https://www.example.com/a/#x")).skip()->reason,
            ArticleLinkImportSkipReason::duplicateInQueue);
  queue->markImporting(first, at(1100));
  EXPECT_EQ(queue->enqueue(request("https://example.com/a")).skip()->reason,
            ArticleLinkImportSkipReason::duplicateInQueue);

  // Failed: replaced by the new request at the back of the queue.
  queue->markFailed(first, "timeout", at(1200));
  auto again = queue->enqueue(request("https://example.com/a?utm_source=y", 1300));
  ASSERT_EQ(again.kind(), Kind::requeued);
  auto entries = queue->snapshot(at(1300));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].request.targetUrl, "https://example.com/b");
  // The replacement carries the new request's id, so the old id no longer names an entry. Its
  // attempt count starts again at 0, unlike after retry.
  EXPECT_EQ(entries[1].request.id, again.entry()->request.id);
  EXPECT_EQ(entries[1].status, Status::queued);
  EXPECT_EQ(entries[1].attemptCount, 0);

  // Imported: re-added as well.
  queue->markImported(again.entry()->request.id, 42, at(1400));
  EXPECT_EQ(queue->enqueue(request("https://example.com/a", 1500)).kind(), Kind::requeued);
  EXPECT_EQ(queue->snapshot(at(1500)).size(), 2u);
}

// Queued entries age from the request and imported ones from their last update; failed and
// importing ones stay however old they are. With a limit of 604800, at second 604811 the queued
// entry from 0 is too old, and so is the one imported at 10, with an age of 604801. The one
// imported at 300000 stays.
TEST_F(LinkImportQueueTest, ExpiryRemovesOldQueuedAndImportedEntriesOnly) {
  auto queue = open();
  auto oldQueued = queue->enqueue(request("https://example.com/old", 0)).entry()->request.id;
  auto freshQueued = queue->enqueue(request("https://example.com/fresh", 500000)).entry()->request.id;
  auto importing = queue->enqueue(request("https://example.com/importing", 0)).entry()->request.id;
  auto failed = queue->enqueue(request("https://example.com/failed", 0)).entry()->request.id;
  auto importedOld = queue->enqueue(request("https://example.com/imported-old", 0)).entry()->request.id;
  auto importedNew = queue->enqueue(request("https://example.com/imported-new", 0)).entry()->request.id;
  queue->markImporting(importing, at(10));
  queue->markFailed(failed, "x", at(10));
  queue->markImported(importedOld, 1, at(10));
  queue->markImported(importedNew, 2, at(300000));

  // Exactly the time-to-live is not yet older than it.
  EXPECT_TRUE(queue->discardExpiredPending(at(604800)).empty());
  EXPECT_EQ(queue->snapshot(at(604800)).size(), 6u);

  auto skips = queue->discardExpiredPending(at(604811));
  // Two entries leave, but only the queued one is reported, since the imported one had already
  // done its work.
  ASSERT_EQ(skips.size(), 1u);
  EXPECT_EQ(skips[0].request.id, oldQueued);
  EXPECT_EQ(skips[0].reason, ArticleLinkImportSkipReason::expired);
  std::set<std::string> left;
  for (const auto& entry : queue->snapshot(at(604811))) left.insert(entry.request.id.toString());
  EXPECT_EQ(left, (std::set<std::string>{freshQueued.toString(), importing.toString(), failed.toString(),
                                         importedNew.toString()}));
  EXPECT_EQ(fileJson().size(), 4u);
}

TEST_F(LinkImportQueueTest, AnExpiredEntryGivesWayToTheSameLinkQueuedAgain) {
  auto queue = open();
  queue->enqueue(request("https://example.com/a", 0));
  // enqueue drops expired entries by this clock before it looks for duplicates. The old entry, now
  // 604801 seconds old, is gone by then, so the result is queued and not skipped.
  clock_->set(at(604801));
  auto again = queue->enqueue(request("https://www.example.com/a", 604801));
  ASSERT_EQ(again.kind(), Kind::queued);
  const auto entries = queue->snapshot(at(604801));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].request.id, again.entry()->request.id);
  EXPECT_EQ(fileJson().size(), 1u);
}

TEST_F(LinkImportQueueTest, SnapshotAndNextPendingExpireToo) {
  auto queue = open();
  queue->enqueue(request("https://example.com/old", 0));
  auto fresh = queue->enqueue(request("https://example.com/fresh", 700000)).entry()->request.id;
  auto next = queue->nextPending(at(700000));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->request.id, fresh);
  EXPECT_EQ(queue->snapshot(at(700000)).size(), 1u);
  // Expiry during a read call is written to the file as well, so the old entry does not return on
  // reload.
  EXPECT_EQ(fileJson().size(), 1u);
}

TEST_F(LinkImportQueueTest, WithoutTimeToLiveNothingExpires) {
  // Zero, negative and NaN limits all become 0, which turns expiry off. With nullopt as the path
  // the queue works without a file.
  for (double ttl : {0.0, -5.0, std::nan("")}) {
    LinkImportQueue queue(ttl, std::nullopt);
    EXPECT_EQ(queue.ttl(), 0);
    queue.enqueue(request("https://example.com/old", 0));
    EXPECT_TRUE(queue.discardExpiredPending(at(100000000)).empty());
    EXPECT_EQ(queue.snapshot(at(100000000)).size(), 1u);
  }
  LinkImportQueue defaults;
  EXPECT_EQ(defaults.ttl(), kWeek);
}

TEST_F(LinkImportQueueTest, NextPendingIsFirstInFirstOutAndReservesWhatItHandsOut) {
  auto queue = open();
  auto a = queue->enqueue(request("https://example.com/a")).entry()->request.id;
  auto b = queue->enqueue(request("https://example.com/b")).entry()->request.id;

  auto first = queue->nextPending(at(2000));
  auto second = queue->nextPending(at(2000));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->request.id, a);
  EXPECT_EQ(second->request.id, b);
  EXPECT_EQ(first->status, Status::queued);
  EXPECT_FALSE(queue->nextPending(at(2000)));
  // A reservation is kept apart from the status: a handed-out entry still shows as queued, yet
  // nextPending passes over it.
  EXPECT_EQ(queue->snapshot(at(2000))[0].status, Status::queued);

  // A taker that never marks its entry loses the reservation after a while.
  auto lapsed = queue->nextPending(at(2000) + LinkImportQueue::kPendingReservation);
  ASSERT_TRUE(lapsed);
  EXPECT_EQ(lapsed->request.id, a);

  // An entry marked and put back by retry is reserved for the retrying caller.
  queue->markImporting(b, at(2200));
  queue->markFailed(b, "boom", at(2300));
  ASSERT_TRUE(queue->retry(b, at(2400)));
  // Gives a, because b is held for whoever called retry. The call after it finds both taken.
  EXPECT_EQ(queue->nextPending(at(2400))->request.id, a);
  EXPECT_FALSE(queue->nextPending(at(2400)));
}

// Both threads share one queue without outside locking, so taking an entry and reserving it must
// be a single step inside nextPending. Were they separate, both threads could receive the same
// entry and its attemptCount would reach 2.
TEST_F(LinkImportQueueTest, TwoDrainsNeverImportOneEntryTwice) {
  auto queue = open(0);
  constexpr int kEntries = 40;
  for (int i = 0; i < kEntries; ++i) queue->enqueue(request("https://example.com/p" + std::to_string(i)));
  // Guards only the taken vector, not the queue.
  std::mutex mutex;
  std::vector<std::string> taken;
  auto drain = [&] {
    // The time stays fixed at 5000, so no reservation can lapse during the run and hand an entry
    // out again.
    while (auto entry = queue->nextPending(at(5000))) {
      queue->markImporting(entry->request.id, at(5000));
      queue->markImported(entry->request.id, 1, at(5000));
      std::lock_guard lock(mutex);
      taken.push_back(entry->request.id.toString());
    }
  };
  std::thread one(drain), two(drain);
  one.join();
  two.join();
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kEntries));
  // Taken together with the plain count above, 40 distinct ids rule out both a repeat and a loss.
  EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), static_cast<std::size_t>(kEntries));
  for (const auto& entry : queue->snapshot(at(5000))) EXPECT_EQ(entry.attemptCount, 1);
}

TEST_F(LinkImportQueueTest, StatusChanges) {
  auto queue = open();
  auto id = queue->enqueue(request("https://example.com/a")).entry()->request.id;
  const BridgeUuid unknown = BridgeUuid::random();

  auto importing = queue->markImporting(id, at(1100));
  ASSERT_TRUE(importing);
  EXPECT_EQ(importing->status, Status::importing);
  // Starting an import is what counts as an attempt. Neither failing nor retrying changes the
  // number, which is why it is 2 after the second markImporting below.
  EXPECT_EQ(importing->attemptCount, 1);
  EXPECT_EQ(importing->updatedAt, at(1100));
  EXPECT_FALSE(queue->remove(id));  // importing stays
  EXPECT_FALSE(queue->retry(id, at(1100)));

  std::string longReason;
  for (int i = 0; i < 600; ++i) longReason += "错";
  auto failed = queue->markFailed(id, longReason, at(1200));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, Status::failed);
  // The reason is cut at 500 characters, not bytes. This character takes 3 bytes in UTF-8, so 600
  // of them are 1800 bytes and 1500 are kept; a cut by bytes could split a character and leave
  // invalid text.
  EXPECT_EQ(*failed->failureReason, longReason.substr(0, 500 * std::string("错").size()));

  auto retried = queue->retry(id, at(1300));
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->status, Status::queued);
  EXPECT_EQ(retried->failureReason, std::nullopt);
  EXPECT_EQ(retried->updatedAt, at(1300));

  queue->markImporting(id, at(1400));
  auto imported = queue->markImported(id, 99, at(1500));
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->status, Status::imported);
  EXPECT_EQ(imported->articleId, 99);
  EXPECT_EQ(imported->attemptCount, 2);
  EXPECT_FALSE(queue->remove(id));  // imported stays
  EXPECT_FALSE(queue->retry(id, at(1600)));

  // An unknown id is an ordinary outcome, reported by an empty result or false and not by an
  // exception, since an entry may have expired or been replaced in the meantime.
  EXPECT_FALSE(queue->markImporting(unknown, at(1)));
  EXPECT_FALSE(queue->markFailed(unknown, "x", at(1)));
  EXPECT_FALSE(queue->markImported(unknown, 1, at(1)));
  EXPECT_FALSE(queue->retry(unknown, at(1)));
  EXPECT_FALSE(queue->remove(unknown));
}

TEST_F(LinkImportQueueTest, RemoveTakesQueuedAndFailedEntriesAndForgetsTheirUrl) {
  auto queue = open();
  auto queued = queue->enqueue(request("https://example.com/a")).entry()->request.id;
  auto failed = queue->enqueue(request("https://example.com/b")).entry()->request.id;
  queue->markFailed(failed, "x", at(1100));
  EXPECT_TRUE(queue->remove(queued));
  EXPECT_TRUE(queue->remove(failed));
  EXPECT_TRUE(queue->snapshot(at(1200)).empty());
  // The emptied queue is saved as an empty array; the file is not deleted.
  EXPECT_EQ(fileJson(), Json::array());
  // A result of queued, not skipped or requeued, shows that the removed entry's address was
  // forgotten along with it.
  EXPECT_EQ(queue->enqueue(request("https://example.com/a")).kind(), Kind::queued);
}

TEST_F(LinkImportQueueTest, ReloadKeepsEntriesAndPutsInterruptedImportsBack) {
  BridgeUuid a, b;
  {
    auto queue = open();
    a = queue->enqueue(request("https://example.com/a")).entry()->request.id;
    b = queue->enqueue(request("https://example.com/b")).entry()->request.id;
    queue->markImporting(a, at(1100));
    queue->markFailed(b, "网络错误", at(1200));
  }
  auto queue = open();
  auto entries = queue->snapshot(at(1300));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].request.id, a);
  // No import can still be running after a restart, so an entry saved as importing goes back to
  // queued. Its attempt count is kept, and the failed entry keeps both status and reason.
  EXPECT_EQ(entries[0].status, Status::queued);
  EXPECT_EQ(entries[0].attemptCount, 1);
  EXPECT_EQ(entries[0].request.anchorText, "锚文本");
  EXPECT_EQ(entries[0].request.referrerArticleId, 7);
  EXPECT_EQ(entries[1].status, Status::failed);
  EXPECT_EQ(entries[1].failureReason, "网络错误");
  EXPECT_EQ(queue->nextPending(at(1300))->request.id, a);
}

// A file written when the key read "%7E" and "~" apart still refuses the same link queued again.
TEST_F(LinkImportQueueTest, KeysOfAnOlderFileAreReadAgain) {
  {
    auto queue = open();
    queue->enqueue(request("https://example.com/%7Euser/post"));
  }
  Json stored = fileJson();
  // Puts the older key back by hand, since enqueue now writes the one with "~". On loading, the
  // key has to be worked out afresh instead of being taken from the file.
  stored[0]["request"]["normalizedTargetUrl"] = "https://example.com/%7Euser/post";
  fs::writeFileAtomically(file_, dumpPretty(stored));
  auto queue = open();
  EXPECT_EQ(queue->snapshot(at(1000)).front().request.normalizedTargetUrl, "https://example.com/~user/post");
  EXPECT_EQ(queue->enqueue(request("https://example.com/~user/post")).kind(), Kind::skipped);
}

TEST_F(LinkImportQueueTest, ADamagedFileIsSetAsideNeverOverwritten) {
  const std::string garbage[] = {"not json", "{\"an\": \"object\"}", "[1, 2", ""};
  // Covers text that is not JSON, valid JSON that is not an array, an array cut short, and an
  // empty file.
  for (const std::string& content : garbage) {
    // Clears the copy set aside in the previous round, so that each round gets the plain
    // ".damaged" name.
    stdfs::remove_all(dir_ / "data");
    fs::writeFileAtomically(file_, content);
    auto queue = open();
    EXPECT_TRUE(queue->snapshot(at(1000)).empty()) << content;
    EXPECT_FALSE(stdfs::exists(file_));
    // The += works on a temporary path and appends to the file name, giving
    // "link-import-queue.json.damaged"; file_ itself stays as it was.
    EXPECT_EQ(fs::readFile(stdfs::path(file_) += ".damaged"), content);
    queue->enqueue(request("https://example.com/a"));
    EXPECT_EQ(fileJson().size(), 1u);
    EXPECT_EQ(fs::readFile(stdfs::path(file_) += ".damaged"), content);
  }
  // A second damaged file does not replace the first one set aside.
  fs::writeFileAtomically(file_, "again");
  // The file is read in the constructor, so a queue that is dropped at once is enough. The
  // ".damaged" copy from the last round is still there, hence the number in the new name.
  open();
  EXPECT_EQ(fs::readFile(stdfs::path(file_) += ".2.damaged"), "again");
}

TEST_F(LinkImportQueueTest, EntriesThatReadAreKeptFromAPartlyDamagedFile) {
  Json good;
  {
    LinkImportQueue memory(kWeek, std::nullopt);
    good = *memory.enqueue(request("https://example.com/good")).entry();
  }
  Json bad = good;
  bad["status"] = "exploded";
  // One entry that reads, one with an unknown status, and one element that is not an object. The
  // last two must be dropped without costing the first.
  Json array = Json::array({good, bad, 17});
  const std::string original = dumpPretty(array);
  fs::writeFileAtomically(file_, original);

  auto queue = open();
  auto entries = queue->snapshot(at(1000));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].request.targetUrl, "https://example.com/good");
  // The whole original is set aside, so the elements that could not be read are still there to
  // recover.
  EXPECT_EQ(fs::readFile(stdfs::path(file_) += ".damaged"), original);
  EXPECT_EQ(fileJson().size(), 1u);  // the good entry is safe in a fresh file
}

TEST_F(LinkImportQueueTest, AnUnreadableFileLeavesTheQueueInMemory) {
  // Reading and writing this path both fail, yet enqueue must still succeed, and the folder must
  // be neither moved nor replaced.
  stdfs::create_directories(file_);  // a folder where the file should be
  auto queue = open();
  EXPECT_EQ(queue->enqueue(request("https://example.com/a")).kind(), Kind::queued);
  EXPECT_EQ(queue->snapshot(at(1000)).size(), 1u);
  EXPECT_TRUE(stdfs::is_directory(file_));
}

TEST_F(LinkImportQueueTest, WritesOutsideAPermitAreSwallowed) {
  auto queue = open();
  queue->enqueue(request("https://example.com/a"));
  const std::string before = fileText();
  // Once the barrier is sealed, changes still take effect in memory but no longer reach the file.
  // The caller sees a normal result, so a returned entry is no proof that it was saved.
  barrier_.sealAndDrain();
  EXPECT_EQ(queue->enqueue(request("https://example.com/b")).kind(), Kind::queued);
  EXPECT_EQ(queue->snapshot(at(1000)).size(), 2u);
  EXPECT_EQ(fileText(), before);
}

}  // namespace
}  // namespace ls
