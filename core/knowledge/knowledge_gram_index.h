#pragma once

// An in-memory index of the one- and two-character pieces (unigrams and bigrams) of every chunk's
// text, for the query terms the trigram index cannot find. Without it such a term is searched by
// reading every chunk's text, which at a hundred thousand chunks takes far longer than a
// keystroke.
//
// The index only narrows: it names the chunks that may hold every term, in the order the scan
// shows them, and the store's query still checks each with LIKE, so its results are those of the
// scan. Characters are compared after simple case folding, which equates at least what LIKE's
// ASCII case rule does.
//
// It is built on a thread of its own from one snapshot of the chunk table, and kept in step by
// the change log that triggers fill on every write (KnowledgeSchema), whoever writes: the store,
// the cascades of article and highlight deletion, or another process.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ls {

class Connection;
class DatabaseWriter;

class KnowledgeGramIndex {
 public:
  // Holds the writer weakly: the index never keeps a closed database open.
  explicit KnowledgeGramIndex(std::weak_ptr<DatabaseWriter> writer);
  ~KnowledgeGramIndex();
  KnowledgeGramIndex(const KnowledgeGramIndex&) = delete;
  KnowledgeGramIndex& operator=(const KnowledgeGramIndex&) = delete;

  // The one index of a database while anything holds it, so that the searches of one opening of
  // the search panel share one build. The last holder frees it: it grows with the knowledge base.
  // That takes a while over a large one, so let the last holder go off the interface thread.
  static std::shared_ptr<KnowledgeGramIndex> shared(const std::shared_ptr<DatabaseWriter>& writer);

  // Starts the build on the index's thread unless it is built or being built.
  void startBuilding();
  // For tests and the benchmark: waits until a build has finished (successfully or not).
  bool waitUntilBuilt(std::chrono::milliseconds timeout);

  // Inside the caller's read transaction: follows the change log up to the caller's snapshot,
  // then returns the ids of the first `count` chunks in the scan's display order that may hold
  // every term (each of one or two characters). Nothing when the index cannot answer for this
  // snapshot (not built yet, or the log was pruned past it: a rebuild then starts); the caller
  // scans instead.
  std::optional<std::vector<std::int64_t>> candidates(Connection& db, const std::vector<std::string>& terms,
                                                      std::size_t count);

  // The keys of a text's distinct unigrams and bigrams, sorted. Runs of the white space that
  // splits a query into terms are skipped: no term holds them.
  static std::vector<std::uint64_t> gramsOf(std::string_view text);
  // The key of a term of one or two characters; nothing for any other term.
  static std::optional<std::uint64_t> gramOfTerm(std::string_view term);

  // Bytes held by the posting lists, for the benchmark.
  std::size_t postingBytes() const;

  struct State;

 private:
  void build();
  void startBuildingLocked();

  std::weak_ptr<DatabaseWriter> writer_;
  mutable std::mutex mutex_;
  std::condition_variable built_;
  std::unique_ptr<State> state_;
  bool building_ = false;
  bool finishedOnce_ = false;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace ls
