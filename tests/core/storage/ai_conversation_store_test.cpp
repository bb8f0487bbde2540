// AI conversations on a migrated database file: the stored list's form, the ingest after an
// answer, replacing the tail and feedback with their errors, lenient reads of damaged lists,
// refusal to overwrite a list that cannot be read, appends from several threads, and the cascade
// from the article.
#include "core/storage/ai_conversation_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "core/db/database_error.h"
#include "core/json/json.h"
#include "core/records/radov_iruzi.h"
#include "tests/core/storage/store_test_database.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

using store_test::at;
using store_test::kStart;
using Role = AiConversationMessage::Role;

AiConversationMessage message(Role role, std::string content, Timestamp time = at(kStart)) {
  AiConversationMessage m;
  m.role = role;
  m.content = std::move(content);
  m.occurredAt = time;
  return m;
}

std::vector<std::string> contents(const AiConversation& conversation) {
  std::vector<std::string> out;
  for (const AiConversationMessage& m : conversation.messages) out.push_back(m.content);
  return out;
}

// Runs the store on a test database with a recording ingestor and a settable clock. Tests compare
// what the store returns with the raw column text, and the ingestor's probe shows what the row
// held at the moment of the ingest.
class AiConversationStoreTest : public testing::Test {
 protected:
  AiConversationStoreTest() {
    // Records the number of stored messages during an ingest. A missing row reads as "<no row>",
    // which is not JSON, and so gives -1.
    ingestor->probe = [this](std::int64_t articleId) {
      const std::string stored = storedMessages(articleId);
      const std::optional<Json> list = parseJson(stored);
      return list ? static_cast<std::int64_t>(list->size()) : -1;
    };
  }

  // Reads the column directly, so the store's lenient reading cannot hide what is really stored.
  std::string storedMessages(std::int64_t articleId) {
    return db.scalar<std::string>("SELECT messages FROM ai_conversations WHERE article_id = ?", {articleId})
        .value_or("<no row>");
  }

  // Bypasses the store's encoding to plant damaged text. Replacing lets one test plant several
  // texts for the same article in turn.
  void storeRaw(const std::string& messages, const std::string& updatedAt = "2024-01-01T00:00:00Z") {
    db.execute("INSERT OR REPLACE INTO ai_conversations (article_id, messages, updated_at) VALUES (?, ?, ?)",
               {article, messages, updatedAt});
  }

  void appendThree() {
    store.append(article, message(Role::user, "q1"));
    store.append(article, message(Role::assistant, "a1"));
    store.append(article, message(Role::user, "q2"));
    // Appending a1 has already caused an ingest; forgetting it leaves only the calls made by the
    // operation under test.
    ingestor->calls.clear();
    ingestor->probed.clear();
  }

  // Declaration order matters: the store is built from the database and the ingestor, so both must
  // come before it, and it is destroyed before them.
  store_test::StoreTestDatabase db;
  std::shared_ptr<store_test::RecordingIngestor> ingestor = std::make_shared<store_test::RecordingIngestor>();
  AiConversationStore store{db.database, ingestor, db.clock};
  std::int64_t article = db.insertArticle();
};

TEST_F(AiConversationStoreTest, TheFirstAppendCreatesTheRowWithTheStoredForm) {
  EXPECT_FALSE(store.get(article));
  // Fractions are cut, not rounded: 30.8 becomes 30 and 12.9 becomes 12. The returned conversation
  // already carries the cut times, so it equals what a later get reads.
  db.clock->set(at(kStart + 30.8));
  const AiConversation conversation = store.append(article, message(Role::user, "这是什么？", at(kStart + 12.9)));
  ASSERT_EQ(conversation.messages.size(), 1u);
  EXPECT_EQ(conversation.articleId, article);
  EXPECT_EQ(conversation.messages[0].occurredAt, at(kStart + 12));  // whole seconds, as stored
  EXPECT_EQ(conversation.updatedAt, at(kStart + 30));
  // Optional fields that are not set are left out of the text rather than written as null.
  EXPECT_EQ(storedMessages(article), R"([{"content":"这是什么？","occurredAt":"2023-11-14T22:13:32Z","role":"user"}])");
  EXPECT_EQ(store.get(article), conversation);
}

TEST_F(AiConversationStoreTest, AppendKeepsEveryFieldAndTheOrder) {
  AiConversationMessage question = message(Role::user, "q");
  question.selectedText = "选中的段落";
  AiConversationMessage answer = message(Role::assistant, "a", at(kStart + 5));
  answer.usageTokens = 321;
  answer.feedback = AiMessageFeedback{false, "inaccurate"};
  store.append(article, question);
  const AiConversation conversation = store.append(article, answer);
  // Compares whole messages, so a field lost in encoding or decoding fails here even if the text
  // survived.
  EXPECT_EQ(conversation.messages, (std::vector<AiConversationMessage>{question, answer}));
}

TEST_F(AiConversationStoreTest, OnlyAnAnswerIsIngestedAfterTheCommitAndItsFailureIsSwallowed) {
  store.append(article, message(Role::user, "q"));
  EXPECT_TRUE(ingestor->calls.empty());
  store.append(article, message(Role::assistant, "a"));
  EXPECT_EQ(ingestor->calls, (std::vector<std::int64_t>{article}));
  // The probe saw two messages, so the answer was already stored when the ingest ran; an ingest
  // before the write would have seen one.
  EXPECT_EQ(ingestor->probed, (std::vector<std::int64_t>{2}));

  // The answer is kept even though its ingest fails: the append returns three messages, and the
  // failure leaves one log record.
  ingestor->fail = true;
  store_test::LogCapture log;
  EXPECT_EQ(store.append(article, message(Role::assistant, "b")).messages.size(), 3u);
  EXPECT_EQ(log.records().size(), 1u);
}

TEST_F(AiConversationStoreTest, AnAppendToAnUnknownArticleStoresNothing) {
  // An assistant message is used because a successful append of it would be ingested. The foreign
  // key rejects the row, so neither a conversation nor an ingest may result.
  const auto error =
      test::thrown<DatabaseError>([&] { store.append(article + 100, message(Role::assistant, "a")); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
  EXPECT_EQ(db.count("ai_conversations"), 0);
  EXPECT_TRUE(ingestor->calls.empty());
}

TEST_F(AiConversationStoreTest, ReplaceFromKeepsTheClampedHeadAndAddsTheNewMessages) {
  const struct {
    std::int64_t fromIndex;
    std::vector<std::string> expected;
  } cases[] = {
      {-2, {"new"}}, {0, {"new"}}, {1, {"q1", "new"}}, {3, {"q1", "a1", "q2", "new"}}, {7, {"q1", "a1", "q2", "new"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fromIndex);
    // Each case needs a fresh list of three. Clearing can itself call the ingestor, so it comes
    // before appendThree, which empties the recordings.
    store.clear(article);
    appendThree();
    EXPECT_EQ(contents(store.replaceFrom(article, c.fromIndex, {message(Role::assistant, "new")})), c.expected);
    EXPECT_EQ(contents(*store.get(article)), c.expected);
    // Unlike append, replacing the tail does not ingest, even when the new message is an answer.
    EXPECT_TRUE(ingestor->calls.empty());
  }
  // Cutting everything keeps the row with an empty list; only clear removes the row.
  const AiConversation emptied = store.replaceFrom(article, 0, {});
  EXPECT_TRUE(emptied.messages.empty());
  EXPECT_EQ(storedMessages(article), "[]");
}

TEST_F(AiConversationStoreTest, RewritesOfAMissingConversationAreNotFound) {
  // Only append creates a conversation. The two rewrites report the missing row and leave the
  // table empty.
  const RadovIruzi expected = RadovIruzi::notFound("ai_conversation for article 42");
  EXPECT_EQ(test::thrown<RadovIruzi>([&] { store.replaceFrom(42, 0, {message(Role::user, "q")}); }), expected);
  EXPECT_EQ(test::thrown<RadovIruzi>([&] {
              store.setMessageFeedback(42, 0, AiMessageFeedback{true, {}});
            }),
            expected);
  EXPECT_EQ(db.count("ai_conversations"), 0);
}

TEST_F(AiConversationStoreTest, FeedbackIsSetAndRemovedWithinRange) {
  appendThree();
  const AiConversation rated = store.setMessageFeedback(article, 1, AiMessageFeedback{true, "helpful"});
  EXPECT_EQ(rated.messages[1].feedback, (AiMessageFeedback{true, "helpful"}));
  EXPECT_NE(storedMessages(article).find(R"("feedback":{"isPositive":true,"reasonRaw":"helpful"})"), std::string::npos);

  const AiConversation cleared = store.setMessageFeedback(article, 1, std::nullopt);
  EXPECT_FALSE(cleared.messages[1].feedback);
  // Removing feedback drops its key from the stored text altogether.
  EXPECT_EQ(storedMessages(article).find("feedback"), std::string::npos);

  // 3 is one past the last of three messages. Unlike replaceFrom, an index outside the list is an
  // error here and is not clamped.
  for (const std::int64_t index : {std::int64_t{3}, std::int64_t{-1}}) {
    SCOPED_TRACE(index);
    const std::string before = storedMessages(article);
    const auto error = test::thrown<RadovIruzi>([&] { store.setMessageFeedback(article, index, std::nullopt); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RadovIruzi::Kind::badRequest);
    EXPECT_EQ(error->text(), "feedback index " + std::to_string(index) + " out of range");
    EXPECT_EQ(storedMessages(article), before);
  }
  EXPECT_TRUE(ingestor->calls.empty());
}

TEST_F(AiConversationStoreTest, ClearDeletesTheRowAndHasTheKnowledgeBaseForgetIt) {
  // The result tells whether a row was deleted; with nothing to delete, the ingestor is not
  // called.
  EXPECT_FALSE(store.clear(article));
  EXPECT_TRUE(ingestor->calls.empty());
  appendThree();
  EXPECT_TRUE(store.clear(article));
  EXPECT_EQ(ingestor->calls, (std::vector<std::int64_t>{article}));
  EXPECT_EQ(ingestor->probed, (std::vector<std::int64_t>{-1}));  // the ingest no longer sees the row
  EXPECT_FALSE(store.get(article));
  EXPECT_FALSE(store.clear(article));
}

TEST_F(AiConversationStoreTest, DamagedListsAndTimesReadLeniently) {
  // This time differs from every stored one, so a fallback to the time of reading can be
  // recognised.
  db.clock->set(at(kStart + 99));
  const Timestamp readTime = at(kStart + 99);
  storeRaw("[]", "");
  AiConversation conversation = *store.get(article);
  EXPECT_TRUE(conversation.messages.empty());
  EXPECT_EQ(conversation.updatedAt, readTime);

  // One bad message spoils the whole list: in the last case the first message is sound, but the
  // numeric content of the second makes the read return none.
  for (const char* unreadable : {"not json", "{}", R"([{"role":"user","occurredAt":"2024-01-01T00:00:00Z"}])",
                                 R"([{"role":"user","content":"ok","occurredAt":"2024-01-01T00:00:00Z"},
                                     {"role":"user","content":5,"occurredAt":"2024-01-01T00:00:00Z"}])"}) {
    SCOPED_TRACE(unreadable);
    storeRaw(unreadable);
    EXPECT_TRUE(store.get(article)->messages.empty());
  }

  // Smaller deviations are tolerated: an unknown role reads as user, null counts as absent and an
  // unknown key is ignored.
  storeRaw(R"([{"role":"system","content":"s","occurredAt":"","usageTokens":null,"feedback":null,"extra":1},
               {"role":"assistant","content":"a","occurredAt":"2024-01-02T03:04:05Z"}])");
  conversation = *store.get(article);
  ASSERT_EQ(conversation.messages.size(), 2u);
  EXPECT_EQ(conversation.messages[0].role, Role::user);
  EXPECT_EQ(conversation.messages[0].occurredAt, readTime);
  EXPECT_FALSE(conversation.messages[0].usageTokens);
  EXPECT_FALSE(conversation.messages[0].feedback);
  EXPECT_EQ(conversation.messages[1].role, Role::assistant);
  EXPECT_EQ(conversation.messages[1].occurredAt, parseTimestamp("2024-01-02T03:04:05Z"));
}

TEST_F(AiConversationStoreTest, AListThatCannotBeReadIsNeverOverwritten) {
  // The second message has no content, so get would show an empty list. A rewrite based on that
  // empty list would destroy the readable q1.
  const std::string damaged =
      R"([{"role":"user","content":"q1","occurredAt":"2024-01-01T00:00:00Z"},)"
      R"({"role":"assistant","answer":"a1 without content","occurredAt":"2024-01-01T00:00:01Z"}])";
  storeRaw(damaged);
  const RadovIruzi expected = RadovIruzi::conflict("ai_conversation_unreadable");
  const std::function<void()> rewrites[] = {
      [&] { store.append(article, message(Role::assistant, "a2")); },
      [&] { store.replaceFrom(article, 0, {message(Role::user, "fresh")}); },
      [&] {
        store.setMessageFeedback(article, 0, AiMessageFeedback{true, {}});
      },
  };
  // Each kind of rewrite must fail with the same conflict and leave the stored text unchanged,
  // byte for byte.
  for (const auto& rewrite : rewrites) {
    const auto error = test::thrown<RadovIruzi>(rewrite);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, expected);
    EXPECT_FALSE(error->details().empty());
    EXPECT_EQ(storedMessages(article), damaged);
  }
  // The append tried above carried an answer, so this also shows that a refused write triggers no
  // ingest.
  EXPECT_TRUE(ingestor->calls.empty());

  // Clearing is the way out, and the conversation starts again.
  EXPECT_TRUE(store.clear(article));
  EXPECT_EQ(contents(store.append(article, message(Role::user, "q"))), (std::vector<std::string>{"q"}));
}

TEST_F(AiConversationStoreTest, AppendsFromSeveralThreadsAreAllKept) {
  constexpr int kThreads = 4;
  constexpr int kAppends = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Every thread has its own store on the shared writer, so no lock inside a store object
      // could order the appends.
      AiConversationStore own(db.writer, nullptr, db.clock);
      for (int i = 0; i < kAppends; ++i)
        own.append(article, message(Role::user, std::to_string(t) + "." + std::to_string(i)));
    });
  }
  // All threads must finish before the read, or the count could miss late appends.
  for (std::thread& thread : threads) thread.join();
  const AiConversation conversation = *store.get(article);
  // An append extends the existing list. If two threads started from the same old list, one
  // message would vanish and the total would fall below 4 * 10 = 40.
  ASSERT_EQ(conversation.messages.size(), static_cast<std::size_t>(kThreads * kAppends));
  // Each thread's messages keep their order.
  for (int t = 0; t < kThreads; ++t) {
    int next = 0;
    for (const AiConversationMessage& m : conversation.messages) {
      // Skips other threads' messages: searching backwards from position 0 tests only for the
      // prefix, such as "2.".
      if (m.content.rfind(std::to_string(t) + ".", 0) != 0) continue;
      EXPECT_EQ(m.content, std::to_string(t) + "." + std::to_string(next++));
    }
    // Catches messages missing at the end, which the comparison inside the loop would not notice.
    EXPECT_EQ(next, kAppends);
  }
}

TEST_F(AiConversationStoreTest, DeletingTheArticleDeletesItsConversation) {
  store.append(article, message(Role::user, "q"));
  // The store is not told about the deletion; the row goes because the database removes it with
  // the article.
  db.deleteArticle(article);
  EXPECT_FALSE(store.get(article));
}

}  // namespace
}  // namespace ls
