/*
 * Each rewrite follows one path inside a single writer call: fetch the row, decode its JSON list,
 * change the list in memory, encode it and store the whole text again. A throw anywhere on that
 * path leaves the callback before the statement that would store the text. Only after the write
 * has returned do the ingest, where there is one, and the separate read that produces the result
 * follow. The clock is read once before each rewrite, so the stored time and the time handed to
 * the decoder are the same moment.
 */
#include "core/storage/ai_conversation_store.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/db/database_writer.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/knowledge_ingesting.h"
#include "core/storage/stored_values.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

using Role = AiConversationMessage::Role;

// mapConversation looks the columns up under these aliases, so query and mapping must change
// together.
constexpr std::string_view kSelect =
    "SELECT article_id AS articleId, messages, updated_at AS updatedAt FROM ai_conversations WHERE article_id = ?";
// Used only after the row was found in the same write callback, so it has a row to change. The
// arguments go in the order messages, time, article id.
constexpr std::string_view kUpdate = "UPDATE ai_conversations SET messages = ?, updated_at = ? WHERE article_id = ?";

// A value that yields neither text nor blob becomes an empty string here; the decoder or time
// parser that receives it decides what that means.
std::string textOf(const Row& row, std::string_view column) {
  return storage::textOrBlob(row.value(column)).value_or(std::string());
}

std::string notFoundText(std::int64_t articleId) { return "ai_conversation for article " + std::to_string(articleId); }

std::optional<Row> fetchRow(Connection& db, std::int64_t articleId) { return db.fetchOne(kSelect, {articleId}); }

// Falls back field by field instead of failing: the id that was asked for, an empty list, and the
// given time.
AiConversation mapConversation(const Row& row, std::int64_t articleId, Timestamp now) {
  AiConversation conversation;
  conversation.articleId = articleId;
  if (const std::int64_t* stored = row.value("articleId").integer()) conversation.articleId = *stored;
  // Shown as no messages; the writing operations below refuse to overwrite such a list.
  conversation.messages =
      decodeAiConversationMessages(textOf(row, "messages"), now).value_or(std::vector<AiConversationMessage>{});
  // An unreadable time shows as the moment of this read, so it differs from one read to the next;
  // nothing is written back.
  conversation.updatedAt = parseTimestamp(textOf(row, "updatedAt")).value_or(now);
  return conversation;
}

// The stored messages that a rewrite starts from. A list that cannot be read would be replaced
// by what the rewrite adds, destroying the conversation, so the rewrite is refused instead.
std::vector<AiConversationMessage> messagesToRewrite(const Row& row, std::int64_t articleId, Timestamp now) {
  std::optional<std::vector<AiConversationMessage>> messages =
      decodeAiConversationMessages(textOf(row, "messages"), now);
  if (!messages) {
    throw RadovIruzi::conflict("ai_conversation_unreadable",
                               {notFoundText(articleId) + " holds stored messages that cannot be read; they are kept "
                                                          "unchanged until the conversation is cleared"});
  }
  // The move is needed because the returned expression is the optional's content, not a local
  // variable, and would otherwise be copied.
  return std::move(*messages);
}

}  // namespace

// Takes just the writer out of the database object; the store keeps no reference to the object
// itself.
AiConversationStore::AiConversationStore(const DezavIdazirod& database, std::shared_ptr<KnowledgeIngesting> ingestor,
                                         std::shared_ptr<const Clock> clock)
    : AiConversationStore(database.dbWriter(), std::move(ingestor), std::move(clock)) {}

AiConversationStore::AiConversationStore(std::shared_ptr<DatabaseWriter> dbWriter,
                                         std::shared_ptr<KnowledgeIngesting> ingestor,
                                         std::shared_ptr<const Clock> clock)
    : dbWriter_(std::move(dbWriter)), ingestor_(std::move(ingestor)), clock_(std::move(clock)) {}

// The row leaves the read callback and is decoded after it, so a long message list does not
// lengthen the read.
std::optional<AiConversation> AiConversationStore::get(std::int64_t articleId) const {
  std::optional<Row> row = dbWriter_->read([&](Connection& db) { return fetchRow(db, articleId); });
  if (!row) return std::nullopt;
  return mapConversation(*row, articleId, clock_->now());
}

// Stores the full list each time: with two messages stored, the third call encodes three. The
// upsert serves both the first message and later ones.
AiConversation AiConversationStore::append(std::int64_t articleId, const AiConversationMessage& message) const {
  const Timestamp now = clock_->now();
  const std::string updatedAt = lsIso(now);
  dbWriter_->write([&](Connection& db) {
    std::vector<AiConversationMessage> messages;
    // A missing row means starting from an empty list, while an unreadable list throws here,
    // before the INSERT can replace it.
    if (std::optional<Row> row = fetchRow(db, articleId)) messages = messagesToRewrite(*row, articleId, now);
    messages.push_back(message);
    db.execute(
        "INSERT INTO ai_conversations (article_id, messages, updated_at) VALUES (?, ?, ?)\n"
        "ON CONFLICT(article_id) DO UPDATE SET messages = excluded.messages, updated_at = excluded.updated_at",
        {articleId, encodeAiConversationMessages(messages), updatedAt});
  });
  // Placed after the write has returned, so a write that throws never starts an ingest.
  if (message.role == Role::assistant) ingestAfterCommit(ingestor_.get(), articleId, "AI answer append");
  return readBack(articleId);
}

bool AiConversationStore::clear(std::int64_t articleId) const {
  const bool deleted = dbWriter_->write([&](Connection& db) {
    db.execute("DELETE FROM ai_conversations WHERE article_id = ?", {articleId});
    // Read on the same connection straight after the DELETE, before another statement could change
    // the count.
    return db.changesCount() > 0;
  });
  // Without this the cleared questions and answers would stay searchable in the knowledge base.
  if (deleted) ingestAfterCommit(ingestor_.get(), articleId, "AI conversation clear");
  return deleted;
}

AiConversation AiConversationStore::replaceFrom(std::int64_t articleId, std::int64_t fromIndex,
                                                const std::vector<AiConversationMessage>& messages) const {
  const Timestamp now = clock_->now();
  const std::string updatedAt = lsIso(now);
  dbWriter_->write([&](Connection& db) {
    std::optional<Row> row = fetchRow(db, articleId);
    if (!row) throw RadovIruzi::notFound(notFoundText(articleId));
    std::vector<AiConversationMessage> list = messagesToRewrite(*row, articleId, now);
    // With five stored messages, fromIndex 2 keeps messages 0 and 1, -3 keeps none and 9 keeps all
    // five, which makes the call an append. The clamp works on signed numbers before the cast; a
    // negative index cast first would become a huge size.
    const auto keep =
        static_cast<std::size_t>(std::clamp<std::int64_t>(fromIndex, 0, static_cast<std::int64_t>(list.size())));
    list.resize(keep);
    list.insert(list.end(), messages.begin(), messages.end());
    db.execute(kUpdate, {encodeAiConversationMessages(list), updatedAt, articleId});
  });
  return readBack(articleId);
}

AiConversation AiConversationStore::setMessageFeedback(std::int64_t articleId, std::int64_t index,
                                                       std::optional<AiMessageFeedback> feedback) const {
  const Timestamp now = clock_->now();
  const std::string updatedAt = lsIso(now);
  dbWriter_->write([&](Connection& db) {
    std::optional<Row> row = fetchRow(db, articleId);
    if (!row) throw RadovIruzi::notFound(notFoundText(articleId));
    std::vector<AiConversationMessage> list = messagesToRewrite(*row, articleId, now);
    // Rejected rather than clamped as in replaceFrom, since a clamped index would put the feedback
    // on a different message. The check also makes the cast below valid.
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) {
      throw RadovIruzi::badRequest("feedback index " + std::to_string(index) + " out of range");
    }
    // The feedback is moved out of the captured argument, so this callback is written for a single
    // run.
    list[static_cast<std::size_t>(index)].feedback = std::move(feedback);
    db.execute(kUpdate, {encodeAiConversationMessages(list), updatedAt, articleId});
  });
  return readBack(articleId);
}

// Returns what is stored, not the list built in memory, so a change another writer commits in
// between shows up in the result.
AiConversation AiConversationStore::readBack(std::int64_t articleId) const {
  std::optional<AiConversation> conversation = get(articleId);
  // The article (and with it the row) was deleted between the write and this read.
  if (!conversation) throw RadovIruzi::internalInconsistency(notFoundText(articleId) + " gone after update");
  return std::move(*conversation);
}

}  // namespace ls
