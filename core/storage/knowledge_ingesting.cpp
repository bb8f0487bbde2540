/*
 * Decides when an ingest is due and runs it so that no exception reaches the store that has
 * already committed.
 */
#include "core/storage/knowledge_ingesting.h"

#include <exception>
#include <string>

#include "core/log/log.h"
#include "core/text/text.h"

namespace ls {

bool KnowledgeIngesting::shouldTriggerIngest(bool highlightCreated, std::string_view noteBody) {
  return highlightCreated || !text::isBlank(noteBody);
}

void ingestAfterCommit(KnowledgeIngesting* ingestor, std::int64_t articleId, std::string_view operation) {
  if (ingestor == nullptr) return;
  std::string failure;
  try {
    ingestor->ingestArticle(articleId);
    return;
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unknown error";
  }
  logger("knowledge-ingest")
      .error("ingest of article " + std::to_string(articleId) + " after " + std::string(operation) +
             " failed: " + failure);
}

}  // namespace ls
