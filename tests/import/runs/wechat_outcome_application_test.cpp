/*
 * Tests the step after capture, where finished outcomes are applied to the batch state one
 * candidate at a time. Each captured entry carries a candidate, perhaps an article already in the
 * library, an outcome that may be absent, and a capture time. The harness supplies storage
 * callbacks that record what they are asked to do, and the tests compare those records with the
 * counts and lists in the batch state. Application goes ahead only while the batch is current.
 */
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/storage/content_upgrade_check.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/wechat_outcome_application.h"

namespace ls {
namespace {

// The modification time set here is the one createArticle later expects as the publication date,
// so the two constants must stay equal.
WeChatArticleCandidate candidate(int n, std::string path = "") {
  auto c = *WeChatArticleCacheScanner::clipboardArticleCandidate(
      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=" + std::to_string(n) + "&idx=1&sn=s" + std::to_string(n));
  c.sourceFilePath = std::move(path);
  c.sourceModifiedAt = timestampFromSeconds(1'735'776'000);
  return c;
}

// One of three remote images was localized, so each article stored from this draft adds 2 to the
// failed image count. The quality decides whether it ends up under imported or needsReview.
WeChatArticleImportOutcome imported(const WeChatArticleCandidate& c, ImportQualityStatus quality) {
  WeChatArticleImportDraft draft;
  draft.title = "文章 " + c.identityKey;
  draft.sourceUrl = c.redactedURL.string();
  draft.content = "正文";
  draft.qualityStatus = quality;
  draft.imageLocalization.remoteCount = 3;
  draft.imageLocalization.localizedCount = 1;
  return WeChatArticleImportOutcome::imported(draft);
}

// The callbacks capture this object by pointer, so it must outlive the call. Each test uses a new
// harness, so ids start again from 1.
struct WeChatOutcomeHarness {
  ChromeImportBatchState state{ChromeImportBatchEnvironment{}, "RUN"};
  std::vector<std::string> created;
  std::vector<std::pair<std::int64_t, std::string>> tagged;
  std::vector<ImportAttempt> attempts;
  std::vector<ImportTimingItemSample> items;
  std::string failFor;
  // Links another import stored after the batch looked in the library.
  std::map<std::string, Article> storedMeanwhile;

  WeChatOutcomeEnvironment environment() {
    WeChatOutcomeEnvironment e;
    e.createArticle = [this](const WeChatArticleImportDraft& draft,
                             std::optional<Timestamp> publishedAt) -> StoredArticle {
      if (draft.sourceUrl == failFor) throw std::runtime_error("database disk image is malformed");
      if (const auto found = storedMeanwhile.find(draft.sourceUrl); found != storedMeanwhile.end())
        return {found->second, false};
      // Reached only when an article is really created. The draft itself sets no date here, so the
      // expected value has to come from the candidate's modification time.
      EXPECT_EQ(publishedAt, timestampFromSeconds(1'735'776'000));
      created.push_back(draft.sourceUrl);
      Article a;
      // The id is the number of articles created so far, which is why the tagging records can be
      // checked against ids 1 and 2.
      a.id = static_cast<std::int64_t>(created.size());
      a.title = draft.title;
      a.sourceUrl = draft.sourceUrl;
      a.qualityStatus = draft.qualityStatus;
      return a;
    };
    e.updateImport = [](std::int64_t id, const ArticleStore::ImportUpdate&) {
      ArticleStore::ImportUpdateOutcome outcome;
      outcome.article.id = id;
      // Updates are answered with a rejection, so an article that is already stored cannot count
      // as replaced in these tests.
      outcome.rejection = ContentUpgradeRejection{};
      return outcome;
    };
    e.applySourceTags = [this](std::int64_t id, const std::string& path) { tagged.emplace_back(id, path); };
    e.recordAttempt = [this](const ImportAttempt& a) { attempts.push_back(a); };
    e.recordItem = [this](const ImportTimingItemSample& s) { items.push_back(s); };
    return e;
  }
};

// One candidate for each ending: a is stored, b has no outcome, c failed in capture, d is already
// in the library, e throws while being stored, and f is stored but needs review. A failure in the
// middle must not keep later candidates from being applied, so f comes last.
TEST(WeChatOutcomeApplication, StoresRepairsAndFailsCandidatesOneByOne) {
  WeChatOutcomeHarness h;
  const auto a = candidate(1, "wechat-db:群:2025-01-02"), b = candidate(2), c = candidate(3), d = candidate(4),
             e = candidate(5), f = candidate(6);
  Article existing;
  existing.id = 9;
  existing.title = "旧的";
  h.failFor = e.redactedURL.string();
  const auto failure = WeChatArticleImportOutcome::failed({c, ImportAttempt{}, "文章已被删除"});
  std::vector<CapturedWeChatCandidate> captured = {
      {{a, std::nullopt}, imported(a, ImportQualityStatus::ok), 10},
      {{b, std::nullopt}, std::nullopt, 30000},
      {{c, std::nullopt}, failure, 5},
      {{d, existing}, imported(d, ImportQualityStatus::ok), 5},
      {{e, std::nullopt}, imported(e, ImportQualityStatus::ok), 5},
      {{f, std::nullopt}, imported(f, ImportQualityStatus::needsReview), 5},
  };
  std::int64_t organized = 0;
  ASSERT_TRUE(applyWeChatCandidates(h.state, captured, h.environment(), organized));

  EXPECT_EQ(h.created, (std::vector<std::string>{a.redactedURL.string(), f.redactedURL.string()}));
  // Only created articles are tagged. The callback runs for f too, although its path is empty, so
  // deciding whether a path yields tags is left to the callback.
  EXPECT_EQ(h.tagged, (std::vector<std::pair<std::int64_t, std::string>>{{1, "wechat-db:群:2025-01-02"}, {2, ""}}));
  EXPECT_EQ(h.state.imported.size(), 1u);
  EXPECT_EQ(h.state.needsReview.size(), 1u);
  // An article that needs review counts as new but not as imported, hence 1 here against 2 new
  // articles.
  EXPECT_EQ(h.state.weChatImportedCount, 1);
  EXPECT_EQ(h.state.newArticleCount, 2);
  // Two missing images each from a and f; d and e also had drafts, but nothing was stored from
  // them.
  EXPECT_EQ(h.state.failedImageCount, 4);
  ASSERT_EQ(h.state.failed.size(), 3u);
  // A missing outcome is reported as the item watchdog's timeout and recorded as timedOut, apart
  // from ordinary failures.
  EXPECT_EQ(h.state.failed[0],
            b.redactedURL.string() + ": item_watchdog_timeout: 单项处理超过 30 秒未返回，已跳过该项继续导入其余内容");
  EXPECT_EQ(h.state.failed[1], c.redactedURL.string() + ": 文章已被删除");
  EXPECT_EQ(h.state.failed[2], e.redactedURL.string() + ": database disk image is malformed");
  ASSERT_EQ(h.state.skippedItems.size(), 1u);
  EXPECT_EQ(h.state.skippedItems[0].reason, ChromeSkipReason::existingInLibrary);
  EXPECT_EQ(h.state.skippedItems[0].existingArticleId, 9);
  using O = ImportTimingOutcome;
  // One outcome per candidate, in input order. The article needing review counts as succeeded
  // here.
  EXPECT_EQ(h.state.itemOutcomes, (std::vector<O>{O::succeeded, O::timedOut, O::failed, O::skipped, O::failed,
                                                  O::succeeded}));
  // The counter goes up for every candidate, stored or not, so it reaches 6 with only two articles
  // created.
  EXPECT_EQ(organized, 6);
  EXPECT_EQ(h.items.size(), 6u);
  EXPECT_DOUBLE_EQ(h.items[1].captureMilliseconds, 30000);
}

// The lookup before the batch found nothing, yet storing returns article 42 as already present.
// The result is a skip: the other import's article gets no tags from this run, and the draft's
// missing images are not counted.
TEST(WeChatOutcomeApplication, AnArticleAnotherImportStoredMeanwhileIsAlreadyInTheLibrary) {
  WeChatOutcomeHarness h;
  const auto a = candidate(1, "wechat-db:群:2025-01-02");
  Article other;
  other.id = 42;
  other.title = "别处导入的";
  other.contentLength = 120;
  h.storedMeanwhile[a.redactedURL.string()] = other;
  std::vector<CapturedWeChatCandidate> captured = {{{a, std::nullopt}, imported(a, ImportQualityStatus::ok), 10}};
  std::int64_t organized = 0;
  ASSERT_TRUE(applyWeChatCandidates(h.state, captured, h.environment(), organized));

  EXPECT_EQ(h.state.newArticleCount, 0);
  EXPECT_TRUE(h.tagged.empty());
  EXPECT_TRUE(h.state.imported.empty());
  EXPECT_EQ(h.state.weChatImportedCount, 0);
  EXPECT_EQ(h.state.failedImageCount, 0);
  EXPECT_EQ(h.state.skippedCount, 1);
  ASSERT_EQ(h.state.skippedItems.size(), 1u);
  EXPECT_EQ(h.state.skippedItems[0].title, "别处导入的");
  EXPECT_EQ(h.state.skippedItems[0].reason, ChromeSkipReason::existingInLibrary);
  EXPECT_EQ(h.state.skippedItems[0].existingArticleId, 42);
  ASSERT_EQ(h.attempts.size(), 1u);
  // The recorded reason names the matching article, so the attempt can be traced to the copy that
  // was already there.
  EXPECT_EQ(h.attempts[0].failureReason, "existing_in_library matched_article_id=42");
  EXPECT_EQ(h.state.itemOutcomes, std::vector<ImportTimingOutcome>{ImportTimingOutcome::skipped});
}

TEST(WeChatOutcomeApplication, AStoppedBatchStoresNothingMore) {
  WeChatOutcomeHarness h;
  ChromeImportBatchEnvironment environment;
  environment.isCurrent = [] { return false; };
  // The state is given its environment when it is built, so the harness's default state has to be
  // replaced before the call.
  h.state = ChromeImportBatchState(environment, "RUN");
  const auto a = candidate(1);
  std::vector<CapturedWeChatCandidate> captured = {{{a, std::nullopt}, imported(a, ImportQualityStatus::ok), 1}};
  std::int64_t organized = 0;
  // False reports that the batch stopped early; the finished outcome waiting in captured is not
  // stored.
  EXPECT_FALSE(applyWeChatCandidates(h.state, captured, h.environment(), organized));
  EXPECT_TRUE(h.created.empty());
}

}  // namespace
}  // namespace ls
