#pragma once

// One search of the global search panel, run on a worker thread: the knowledge base's hits for
// the query (at most 40, article summaries dropped where the body is hit), turned into sections
// with each hit's article title read from the articles table (that column alone). Short terms are looked up in the
// database's shared gram index, whose build starts with the first search object.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/search/global_search_presentation.h"

namespace ls {

class DezavIdazirod;
class KnowledgeChunkStore;
class KnowledgeGramIndex;

// Runs one search for a trimmed, non-blank query on a worker thread; throws when it fails.
using GlobalSearchRunner = std::function<GlobalSearchPresentation::Sections(const std::string& trimmedQuery)>;

class GlobalSearchRun {
 public:
  static constexpr int hitLimit = 40;

  explicit GlobalSearchRun(std::shared_ptr<const DezavIdazirod> database);
  ~GlobalSearchRun();

  // Throws the database's errors. Safe to call from several threads.
  GlobalSearchPresentation::Sections run(const std::string& trimmedQuery) const;

  // A runner over one search object shared by all its calls.
  static GlobalSearchRunner runner(std::shared_ptr<const DezavIdazirod> database);

  const std::shared_ptr<KnowledgeGramIndex>& gramIndex() const { return gramIndex_; }

 private:
  std::shared_ptr<const KnowledgeChunkStore> chunks() const;

  std::shared_ptr<const DezavIdazirod> database_;
  std::shared_ptr<KnowledgeGramIndex> gramIndex_;
  mutable std::mutex mutex_;
  // Made on the first search: making one makes sure the knowledge tables exist, which takes the
  // database's writer, and a search should not wait behind an import's writes on every keystroke.
  mutable std::shared_ptr<const KnowledgeChunkStore> chunks_;
};

}  // namespace ls
