// Reading sessions and events on a migrated database file: the session life cycle, events,
// listings with their time filters, lenient reads of damaged rows, and the schema's cascades.
#include "core/storage/reading_session_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/database_error.h"
#include "tests/core/storage/store_test_database.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

using store_test::at;
using store_test::kStart;

// Runs the session store against a real migrated database file, with a clock that moves only when
// a test moves it, so each stamped time can be checked exactly. The members are built in declared
// order: the store needs the database and clock, and the article row goes in through that same
// database. GoogleTest builds the fixture anew for each test, so each one begins with a single
// article and no sessions. Tests act through the store and turn to raw SQL to put a row in a state
// of their choosing or to look at a column directly.
class ReadingSessionStoreTest : public testing::Test {
 protected:
  store_test::StoreTestDatabase db;
  ReadingSessionStore store{db.database, db.clock};
  std::int64_t article = db.insertArticle();
};

TEST_F(ReadingSessionStoreTest, StartOpensASessionThatReadsBackEqual) {
  // The fraction is there to be lost: a start at kStart + 0.75 must give kStart, both in the
  // returned session and, by the equality below, in the row read back.
  db.clock->set(at(kStart + 0.75));
  const ReadingSession session = store.start(article);
  EXPECT_EQ(session.articleId, article);
  EXPECT_EQ(session.startedAt, at(kStart));  // stored whole seconds
  EXPECT_FALSE(session.endedAt);
  EXPECT_EQ(session.currentPage, 1);
  EXPECT_EQ(session.pagesRead, 0);
  EXPECT_FALSE(session.completedMinimumLoop);
  EXPECT_EQ(store.get(session.id), session);
  // No row has this id, so the lookup gives an empty optional and does not throw.
  EXPECT_FALSE(store.get(session.id + 1));
}

TEST_F(ReadingSessionStoreTest, EndStampsTheTimeAndASecondEndReplacesIt) {
  const std::int64_t id = store.start(article).id;
  db.clock->advance(std::chrono::seconds(60));
  store.end(id);
  EXPECT_EQ(store.get(id)->endedAt, at(kStart + 60));
  db.clock->advance(std::chrono::seconds(60));
  // The end time is not guarded by an earlier one: kStart + 60 gives way to kStart + 120.
  store.end(id);
  EXPECT_EQ(store.get(id)->endedAt, at(kStart + 120));
  // Ending an id that matches no row is silently accepted.
  EXPECT_NO_THROW(store.end(id + 100));
}

TEST_F(ReadingSessionStoreTest, UpdateProgressSetsOnlyTheGivenFields) {
  const std::int64_t id = store.start(article).id;
  // New sessions start with the flag off. Turning it on first makes the next check mean something:
  // an update that wrote false for an absent argument would be caught.
  db.execute("UPDATE reading_sessions SET completed_minimum_loop = 1 WHERE id = ?", {id});

  store.updateProgress(id, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(store.get(id)->completedMinimumLoop);

  // An explicit false is a value to write, unlike nullopt, which leaves the column alone.
  store.updateProgress(id, std::nullopt, std::nullopt, false);
  ReadingSession session = *store.get(id);
  EXPECT_FALSE(session.completedMinimumLoop);
  // Reads the column itself, so the check does not depend on how the store turns it into a bool.
  // The table holds one row, so no WHERE is needed.
  EXPECT_EQ(db.scalar<std::int64_t>("SELECT completed_minimum_loop FROM reading_sessions"), 0);
  EXPECT_EQ(session.currentPage, 1);

  // Page and pages read get different numbers, 7 and 6, so that swapped arguments would fail.
  store.updateProgress(id, 7, 6, true);
  session = *store.get(id);
  EXPECT_EQ(session.currentPage, 7);
  EXPECT_EQ(session.pagesRead, 6);
  EXPECT_TRUE(session.completedMinimumLoop);
  EXPECT_NO_THROW(store.updateProgress(id + 100, 2, std::nullopt, std::nullopt));
}

TEST_F(ReadingSessionStoreTest, RecordedEventsComeBackOldestFirst) {
  const std::int64_t session = store.start(article).id;
  EXPECT_TRUE(store.events(session).empty());

  // The half second separates the two results: the returned event keeps kStart + 10.5, while the
  // row reads back as kStart + 10. That is why this event is compared field by field below.
  db.clock->set(at(kStart + 10.5));
  const ReadingEvent idle = store.recordEvent(session, article, ReadingEventType::idle, 45);
  EXPECT_EQ(idle.occurredAt, at(kStart + 10.5));  // the time of the return, full precision
  EXPECT_EQ(idle.type, ReadingEventType::idle);
  EXPECT_EQ(idle.durationSeconds, 45);
  // A whole second loses nothing when stored, so the second event can be compared as a whole with
  // the one read back.
  db.clock->set(at(kStart + 40));
  const ReadingEvent progress = store.recordEvent(session, article, ReadingEventType::progress, 0);

  const std::vector<ReadingEvent> events = store.events(session);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, idle.id);
  EXPECT_EQ(events[0].occurredAt, at(kStart + 10));
  EXPECT_EQ(events[0].sessionId, session);
  EXPECT_EQ(events[0].articleId, article);
  EXPECT_EQ(events[0].durationSeconds, 45);
  EXPECT_EQ(events[1], progress);
}

TEST_F(ReadingSessionStoreTest, UnknownArticleOrSessionFailsWithTheForeignKeyErrorAndStoresNothing) {
  const std::int64_t session = store.start(article).id;
  // The extended code is needed because the primary SQLITE_CONSTRAINT also covers unique, not-null
  // and check failures.
  const auto foreignKey = [](const DatabaseError& error) {
    return error.extendedResultCode() == SQLITE_CONSTRAINT_FOREIGNKEY;
  };
  auto error = test::thrown<DatabaseError>([&] { store.start(article + 100); });
  ASSERT_TRUE(error);
  EXPECT_TRUE(foreignKey(*error));
  // The article exists here, so only the session reference can break the constraint.
  error = test::thrown<DatabaseError>(
      [&] { store.recordEvent(session + 100, article, ReadingEventType::progress, 0); });
  ASSERT_TRUE(error);
  EXPECT_TRUE(foreignKey(*error));
  // The one session left is the valid one started at the top of the test.
  EXPECT_EQ(db.count("reading_sessions"), 1);
  EXPECT_EQ(db.count("reading_events"), 0);
}

TEST_F(ReadingSessionStoreTest, ListCompletedListsEndedSessionsByStartFromTheGivenSecond) {
  const std::int64_t first = store.start(article).id;
  db.clock->advance(std::chrono::seconds(100));
  const std::int64_t second = store.start(article).id;
  db.clock->advance(std::chrono::seconds(100));
  const std::int64_t open = store.start(article).id;
  // Both sessions end at kStart + 200, the later start first, so the expected order cannot come
  // from the order of the end calls.
  store.end(second);
  store.end(first);

  std::vector<std::int64_t> ids;
  for (const ReadingSession& s : store.listCompleted()) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{first, second}));

  ids.clear();
  // The bound is cut to its whole second and is inclusive: 100.9 becomes 100, which is exactly
  // when the second session started. A bound of 101 already leaves it out.
  for (const ReadingSession& s : store.listCompleted(at(kStart + 100.9))) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{second}));
  EXPECT_TRUE(store.listCompleted(at(kStart + 101)).empty());
  EXPECT_FALSE(store.get(open)->endedAt);
}

TEST_F(ReadingSessionStoreTest, AllEventsSpansSessionsFromTheGivenSecond) {
  const std::int64_t a = store.start(article).id;
  const std::int64_t b = store.start(article).id;
  // Both sessions start at kStart, and only their events differ in time. The filter at kStart + 30
  // must therefore go by the event's own time, and must include an event at the bound itself.
  store.recordEvent(b, article, ReadingEventType::progress, 0);
  db.clock->advance(std::chrono::seconds(30));
  store.recordEvent(a, article, ReadingEventType::idle, 31);
  EXPECT_EQ(store.allEvents().size(), 2u);
  const std::vector<ReadingEvent> later = store.allEvents(at(kStart + 30));
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].sessionId, a);
}

TEST_F(ReadingSessionStoreTest, DamagedRowsReadLeniently) {
  // Four fields are damaged, each in its own way: a blank start, an end that is no date, a page
  // that is no number and a flag that is neither 0 nor 1. The sound pages_read of 3 must survive
  // its neighbours.
  db.execute(
      "INSERT INTO reading_sessions (id, article_id, started_at, ended_at, current_page, pages_read, "
      "completed_minimum_loop) VALUES (50, ?, '', 'yesterday', 'page two', 3, 7)",
      {article});
  // These are real dates in forms the store does not read: one has a space and no zone, the other
  // has fractional seconds. They get the same fallbacks as nonsense text.
  db.execute(
      "INSERT INTO reading_sessions (id, article_id, started_at, ended_at) "
      "VALUES (51, ?, '2024-01-02 03:04:05', '2024-01-02T03:04:05.123Z')",
      {article});
  // Moves the clock off kStart, so a start time that falls back to the time of the read can be
  // told from one left at the fixture's initial time.
  db.clock->set(at(kStart + 5));

  const ReadingSession damaged = *store.get(50);
  EXPECT_EQ(damaged.startedAt, at(kStart + 5));  // the time of the read
  EXPECT_FALSE(damaged.endedAt);
  EXPECT_EQ(damaged.currentPage, 1);
  EXPECT_EQ(damaged.pagesRead, 3);
  EXPECT_TRUE(damaged.completedMinimumLoop);
  const ReadingSession otherForms = *store.get(51);
  EXPECT_EQ(otherForms.startedAt, at(kStart + 5));
  EXPECT_FALSE(otherForms.endedAt);
  EXPECT_EQ(store.listCompleted().size(), 2u);  // both have an end text, however unreadable

  // The last two rows show the fallback: a known name in other case and an unknown name both read
  // as progress.
  const struct {
    const char* stored;
    ReadingEventType expected;
  } types[] = {
      {"progress", ReadingEventType::progress},
      {"focus_lost", ReadingEventType::focusLost},
      {"idle", ReadingEventType::idle},
      {"escape_switch", ReadingEventType::escapeSwitch},
      {"manual_checkpoint", ReadingEventType::manualCheckpoint},
      {"Idle", ReadingEventType::progress},
      {"scrolled", ReadingEventType::progress},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.stored);
    // Leaves one event per pass, so events[0] is the row just inserted.
    db.execute("DELETE FROM reading_events");
    db.execute(
        "INSERT INTO reading_events (session_id, article_id, type, occurred_at, duration_seconds) "
        "VALUES (50, ?, ?, '', 2.5)",
        {article, t.stored});
    const std::vector<ReadingEvent> events = store.events(50);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, t.expected);
    EXPECT_EQ(events[0].occurredAt, at(kStart + 5));
    // A stored 2.5 is not cut to 2; a duration that is no integer reads as 0.
    EXPECT_EQ(events[0].durationSeconds, 0);
  }
}

TEST_F(ReadingSessionStoreTest, DeletingTheArticleDeletesItsSessionsAndTheirEvents) {
  const std::int64_t other = db.insertArticle("other");
  const std::int64_t kept = store.start(other).id;
  const std::int64_t session = store.start(article).id;
  store.recordEvent(session, article, ReadingEventType::progress, 0);
  store.recordEvent(kept, other, ReadingEventType::progress, 0);

  // Only the article row is deleted by hand. The sessions and events must go by the schema's
  // cascades, and the other article's session and event must stay.
  db.deleteArticle(article);
  EXPECT_FALSE(store.get(session));
  EXPECT_TRUE(store.events(session).empty());
  EXPECT_TRUE(store.get(kept));
  EXPECT_EQ(store.allEvents().size(), 1u);
}

}  // namespace
}  // namespace ls
