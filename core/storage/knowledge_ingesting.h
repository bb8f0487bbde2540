#pragma once

// What the highlight, note and AI-conversation stores need of the knowledge base: rebuild one
// article's knowledge chunks from what is stored now. The stores call it only after their own
// transaction has committed, so the ingest reads the new row; they hold it as an optional
// reference (nullptr for none) and drop whatever the ingest produced.
//
// KnowledgeIngestor implements it by running its ingest(articleId) and discarding the result.

#include <cstdint>
#include <string_view>

namespace ls {

class KnowledgeIngesting {
 public:
  virtual ~KnowledgeIngesting() = default;

  // Throws the database's and the vault file's errors.
  virtual void ingestArticle(std::int64_t articleId) = 0;

  // True when a highlight was created, or when the note body is not blank (white space and line
  // breaks at both ends do not count).
  static bool shouldTriggerIngest(bool highlightCreated, std::string_view noteBody);
};

// Runs the ingest after a store's commit, when there is an ingestor. A failure is logged and
// dropped: the user's write is already stored, and reporting it as failed would only invite a
// retry that stores it twice; the next ingest of the article brings its chunks up to date.
// `operation` names the store operation in the log line.
void ingestAfterCommit(KnowledgeIngesting* ingestor, std::int64_t articleId, std::string_view operation);

}  // namespace ls
