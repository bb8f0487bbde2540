/*
 * Follows one link through import and preview with storage and fetching replaced by callbacks. An
 * import first looks for a stored copy: a good one is returned at once, a poorer one is fetched
 * again and updated, and an unknown link is drafted and created. Previews share the lookup and the
 * draft but record no attempt. The harness fields select the path, and drafted and rows show
 * afterwards what was fetched and recorded.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/importing/import_source_definition.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/content_upgrade_check.h"
#include "import/runs/single_link_import.h"

namespace ls {
namespace {

// Both variants have the same 600 characters and differ only in quality status, so that alone
// decides whether an import fetches again. The HTML has three images and three anchors, one of
// them without href, to check the counts a preview reports.
Article stored(bool good) {
  Article a;
  a.id = 5;
  a.title = "Stored";
  a.sourceUrl = "https://blog.example/post";
  a.content = std::string(600, 'x');
  a.contentHtml = "<p><img src=a><img src=b><img src=c><a href=x>1</a><a href=y>2</a><a>3</a></p>";
  a.characterCount = a.contentLength = 600;
  if (!good) a.qualityStatus = ImportQualityStatus::needsReview;
  return a;
}

struct SingleLinkHarness {
  std::optional<Article> library;
  std::vector<std::string> drafted;
  std::vector<ImportAttempt> rows;
  std::optional<ContentUpgradeRejection> rejection;
  // Held as an exception_ptr so that a case can inject an error of whatever type and check that
  // this type still reaches the caller.
  std::exception_ptr draftError;
  bool storedMeanwhile = false;

  SingleLinkImportEnvironment environment() {
    SingleLinkImportEnvironment e;
    e.findArticle = [this](const std::string&) { return library; };
    e.makeDraft = [this](const std::string& url) {
      drafted.push_back(url);
      if (draftError) std::rethrow_exception(draftError);
      ImportDraft draft;
      draft.route = resolveImportRoute(url);
      draft.capturePath = CapturePath::fallbackUrlFetch;
      draft.usedFallback = true;
      draft.article.title = "Fetched";
      draft.article.sourceUrl = url;
      draft.article.content = "fetched text";
      return draft;
    };
    e.createArticle = [this](const ArticleImportPreview& p) {
      Article a;
      a.id = storedMeanwhile ? 12 : 11;
      a.sourceUrl = p.sourceUrl;
      // The flag says whether the row was newly created. False stands for another import having
      // stored the link between the lookup and this call.
      return StoredArticle(a, !storedMeanwhile);
    };
    e.updateImport = [this](std::int64_t id, const ArticleStore::ImportUpdate&) {
      ArticleStore::ImportUpdateOutcome outcome;
      // Dereferencing library is valid because an update is made for an article that findArticle
      // returned, so a case reaching this must have set it.
      outcome.article = *library;
      outcome.article.id = id;
      outcome.replacementAccepted = !rejection;
      outcome.rejection = rejection;
      return outcome;
    };
    e.recordAttempt = [this](const ImportAttempt& a) { rows.push_back(a); };
    return e;
  }
};

TEST(SingleLinkImport, AGoodStoredCopyIsReturnedWithoutFetching) {
  SingleLinkHarness h;
  h.library = stored(true);
  const auto result = importUrlResult("  https://blog.example/post\n", false, h.environment());
  EXPECT_EQ(result.article.id, 5);
  EXPECT_TRUE(result.deduplicated);
  EXPECT_FALSE(result.retainedOriginal);
  EXPECT_TRUE(h.drafted.empty());
  EXPECT_TRUE(h.rows.empty());
}

TEST(SingleLinkImport, ALinkStoredByAnotherImportMeanwhileIsReturnedAsTheDuplicate) {
  SingleLinkHarness h;
  h.storedMeanwhile = true;
  const auto result = importUrlResult("https://blog.example/post", false, h.environment());
  // The lookup found nothing, so a draft was made, but the id is that of the copy already there.
  // No row is expected, as this import added nothing.
  EXPECT_EQ(result.article.id, 12);
  EXPECT_TRUE(result.deduplicated);
  EXPECT_FALSE(result.retainedOriginal);
  EXPECT_TRUE(h.rows.empty());
}

TEST(SingleLinkImport, NewWeakAndRefusedLinks) {
  SingleLinkHarness fresh;
  auto result = importUrlResult(" https://blog.example/new ", true, fresh.environment());
  // The URL reaches the draft without its surrounding spaces, so the trimming happens before
  // fetching.
  EXPECT_EQ(fresh.drafted, std::vector<std::string>{"https://blog.example/new"});
  EXPECT_EQ(result.article.id, 11);
  EXPECT_FALSE(result.deduplicated);
  ASSERT_EQ(fresh.rows.size(), 1u);
  EXPECT_EQ(fresh.rows[0].result, ImportAttemptResult::systemDiagnostic);  // a functional page is a diagnostic
  EXPECT_TRUE(fresh.rows[0].isFunctionalSurface);

  SingleLinkHarness weak;
  // The stored copy is not good enough to return unfetched. The accepted update still counts as
  // deduplicated, because the article existed before.
  weak.library = stored(false);
  result = importUrlResult("https://blog.example/post", false, weak.environment());
  EXPECT_TRUE(result.deduplicated);
  EXPECT_FALSE(result.retainedOriginal);

  SingleLinkHarness refused;
  refused.library = stored(false);
  // The store now refuses the replacement. The caller gets the old article with retainedOriginal
  // set, and the reason is kept in a row.
  refused.rejection = ContentUpgradeRejection{};
  result = importUrlResult("https://blog.example/post", false, refused.environment());
  EXPECT_TRUE(result.deduplicated);
  EXPECT_TRUE(result.retainedOriginal);
  ASSERT_EQ(refused.rows.size(), 1u);
  EXPECT_EQ(refused.rows[0].failureReason, ContentUpgradeRejection{}.diagnosticReason());
}

TEST(SingleLinkImport, DraftFailuresAreRecordedAndThrown) {
  SingleLinkHarness h;
  h.draftError = std::make_exception_ptr(
      RadovIruzi::conflict("needs_open_tab", {"该来源需要先在当前浏览器中打开对应标签页才能导入"}));
  EXPECT_THROW(importUrlResult("https://x.com/u/status/1", false, h.environment()), RadovIruzi);
  ASSERT_EQ(h.rows.size(), 1u);
  // The recorded reason joins the error code and its message with a colon, and the row is written
  // although the exception goes on to the caller.
  EXPECT_EQ(h.rows[0].failureReason, "needs_open_tab: 该来源需要先在当前浏览器中打开对应标签页才能导入");
  EXPECT_EQ(h.rows[0].entryPoint, ImportEntryPoint::articleLink);
}

TEST(SingleLinkImport, PreviewsNeverFetchAStoredArticle) {
  SingleLinkHarness h;
  // This is the copy an import would fetch again. A preview shows it as stored, so nothing is
  // drafted.
  h.library = stored(false);
  const auto preview = previewImportUrl("https://blog.example/post", h.environment());
  EXPECT_TRUE(preview.deduplicated);
  EXPECT_FALSE(preview.usedFallback);
  EXPECT_FALSE(preview.openTab.matched);
  EXPECT_EQ(preview.article.imageCount, 3);
  // The anchor without href is not counted as a link: 3 anchors, 2 links.
  EXPECT_EQ(preview.article.linkCount, 2);
  EXPECT_EQ(preview.article.imageCounts.retained(), 3);
  EXPECT_TRUE(h.drafted.empty());

  SingleLinkHarness fresh;
  const auto drafted = previewImportUrl("https://blog.example/new", fresh.environment());
  EXPECT_FALSE(drafted.deduplicated);
  EXPECT_TRUE(drafted.usedFallback);
  EXPECT_TRUE(fresh.rows.empty());
}

}  // namespace
}  // namespace ls
