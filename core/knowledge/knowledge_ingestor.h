#pragma once

// Turns what is stored about one article (its text, highlights, note and AI conversation) into
// knowledge chunks, removes the chunks whose source item is gone, and, with automatic vault sync
// on, writes the article's knowledge preview (when it has chunks, or had some until this call).
// One call always rebuilds the whole article.
//
// The chunks of one ingest, and the removal of stale ones, are one write transaction. Ingests
// run one at a time: two ingests of one article running together could otherwise delete each
// other's new chunks when pruning against their own sets of keys.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/knowledge/knowledge_chunk_store.h"
#include "core/records/ai_conversation_message.h"
#include "core/storage/knowledge_ingesting.h"
#include "core/time/clock.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;
class SettingsStore;

struct KnowledgeIngestResult {
  // As the chunk store returned them, in write order.
  std::vector<KnowledgeChunk> chunks;
  // The preview file written by this ingest.
  std::optional<std::string> obsidianPath;
  friend bool operator==(const KnowledgeIngestResult&, const KnowledgeIngestResult&) = default;
};

class KnowledgeIngestor final : public KnowledgeIngesting {
 public:
  static constexpr std::size_t summaryCharacterLimit = 500;
  static constexpr std::size_t bodyCharacterLimit = 100000;

  // Where the preview goes: by default ObsidianVault::resolveExportRoot(settings).
  using ExportRootResolver = std::function<std::string(const SettingsStore*)>;

  // Checks the knowledge tables and throws their error.
  KnowledgeIngestor(const DezavIdazirod& database, std::shared_ptr<const SettingsStore> settings,
                    bool autoSyncToObsidian, std::shared_ptr<const Clock> clock = SystemClock::shared());
  KnowledgeIngestor(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<const SettingsStore> settings,
                    bool autoSyncToObsidian, std::shared_ptr<const Clock> clock = SystemClock::shared(),
                    ExportRootResolver exportRoot = {});

  // A missing article gives an empty result and changes nothing. Throws the database's errors
  // (then no chunk has changed) and, after the chunks are up to date, the preview's file error.
  KnowledgeIngestResult ingest(std::int64_t articleId) const;
  std::vector<KnowledgeChunk> chunks(std::int64_t articleId) const;

  // KnowledgeIngesting, for the stores: ingest() with the result dropped.
  void ingestArticle(std::int64_t articleId) override;

  static bool shouldTriggerIngest(bool highlightCreated, std::string_view noteBody) {
    return KnowledgeIngesting::shouldTriggerIngest(highlightCreated, noteBody);
  }
  // The chunk text of one question and its answer.
  static std::string aiQAContent(const AiConversationMessage& user, const AiConversationMessage& assistant);
  // Trimmed; past `limit` characters, the first `limit` and "…".
  static std::string cutText(std::string_view text, std::size_t limit);
  static std::string highlightContent(std::string_view excerpt, std::string_view note);
  // One input per question directly followed by its answer; the index is the question's position.
  static std::vector<KnowledgeChunkStore::UpsertInput> aiQAInputs(std::int64_t articleId, const std::string& sourceUrl,
                                                                  const std::vector<AiConversationMessage>& messages);

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
  KnowledgeChunkStore chunks_;
  std::shared_ptr<const SettingsStore> settings_;
  bool autoSyncToObsidian_;
  std::shared_ptr<const Clock> clock_;
  ExportRootResolver exportRoot_;
  mutable std::mutex ingestMutex_;
};

}  // namespace ls
