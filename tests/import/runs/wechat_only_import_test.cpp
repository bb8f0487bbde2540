/*
 * Runs the WeChat-only import against in-memory callbacks instead of a library and a network. A
 * candidate is looked up by its normalised address, drafted if it is new or its stored copy is
 * weak, then created or updated, and the result gathers counts, skips and failures. The callbacks
 * share the fields of Loop, which a test fills before the run and reads afterwards. A separate
 * test covers adding source failures to a finished result.
 */
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/linkimport/import_url_dedup.h"
#include "core/wechat/wechat_article_cache_scanner.h"

#include "import/runs/wechat_import_rules.h"
#include "import/runs/wechat_only_import.h"

namespace ls {
namespace {

// The result already holds the refresh timeout, and the extras are a denial, an empty slot and the
// same timeout again. The merged list gains only the denial, placed after the existing entry, and
// the article and image counts pass through unchanged.
TEST(WeChatOnlyImport, ExtraSourceFailuresAreAddedOnceAndRecorded) {
  ImportResult result;
  result.newArticleCount = 2;
  result.failedImageCount = 1;
  result.sourceFailures = {weChatDecryptedDbRefreshFailure(true)};
  std::vector<BrowserSourceFailure> recorded;
  const auto record = [&](const BrowserSourceFailure& f) { recorded.push_back(f); };

  auto unchanged = withExtraSourceFailures(result, {std::nullopt, std::nullopt, std::nullopt}, record);
  EXPECT_EQ(unchanged.sourceFailures, result.sourceFailures);
  EXPECT_TRUE(recorded.empty());

  const auto denied = weChatAXEnumerationSourceFailure(true, "需要辅助功能权限");
  auto merged = withExtraSourceFailures(result, {denied, std::nullopt, weChatDecryptedDbRefreshFailure(true)}, record);
  EXPECT_EQ(merged.sourceFailures,
            (std::vector<BrowserSourceFailure>{weChatDecryptedDbRefreshFailure(true), denied}));
  // Both non-empty extras are recorded, including the timeout that was already in the result:
  // merging removes repeats from the list, not from the recording.
  EXPECT_EQ(recorded.size(), 2u);
  EXPECT_EQ(merged.newArticleCount, 2);
  EXPECT_EQ(merged.failedImageCount, 1);
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

// Going through the scanner gives the candidate a properly derived identity key and redacted
// address. The number appears in both mid and sn, so different numbers make different articles.
WeChatArticleCandidate loopCandidate(int n) {
  return *WeChatArticleCacheScanner::clipboardArticleCandidate(
      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=" + std::to_string(n) + "&idx=1&sn=s" + std::to_string(n));
}

// The callbacks from environment() capture this object by pointer, so it has to stay in place and
// outlive the run.
struct Loop {
  // Keyed by the normalised address, which is what findArticle is asked for; failingUrls and
  // storedMeanwhile use the redacted address as it stands.
  std::map<std::string, Article> library;
  // Filled before the draft can fail, so it lists each candidate that reached drafting, not just
  // the successful ones.
  std::vector<std::string> drafted;
  std::vector<ImportAttempt> rows;
  std::set<std::string> failingUrls;
  // Links another import stored after the run looked in the library.
  std::map<std::string, Article> storedMeanwhile;
  std::int64_t nextId = 100;

  WeChatCandidateLoopEnvironment environment() {
    WeChatCandidateLoopEnvironment e;
    e.findArticle = [this](const std::string& key) -> std::optional<Article> {
      if (const auto found = library.find(key); found != library.end()) return found->second;
      return std::nullopt;
    };
    e.importDraft = [this](const WeChatArticleCandidate& c, std::stop_token) {
      drafted.push_back(c.redactedURL.string());
      // The identity key separates its parts with pipes, so in these tests this picks out
      // loopCandidate(3) alone.
      if (c.identityKey.find("|3|") != std::string::npos) {
        return WeChatArticleImportOutcome::failed({c, ImportAttempt{}, "该内容已被发布者删除"});
      }
      WeChatArticleImportDraft draft;
      draft.title = "微信 " + c.identityKey;
      draft.sourceUrl = c.redactedURL.string();
      draft.content = std::string(300, 'x');
      // More images localized than there were remote ones: a plain subtraction would give -2 for
      // each import, yet the run must report 0 failed images.
      draft.imageLocalization.remoteCount = 5;
      draft.imageLocalization.localizedCount = 7;
      return WeChatArticleImportOutcome::imported(draft);
    };
    e.createArticle = [this](const WeChatArticleImportDraft& draft, const WeChatArticleCandidate&) -> StoredArticle {
      if (failingUrls.contains(draft.sourceUrl)) throw std::runtime_error("database is locked");
      // The false tells the caller that this article was already stored and not created by this
      // call, which makes the loop count a skip instead of a new article.
      if (const auto found = storedMeanwhile.find(draft.sourceUrl); found != storedMeanwhile.end())
        return {found->second, false};
      Article a;
      a.id = ++nextId;
      a.title = draft.title;
      a.sourceUrl = draft.sourceUrl;
      return a;
    };
    e.updateImport = [](std::int64_t id, const ArticleStore::ImportUpdate& update) {
      ArticleStore::ImportUpdateOutcome outcome;
      outcome.article.id = id;
      outcome.article.sourceUrl = update.sourceUrl;
      // Accepting the replacement is what lets the refresh of a weak copy count as an update.
      outcome.replacementAccepted = true;
      return outcome;
    };
    e.recordAttempt = [this](const ImportAttempt& a) { rows.push_back(a); };
    return e;
  }
};

// Of {c1, c1, c3, c4, c5, c6}, the first c1 is created and the second is a duplicate; c3 fails
// while drafting, c4 is already in the library, c5 is refreshed, and c6 throws while being stored.
// The closed windows c2 and c1 are reported first, and c1 is still imported from the main list.
TEST(WeChatCandidateLoop, SkipsImportsRefreshesAndFailsCandidatesInOrder) {
  Loop loop;
  const auto c1 = loopCandidate(1), c2 = loopCandidate(2), c3 = loopCandidate(3), c4 = loopCandidate(4),
             c5 = loopCandidate(5), c6 = loopCandidate(6);
  Article good;
  good.id = 7;
  good.title = "已收藏";
  good.sourceUrl = c4.redactedURL.string();
  good.content = std::string(500, 'x');
  good.characterCount = good.contentLength = 500;
  // The key must be normalised the same way as the loop's lookup, or c4 would be missed and
  // imported as new.
  loop.library[normalizeImportUrlForDedup(good.sourceUrl)] = good;
  Article weak = good;
  weak.id = 8;
  weak.sourceUrl = c5.redactedURL.string();
  // This copy keeps the good article's long content; the low character count is enough to make it
  // weak and send c5 through an update.
  weak.characterCount = 99;
  loop.library[normalizeImportUrlForDedup(weak.sourceUrl)] = weak;
  loop.failingUrls = {c6.redactedURL.string()};

  const auto result = runWeChatCandidateLoop({c1, c1, c3, c4, c5, c6}, {c2, c1}, {}, loop.environment());
  EXPECT_FALSE(result.cancelled);
  std::vector<ChromeSkipReason> reasons;
  for (const auto& item : result.skippedItems) reasons.push_back(item.reason);
  using R = ChromeSkipReason;
  EXPECT_EQ(reasons, (std::vector<R>{R::closedWeChatWindow, R::closedWeChatWindow, R::duplicateInBatch,
                                     R::existingInLibrary}));
  EXPECT_EQ(result.skippedItems[3].existingArticleId, 7);
  EXPECT_EQ(result.newArticleCount, 1);
  EXPECT_EQ(result.updatedArticleCount, 1);
  EXPECT_EQ(result.imported.size(), 2u);
  // Updates count as well: one new article and one refreshed one.
  EXPECT_EQ(result.weChatImportedCount, 2);
  ASSERT_EQ(result.failed.size(), 2u);
  EXPECT_EQ(result.failed[0], c3.redactedURL.string() + ": 该内容已被发布者删除");
  // An exception while storing becomes a failure line in the same form as a failed draft, the
  // address followed by the reason, and does not escape the run.
  EXPECT_EQ(result.failed[1], c6.redactedURL.string() + ": database is locked");
  EXPECT_EQ(result.failedImageCount, 0);
  EXPECT_EQ(result.timings, ImportTimingSummary::empty());
  EXPECT_TRUE(result.sourceFailures.empty());
}

// The library is empty at lookup, so c1 is drafted, and only createArticle reveals that article 42
// already exists. It then becomes a skip showing the stored title, not the draft's, and c2 is
// still imported.
TEST(WeChatCandidateLoop, AnArticleAnotherImportStoredMeanwhileIsAlreadyInTheLibrary) {
  Loop loop;
  const auto c1 = loopCandidate(1), c2 = loopCandidate(2);
  Article other;
  other.id = 42;
  other.title = "别处导入的";
  loop.storedMeanwhile[c1.redactedURL.string()] = other;

  const auto result = runWeChatCandidateLoop({c1, c2}, {}, {}, loop.environment());
  EXPECT_EQ(result.newArticleCount, 1);
  ASSERT_EQ(result.imported.size(), 1u);
  EXPECT_EQ(result.imported[0].sourceUrl, c2.redactedURL.string());
  EXPECT_EQ(result.weChatImportedCount, 1);
  EXPECT_EQ(result.skipped, 1);
  ASSERT_EQ(result.skippedItems.size(), 1u);
  EXPECT_EQ(result.skippedItems[0].title, "别处导入的");
  EXPECT_EQ(result.skippedItems[0].reason, ChromeSkipReason::existingInLibrary);
  EXPECT_EQ(result.skippedItems[0].existingArticleId, 42);
  ASSERT_EQ(loop.rows.size(), 2u);
  EXPECT_EQ(loop.rows[0].failureReason, "existing_in_library matched_article_id=42");
}

// The stop is requested before the run begins, so nothing is drafted, and even the closed window's
// candidate is not reported as skipped.
TEST(WeChatCandidateLoop, ACancelledRunReturnsWhatItReached) {
  Loop loop;
  std::stop_source stop;
  stop.request_stop();
  const auto result = runWeChatCandidateLoop({loopCandidate(1)}, {loopCandidate(2)}, {}, loop.environment(),
                                             stop.get_token());
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(loop.drafted.empty());
  EXPECT_EQ(result.skipped, 0);
}

}  // namespace
}  // namespace ls
