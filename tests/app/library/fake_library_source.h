/*
 * Stands in for the library's storage behind LibraryArticleSource, keeping articles in a map that
 * a test fills and alters directly. Changes to a single article go through at(), which also throws
 * for an id missing from `rows`; list(), hasReadingAssets() and bulkDelete() have failure switches
 * of their own. `listCalls` and `deleted` record what was asked, for later checks. Nothing here
 * locks, so a test that lists on another thread must order its own access.
 */
#pragma once

// An in-memory article store for the library models' tests: operations on ids listed in
// `failing` throw, as do asset reads of `unreadableAssets`.

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <sqlite3.h>

#include "app/library/library_article_source.h"
#include "core/db/database_error.h"
#include "tests/app/library/library_test_articles.h"

namespace ls::test {

class FakeLibrarySource final : public LibraryArticleSource {
 public:
  std::map<std::int64_t, Article> rows;
  std::set<std::int64_t> failing;   // operations on these ids throw
  std::set<std::int64_t> withAssets;
  std::set<std::int64_t> unreadableAssets;
  std::map<std::int64_t, double> positions{{1, 0.456}};
  bool listFails = false;
  bool deleteFails = false;
  int listCalls = 0;
  std::vector<std::int64_t> deleted;
  // Called by list() once it has taken the rows, on the thread that reads them.
  std::function<void()> afterList;

  std::vector<Article> list() override {
    // Counted before the failure switch, so a listing that throws counts too.
    ++listCalls;
    if (listFails) throw std::runtime_error("数据库不可读");
    std::vector<Article> all;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) all.push_back(it->second);
    // The copy is complete by now: changes the callback makes to `rows` do not show in this
    // result.
    if (afterList) afterList();
    return all;
  }
  std::optional<Article> summary(std::int64_t id) override {
    const auto found = rows.find(id);
    return found == rows.end() ? std::nullopt : std::optional<Article>(found->second);
  }
  Article& at(std::int64_t id) {
    if (failing.contains(id) || !rows.contains(id)) throw std::runtime_error("失败");
    return rows.at(id);
  }
  void archive(std::int64_t id) override { at(id).archivedAt = libraryNow(); }
  void restore(std::int64_t id) override { at(id).archivedAt.reset(); }
  void reopenToInbox(std::int64_t id) override { at(id).completedAt.reset(); }
  void complete(std::int64_t id) override { at(id).completedAt = libraryNow(); }
  bool hasReadingAssets(std::int64_t id) override {
    if (unreadableAssets.contains(id)) throw std::runtime_error("读取失败");
    return withAssets.contains(id);
  }
  QCoro::Task<std::int64_t> bulkDelete(std::vector<std::int64_t> ids) override {
    // Thrown before the first erase, so `rows` stays whole; being in a coroutine, it reaches the
    // caller on awaiting the task.
    if (deleteFails) throw DatabaseError(SQLITE_FULL, "database or disk is full", "DELETE FROM articles WHERE id = ?");
    for (auto id : ids) {
      rows.erase(id);
      deleted.push_back(id);
    }
    // Counts the ids asked for, not the rows erased: {1, 99} with only 1 stored gives 2.
    co_return static_cast<std::int64_t>(ids.size());
  }
  std::map<std::int64_t, double> scrollPositions() override { return positions; }
};

}  // namespace ls::test
