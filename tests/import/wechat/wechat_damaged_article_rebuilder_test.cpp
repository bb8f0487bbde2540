/*
 * Exercises the repair of stored WeChat articles whose content was damaged, using an in-memory
 * database, a fake import pipeline and a clock the tests can move. The rebuilder picks damaged
 * rows by rule, finds a signed link for each, asks the pipeline for a new draft and then either
 * replaces the row or records a failure. Failed articles are put off for a while, and a settings
 * marker is written after a run without new failures. The later tests swap the fixed link resolver
 * for one that reads cache files from a temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "core/importing/import_attempt_store.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "core/time/clock.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "core/wechat/wechat_file_manager.h"
#include "import/wechat/wechat_damaged_article_rebuilder.h"
#include "import/wechat/wechat_article_import_pipeline.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// This markup alone is enough for the damage rule when the article has a WeChat link, so most
// tests store it to get a row that needs repair.
const std::string kVideoShell = "<div id=\"js_mpvedio_wrapper_wxv_1\"><p>视频</p></div><p>正文</p>";

// The sn value always starts with "sig", which lets a test search recorded addresses for that text
// to see whether a signature was stored.
std::string signedLink(const std::string& mid) {
  return "https://mp.weixin.qq.com/s?__biz=MzA&mid=" + mid + "&idx=1&sn=sig" + mid;
}
std::string redactedLink(const std::string& mid) {
  return WeChatArticleCacheScanner::redactedArticleURL(signedLink(mid))->string();
}

// The count is in characters; each takes three bytes in UTF-8. The title limit of 60 is checked
// with this unit.
std::string chinese(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += "文";
  return out;
}

// Imports each signed link it knows; a draft with a short body for "short" links.
class FakePipeline final : public WeChatArticleImportDrafting {
 public:
  // Filled before the error lookup, so failed requests are listed too. The tests use it to check
  // which links were fetched and in what order.
  std::vector<std::string> requested;
  std::map<std::string, std::string> errors;
  std::map<std::string, std::size_t> bodyLength;

  WeChatArticleImportOutcome importDraft(const WeChatArticleCandidate& candidate, std::stop_token) override {
    const std::string link = candidate.signedURL.string();
    requested.push_back(link);
    if (errors.contains(link))
      return WeChatArticleImportOutcome::failed(WeChatArticleImportFailure{candidate, {}, errors[link]});
    // The default body of 800 characters is accepted as a repair in these tests. A test sets a
    // small length to get a draft that the rebuilder turns down.
    const std::size_t length = bodyLength.contains(link) ? bodyLength[link] : 800;
    WeChatArticleImportDraft draft;
    draft.source = "wechat_internal_browser";
    draft.title = "重建的标题";
    draft.sourceUrl = candidate.redactedURL.string();
    draft.content = chinese(length);
    draft.contentHtml = "<p>" + chinese(length) + "</p>";
    // Each draft carries one group of image failures, so a successful repair records a second
    // import attempt beside its own.
    draft.imageLocalization.failures = {
        ArticleImageLocalizationFailure{"mmbiz.qpic.cn", 2, ImportFailureCode::timeout, "image_localization_timeout"}};
    draft.imageLocalization.html = draft.contentHtml;
    return WeChatArticleImportOutcome::imported(std::move(draft));
  }
};

class WeChatRebuilderTest : public testing::Test {
 protected:
  std::int64_t add(const std::string& title, const std::string& url, const std::string& html,
                   const std::string& content = "正文") {
    ArticleStore::CreateInput input;
    input.title = title;
    input.sourceUrl = url;
    input.content = content;
    input.contentHtml = html;
    return ArticleStore(database_).create(input).id;
  }
  // Stores are created afresh for each call on the same database_, so they show what the rebuilder
  // has written so far.
  std::vector<ImportAttempt> attempts() const { return ImportAttemptStore(database_).all(); }
  // Stays nullopt until a run writes the completed version.
  std::optional<std::string> marker() const {
    return SettingsStore(database_).get(std::string(WeChatDamagedArticleRebuildProgress::completedVersionKey));
  }

  // The order of these members matters: rebuilder_ is built from the database, pipeline and clock,
  // so it has to be declared after them.
  DezavIdazirod database_ = DezavIdazirod::inMemory();
  std::shared_ptr<FakePipeline> pipeline_ = std::make_shared<FakePipeline>();
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(timestampFromSeconds(1'750'000'000));
  // Knows the signed link of article mid 2 only, as the client's cache would.
  WeChatSignedLinkResolver resolver_ = [](const WeChatArticleCandidate& redacted) -> std::optional<WeChatArticleCandidate> {
    // The bars around the number keep a longer mid such as 12 from matching.
    if (redacted.identityKey.find("|2|") == std::string::npos) return std::nullopt;
    return WeChatArticleCacheScanner::articleCandidate(signedLink("2"), "/cache/entry_0", std::nullopt, 10);
  };
  WeChatDamagedArticleRebuilder rebuilder_{database_, pipeline_, [this] { return resolver_; },
                                           clock_};
};

// An article is damaged if it has a WeChat link and either the video shell or a title of at least
// 60 characters: 59 passes, 60 does not. Blank HTML is not counted as damage by itself. The last
// case keeps the long title and restores the shell, so only the foreign host can explain the false
// result.
TEST_F(WeChatRebuilderTest, DamageRule) {
  Article article;
  article.sourceUrl = signedLink("1");
  article.contentHtml = kVideoShell;
  EXPECT_TRUE(WeChatDamagedArticleRebuilder::isDamagedWeChatArticle(article));
  article.contentHtml = " \n ";
  EXPECT_FALSE(WeChatDamagedArticleRebuilder::isDamagedWeChatArticle(article));
  article.contentHtml = "<p>fine</p>";
  article.title = chinese(59);
  EXPECT_FALSE(WeChatDamagedArticleRebuilder::isDamagedWeChatArticle(article));
  article.title = chinese(60);
  EXPECT_TRUE(WeChatDamagedArticleRebuilder::isDamagedWeChatArticle(article));
  article.sourceUrl = "https://example.org/s?x=1";
  article.contentHtml = kVideoShell;
  EXPECT_FALSE(WeChatDamagedArticleRebuilder::isDamagedWeChatArticle(article));
}

TEST_F(WeChatRebuilderTest, RebuildsInIdOrderWithoutFetchingRedactedLinks) {
  const auto stored = add(chinese(70), signedLink("1"), "<p>x</p>");  // an old row with the signed link
  // The resolver knows mid 2, so this row is fetched through its signed link. For mid 3 below it
  // finds nothing, and that row must fail without any request.
  const auto resolved = add("视频", redactedLink("2"), kVideoShell);
  const auto unresolvable = add("视频", redactedLink("3"), kVideoShell);
  // The host is right but the address is not an article link, so it fails with a reason of its
  // own.
  const auto invalid = add("视频", "https://mp.weixin.qq.com/profile?id=1", kVideoShell);
  // The stored body has 3000 characters and the draft will have 10, so the rebuilder must keep the
  // old row rather than lose text.
  const auto refused = add("视频", signedLink("5"), kVideoShell + "<p>" + chinese(3000) + "</p>", chinese(3000));
  const auto failing = add("视频", signedLink("6"), kVideoShell);
  // Counts towards the seven articles in total but not towards the six damaged ones, because it is
  // on another host.
  add("其他", "https://example.org/a", kVideoShell);
  pipeline_->bodyLength[signedLink("5")] = 10;
  pipeline_->errors[signedLink("6")] = "微信文章抓取失败：HTTP 500";

  // A preview lists every damaged article as changed, even those a real run cannot repair, and it
  // neither calls the pipeline nor records attempts.
  const auto preview = rebuilder_.preview("check");
  EXPECT_EQ(preview.mode, WeChatDamagedArticleRebuildMode::dryRun);
  EXPECT_EQ(preview.changedArticleIds,
            (std::vector<std::int64_t>{stored, resolved, unresolvable, invalid, refused, failing}));
  EXPECT_EQ(preview.repairedArticles, 0);
  EXPECT_TRUE(attempts().empty());
  EXPECT_TRUE(pipeline_->requested.empty());

  const auto report = rebuilder_.rebuild("app_startup");
  EXPECT_EQ(report.totalArticles, 7);
  // The six split into two repairs and four failures.
  EXPECT_EQ(report.damagedArticles, 6);
  EXPECT_EQ(report.changedArticleIds, (std::vector<std::int64_t>{stored, resolved}));
  EXPECT_EQ(report.repairedArticles, 2);
  ASSERT_EQ(report.failures.size(), 4u);
  EXPECT_EQ(report.failures[0], (WeChatDamagedArticleRebuildFailure{unresolvable, redactedLink("3"),
                                                                    "signed_wechat_article_url_unavailable"}));
  EXPECT_EQ(report.failures[1].reason, "invalid_wechat_article_url");
  EXPECT_TRUE(report.failures[2].reason.starts_with("content_upgrade_rejected")) << report.failures[2].reason;
  EXPECT_EQ(report.failures[3].reason, "微信文章抓取失败：HTTP 500");
  // Fresh failures in the run keep the marker from being written.
  EXPECT_FALSE(marker().has_value());

  // Only signed links went to the pipeline.
  EXPECT_EQ(pipeline_->requested,
            (std::vector<std::string>{signedLink("1"), signedLink("2"), signedLink("5"), signedLink("6")}));
  const Article repaired = ArticleStore(database_).get(resolved).value();
  EXPECT_EQ(repaired.title, "重建的标题");
  // The signed link was used for the fetch only; the row keeps its redacted address.
  EXPECT_EQ(repaired.sourceUrl, redactedLink("2"));
  EXPECT_EQ(ArticleStore(database_).get(refused)->content, chinese(3000));

  // One attempt per processed article and one per image failure group of each repair.
  const auto recorded = attempts();
  // Six processed articles give six attempts, and the two repairs add one image failure group
  // each: 6 + 2 = 8. The refused draft had an image failure too, but it adds nothing.
  EXPECT_EQ(recorded.size(), 8u);
  std::size_t rebuildAttempts = 0;
  for (const ImportAttempt& attempt : recorded) {
    // Rows 1, 5 and 6 were stored with signed links, so this shows that the signature is removed
    // before an attempt is recorded.
    EXPECT_EQ(attempt.sourceUrl.find("sig"), std::string::npos) << attempt.sourceUrl;
    if (attempt.extractor != "wechat_damaged_article_rebuild") continue;
    ++rebuildAttempts;
    EXPECT_TRUE(attempt.usedFallback);
    EXPECT_EQ(attempt.capturePath, CapturePath::fallbackUrlFetch);
  }
  EXPECT_EQ(rebuildAttempts, 6u);
}

// The second run must still count the article as damaged but defer it: no request, no new attempt
// and no failure in the report.
TEST_F(WeChatRebuilderTest, AFailureIsNotRetriedAtEveryStart) {
  const auto failing = add("视频", signedLink("6"), kVideoShell);
  pipeline_->errors[signedLink("6")] = "微信文章抓取失败：HTTP 500";
  EXPECT_EQ(rebuilder_.rebuild("app_startup").failures.size(), 1u);
  const std::size_t afterFirst = attempts().size();

  const auto second = rebuilder_.rebuild("app_startup");
  EXPECT_TRUE(second.failures.empty());
  EXPECT_EQ(second.deferredArticleIds, std::vector<std::int64_t>{failing});
  EXPECT_EQ(second.damagedArticles, 1);
  EXPECT_EQ(attempts().size(), afterFirst);
  EXPECT_EQ(pipeline_->requested.size(), 1u);
  // A deferred article does not hold back the marker; only new failures do. The marker does not
  // block later runs either, since the third run below still makes its repair.
  EXPECT_EQ(marker(), "u116_wechat_video_shell_rebuild_v3");

  // A week later it is tried again, and a success clears it.
  clock_->advance(WeChatDamagedArticleRebuilder::failureRetryInterval + std::chrono::seconds(1));
  pipeline_->errors.clear();
  // The pipeline error was cleared above, so this run can succeed once the retry interval has
  // passed by one second.
  const auto third = rebuilder_.rebuild("app_startup");
  EXPECT_EQ(third.changedArticleIds, std::vector<std::int64_t>{failing});
  EXPECT_EQ(pipeline_->requested.size(), 2u);
}

// The real file system, counting the files read whole.
class CountingFiles final : public WeChatFileManager {
 public:
  // Only contents() adds to this count, so listing folders and checking file dates do not. It is
  // mutable because the interface method is const.
  mutable int reads = 0;
  bool fileExists(const std::filesystem::path& path) const override { return real().fileExists(path); }
  bool isDirectory(const std::filesystem::path& path) const override { return real().isDirectory(path); }
  std::vector<std::string> contentsOfDirectory(const std::filesystem::path& path) const override {
    return real().contentsOfDirectory(path);
  }
  bool isRegularFile(const std::filesystem::path& path) const override { return real().isRegularFile(path); }
  std::optional<Timestamp> modificationDate(const std::filesystem::path& path) const override {
    return real().modificationDate(path);
  }
  std::string contents(const std::filesystem::path& path, std::size_t maxBytes) const override {
    ++reads;
    return real().contents(path, maxBytes);
  }

 private:
  static const WeChatFileManager& real() { return WeChatFileManager::standard(); }
};

// One cache entry per article, naming its signed link, in a "Cache_Data" folder.
std::filesystem::path writeCache(const std::filesystem::path& folder, const std::vector<std::string>& mids) {
  const auto cache = folder / "Cache_Data";
  std::filesystem::create_directories(cache);
  // The zero byte is written as a single char because a string literal would end at it. Binary
  // mode keeps the bytes as given on every platform.
  for (const auto& mid : mids)
    std::ofstream(cache / ("entry_" + mid), std::ios::binary) << "1/0/_dk_ " << signedLink(mid) << '\0' << "page";
  return cache;
}

TEST_F(WeChatRebuilderTest, EachRunReadsTheCacheOnceFromTheFolderSetAtThatTime) {
  test::TempDir dir;
  const std::vector<std::string> mids{"11", "12", "13", "14", "15"};
  // The resolver factory receives a lambda that captures this variable by reference, so assigning
  // to it later changes the folder that the next run reads.
  std::filesystem::path root = writeCache(dir / "first", mids);
  const auto second = writeCache(dir / "second", {"16"});
  for (const auto& mid : mids) add("视频", redactedLink(mid), kVideoShell);
  // Passed by reference and read again after each run, so it has to be declared before the
  // rebuilder and outlive it.
  CountingFiles files;
  WeChatDamagedArticleRebuilder rebuilder(database_, pipeline_,
                                          weChatCacheSignedLinkResolvers([&root] { return root; }, files), clock_);

  const auto report = rebuilder.rebuild("app_startup");
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.repairedArticles, 5);
  EXPECT_EQ(files.reads, 5);  // each cache file once, not once per damaged article
  std::vector<std::string> signedLinks;
  for (const auto& mid : mids) signedLinks.push_back(signedLink(mid));
  // The links recovered from the cache are requested in the order in which the articles were
  // added.
  EXPECT_EQ(pipeline_->requested, signedLinks);

  // The next run reads the folder set by then.
  root = second;
  add("视频", redactedLink("16"), kVideoShell);
  // Only the new article is repaired: the first five now have a short title and plain HTML, so the
  // damage rule no longer selects them. The second folder holds one file, which raises the read
  // count from 5 to 6.
  EXPECT_EQ(rebuilder.rebuild("app_startup").repairedArticles, 1);
  EXPECT_EQ(pipeline_->requested.back(), signedLink("16"));
  EXPECT_EQ(files.reads, 6);

  // A run without a redacted damaged article reads no cache at all.
  add("视频", signedLink("17"), kVideoShell);
  EXPECT_EQ(rebuilder.rebuild("app_startup").repairedArticles, 1);
  EXPECT_EQ(files.reads, 6);
}

TEST_F(WeChatRebuilderTest, ACleanLibraryWritesTheMarker) {
  add("好文章", signedLink("1"), "<p>fine</p>");
  const auto report = rebuilder_.rebuild("app_startup");
  EXPECT_EQ(report.damagedArticles, 0);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(marker(), "u116_wechat_video_shell_rebuild_v3");
  // With the marker already set, a further run still goes through the library and reports its one
  // article.
  EXPECT_EQ(rebuilder_.rebuild("app_startup").totalArticles, 1);
}

}  // namespace
}  // namespace ls
