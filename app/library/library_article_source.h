#pragma once

// What the library column and the recently removed panel need of the article store and the service
// object, as one interface so that their models run on fakes in tests. Calls are synchronous store
// operations, safe on any thread (the models make them off the interface thread), except the
// permanent deletion, which runs elsewhere and is awaited; every operation throws the store's
// error on failure.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/library/recently_removed_presentation.h"
#include "core/records/article.h"

namespace ls {

class ArticleStore;
class DatabaseWriter;

class LibraryArticleSource {
 public:
  virtual ~LibraryArticleSource() = default;
  // Every article with what the library list shows (see readArticleSummaries), most recently
  // updated first.
  virtual std::vector<Article> list() = 0;
  // The same articles handed over one at a time, for a reader that keeps only part of each.
  virtual void listEach(const std::function<void(Article&&)>& each);
  // Every article's id, title and source address as list() reads them, for a search that keeps
  // none of them.
  using SearchTexts = std::function<void(std::int64_t id, std::string_view title, std::string_view sourceUrl)>;
  virtual void eachSearchText(const SearchTexts& each);
  // The removed articles with what the recently removed list shows, in the order of list().
  virtual std::vector<Article> listRemoved();
  // One article as list() reads it; nothing for one that is gone or when the source reads none
  // alone.
  virtual std::optional<Article> summary(std::int64_t id);
  virtual void archive(std::int64_t id) = 0;
  virtual void restore(std::int64_t id) = 0;
  virtual void reopenToInbox(std::int64_t id) = 0;
  virtual void complete(std::int64_t id) = 0;
  // Whether the article has highlights, a note or reading sessions.
  virtual bool hasReadingAssets(std::int64_t id) = 0;
  // Deletes the articles whatever reading assets they have, off the interface thread; the number
  // deleted. A failure stops it; the articles before it stay deleted.
  virtual QCoro::Task<std::int64_t> bulkDelete(std::vector<std::int64_t> ids) = 0;
  // The saved reading positions (0 to 1) by article, in one read; an article without one is
  // missing.
  virtual std::map<std::int64_t, double> scrollPositions() = 0;
};

// Over the article store; permanent deletion and reading positions belong to the service object
// and come in as functions (a missing one fails, respectively answers nothing).
class ArticleStoreLibrarySource : public LibraryArticleSource {
 public:
  using BulkDelete = std::function<QCoro::Task<std::int64_t>(std::vector<std::int64_t>)>;
  using ScrollPositions = std::function<std::map<std::int64_t, double>()>;

  ArticleStoreLibrarySource(std::shared_ptr<const ArticleStore> store, BulkDelete bulkDelete,
                            ScrollPositions scrollPositions);

  std::vector<Article> list() override;
  void listEach(const std::function<void(Article&&)>& each) override;
  void eachSearchText(const SearchTexts& each) override;
  std::vector<Article> listRemoved() override;
  std::optional<Article> summary(std::int64_t id) override;
  void archive(std::int64_t id) override;
  void restore(std::int64_t id) override;
  void reopenToInbox(std::int64_t id) override;
  void complete(std::int64_t id) override;
  bool hasReadingAssets(std::int64_t id) override;
  QCoro::Task<std::int64_t> bulkDelete(std::vector<std::int64_t> ids) override;
  std::map<std::int64_t, double> scrollPositions() override;

 private:
  std::shared_ptr<const ArticleStore> store_;
  BulkDelete bulkDelete_;
  ScrollPositions scrollPositions_;
};

// Whether a permanent removal of the ids goes ahead or asks first (PermanentRemovalPolicy), their
// reading assets read on the pool.
QCoro::Task<PermanentRemovalDecision> decidePermanentRemoval(std::shared_ptr<LibraryArticleSource> source,
                                                             std::vector<std::int64_t> ids, bool alwaysConfirm);

// Every article with only what the library list shows (id, title, source address, the first 240
// characters of the text, its times, quality, counts and scores; no HTML or translation), in the
// order of ArticleStore::list(), in one query.
std::vector<Article> readArticleSummaries(DatabaseWriter& writer);

}  // namespace ls
