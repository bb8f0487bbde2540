/*
 * Imports damaged WeChat articles again and replaces their stored content. A run lists the
 * library's ids and links, reads the WeChat rows one by one, keeps the damaged ones and takes them
 * in id order through a link check, the import pipeline, the store's update and a quality
 * recomputation. A step that fails for one article leaves a failure in the report, an attempt row
 * and an entry in the failure memory, and the run goes on with the next. That memory lives in the
 * settings: it is read and pruned before the first article and written once after the loop.
 */
#include "import/wechat/wechat_damaged_article_rebuilder.h"

#include <algorithm>
#include <exception>
#include <map>

#include <nlohmann/json.hpp>

#include "core/cleaning/image_sources.h"
#include "core/cleaning/wechat_video.h"
#include "core/importing/article_readable_length.h"
#include "core/importing/import_attempt_store.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_domain.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/import_source_hosts.h"
#include "core/importing/readable_body_text.h"
#include "core/net/curl_http_client.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "core/wechat/wechat_file_manager.h"
#include "import/images/article_image_localizer.h"
#include "import/wechat/wechat_article_capture.h"
#include "import/wechat/wechat_article_html_fetchers.h"
#include "import/wechat/wechat_article_import_pipeline.h"
#include "import/wechat/wechat_message_content.h"

namespace ls {
namespace {

using Report = WeChatDamagedArticleRebuildReport;
using Failure = WeChatDamagedArticleRebuildFailure;
namespace Progress = WeChatDamagedArticleRebuildProgress;

// Must stay the same text as the mask in stored links, or masked links would pass as signed ones
// and be fetched.
constexpr std::string_view kRedactedValue = "_redacted";

// One masked query value is enough. The whole value must equal the mask, and a link without query
// items counts as not redacted.
bool isRedacted(const Url& url) {
  for (const auto& item : url.queryItems().value_or(std::vector<UrlQueryItem>{}))
    if (item.value == kRedactedValue) return true;
  return false;
}

// Tries the link as a plain article address first, then lets the clipboard scanner look for one in
// the same text and takes its first find. Nothing means that neither recognised an article.
std::optional<WeChatArticleCandidate> candidateFor(const std::string& storedUrl) {
  if (auto candidate = WeChatArticleCacheScanner::articleCandidate(storedUrl, "", std::nullopt, 0)) return candidate;
  auto candidates = WeChatArticleCacheScanner::clipboardArticleCandidates({storedUrl});
  if (candidates.empty()) return std::nullopt;
  return candidates.front();
}

std::string attemptLink(const std::string& sourceUrl) {
  if (auto redacted = WeChatArticleCacheScanner::redactedArticleURL(sourceUrl)) return redacted->string();
  return sourceUrl;
}

ImportAttempt rebuildAttempt(const std::string& sourceUrl, ImportAttemptResult result, std::vector<ImportWarning> warnings,
                             std::int64_t contentLength, std::string failureReason, Timestamp now) {
  // The domain and the source kind are derived from the same link that the row shows, so the three
  // agree.
  const std::string link = attemptLink(sourceUrl);
  return ImportAttempt(0, ImportDomain::normalize(link), link, resolveImportRoute(link).sourceKind,
                       CapturePath::fallbackUrlFetch, result, ImportEntryPoint::unknown,
                       ImportSanitizationMode::notApplicable, ImportImageCounts{}, 0, 0, std::nullopt,
                       std::move(warnings), true, contentLength, std::nullopt,
                       std::string(WeChatDamagedArticleRebuilder::extractorName), std::move(failureReason), false, now);
}

using ListedArticles = std::vector<std::pair<std::int64_t, std::string>>;

// The damaged WeChat articles among the listed ones, read whole one at a time: the library's
// texts together are far more than memory should hold.
std::vector<Article> damagedWeChatArticles(const ArticleStore& store, const ListedArticles& listed,
                                           std::stop_token stop = {}) {
  std::vector<Article> damaged;
  for (const auto& [id, sourceUrl] : listed) {
    // Each article costs a full read, so a stop is honoured between reads. The list returned is
    // then only the part found so far.
    if (stop.stop_requested()) break;
    if (!isWeChatUrl(sourceUrl)) continue;
    auto article = store.get(id);
    if (article && WeChatDamagedArticleRebuilder::isDamagedWeChatArticle(*article)) damaged.push_back(std::move(*article));
  }
  std::sort(damaged.begin(), damaged.end(), [](const Article& a, const Article& b) { return a.id < b.id; });
  return damaged;
}

// The remembered failures: article id to the update time it failed with and when.
struct FailureMemory {
  nlohmann::json entries = nlohmann::json::object();

  static FailureMemory read(const SettingsStore& settings) {
    FailureMemory memory;
    try {
      if (auto stored = settings.get(std::string(Progress::failedArticlesKey))) {
        // With exceptions turned off, broken JSON gives a discarded value, which is not an object.
        // The memory then stays empty, and articles that failed before are simply tried again.
        auto parsed = nlohmann::json::parse(*stored, nullptr, false);
        if (parsed.is_object()) memory.entries = std::move(parsed);
      }
    } catch (const std::exception&) {
    }
    return memory;
  }
  // True while the article should be passed over: it has the same update time as when it failed,
  // and the failure is less than 168 hours old. A failure from Monday 10:00 holds until just
  // before the next Monday 10:00; at exactly one week the article is tried again.
  bool stillStands(const Article& article, Timestamp now) const {
    const auto found = entries.find(std::to_string(article.id));
    if (found == entries.end() || !found->is_object()) return false;
    const auto updatedAt = found->value("updatedAt", std::string());
    const auto failedAt = parseTimestamp(found->value("failedAt", std::string()));
    // Both update times are compared as text, so remember() and this check must use the same
    // formatter.
    return updatedAt == lsIso(article.updatedAt) && failedAt &&
           now - *failedAt < WeChatDamagedArticleRebuilder::failureRetryInterval;
  }
  void remember(const Article& article, Timestamp now) {
    entries[std::to_string(article.id)] = {{"updatedAt", lsIso(article.updatedAt)}, {"failedAt", lsIso(now)}};
  }
  void forget(std::int64_t id) { entries.erase(std::to_string(id)); }
  // Articles that are no longer damaged or no longer there drop out.
  void keepOnly(const std::vector<Article>& damaged) {
    nlohmann::json kept = nlohmann::json::object();
    for (const Article& article : damaged) {
      const auto key = std::to_string(article.id);
      // The check comes first because operator[] on a missing key would insert a null entry for an
      // article that never failed.
      if (entries.contains(key)) kept[key] = entries[key];
    }
    entries = std::move(kept);
  }
  void write(const SettingsStore& settings) const {
    try {
      settings.set(std::string(Progress::failedArticlesKey), entries.dump());
    } catch (const std::exception&) {
    }
  }
};

}  // namespace

std::string_view toRaw(WeChatDamagedArticleRebuildMode mode) {
  return mode == WeChatDamagedArticleRebuildMode::dryRun ? "dry_run" : "apply";
}

std::string WeChatDamagedArticleRebuildReport::toJson() const {
  nlohmann::json failureList = nlohmann::json::array();
  for (const auto& failure : failures)
    failureList.push_back({{"articleId", failure.articleId}, {"sourceUrl", failure.sourceUrl}, {"reason", failure.reason}});
  const nlohmann::json object = {
      {"mode", toRaw(mode)},
      {"reason", reason},
      {"generatedAt", generatedAt},
      {"totalArticles", totalArticles},
      {"damagedArticles", damagedArticles},
      {"repairedArticles", repairedArticles},
      {"changedArticleIds", changedArticleIds},
      {"failures", std::move(failureList)},
      {"deferredArticleIds", deferredArticleIds},
  };
  // Failure reasons can carry text from exceptions. Invalid UTF-8 in them becomes the replacement
  // character; the default handler would throw.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The returned factory and its resolvers keep a reference to `fileManager`, which must outlive
// them. The profile root is copied and asked for at the first lookup, not when the factory is
// made.
WeChatSignedLinkResolverFactory weChatCacheSignedLinkResolvers(std::function<std::filesystem::path()> profileRoot,
                                                               const WeChatFileManager& fileManager,
                                                               double windowSeconds) {
  return [profileRoot = std::move(profileRoot), &fileManager, windowSeconds]() -> WeChatSignedLinkResolver {
    // The run's signed links by article, read at its first lookup.
    auto index = std::make_shared<std::optional<std::map<std::string, WeChatArticleCandidate>>>();
    return [profileRoot, &fileManager, windowSeconds,
            index](const WeChatArticleCandidate& redacted) -> std::optional<WeChatArticleCandidate> {
      if (!*index) {
        // The index is set before the cache is read, so without a profile root it stays empty and
        // later lookups end at the map without trying again.
        auto& byArticle = index->emplace();
        if (!profileRoot) return std::nullopt;
        // The window is in fractional seconds, which do not convert implicitly to the clock's own
        // ticks. The default of 30 * 86400 is 2,592,000 seconds, or 30 days back from now.
        const auto since = SystemClock::shared()->now() - std::chrono::duration_cast<Timestamp::duration>(
                                                              std::chrono::duration<double>(windowSeconds));
        const WeChatArticleCapture capture(profileRoot(), fileManager);
        for (auto& candidate : capture.recentArticleCandidates(10'000, since)) {
          // A masked link in the cache is no help, and indexing it could keep the signed link of
          // the same article out, since the first entry for a key wins.
          if (isRedacted(candidate.signedURL)) continue;
          // Moving in the same call as reading the link is fine: the key is computed before
          // try_emplace takes anything from the candidate, and a duplicate key leaves the
          // candidate untouched.
          byArticle.try_emplace(wechat_message::articleDedupKey(candidate.signedURL.string()), std::move(candidate));
        }
      }
      const auto& byArticle = **index;
      const auto found = byArticle.find(wechat_message::articleDedupKey(redacted.signedURL.string()));
      if (found == byArticle.end()) return std::nullopt;
      return found->second;
    };
  };
}

// The pipeline must not be null, as rebuild() uses it unchecked. A null clock falls back to the
// system clock, and an empty resolver factory means that articles with masked links fail without a
// request.
WeChatDamagedArticleRebuilder::WeChatDamagedArticleRebuilder(DezavIdazirod database,
                                                             std::shared_ptr<WeChatArticleImportDrafting> pipeline,
                                                             WeChatSignedLinkResolverFactory signedLinkResolvers,
                                                             std::shared_ptr<const Clock> clock)
    : database_(std::move(database)),
      pipeline_(std::move(pipeline)),
      signedLinkResolvers_(std::move(signedLinkResolvers)),
      clock_(clock ? std::move(clock) : SystemClock::shared()) {}

// Looks for leftovers of placeholders or the video shell first, and counts characters only when
// there are none. An article without HTML is not reported, whatever its title.
bool WeChatDamagedArticleRebuilder::isDamagedWeChatArticle(const Article& article) {
  if (!isWeChatUrl(article.sourceUrl)) return false;
  const std::string html = text::trimWhitespace(article.contentHtml);
  if (html.empty()) return false;
  if (htmlContainsWeChatLazyPlaceholderResidue(html) || htmlContainsWeChatVideoShellResidue(html)) return true;
  const std::int64_t bodyCount = compactCharacterCount(htmlArticleBodyTextForQualityGate(html));
  const std::int64_t plainCount = compactCharacterCount(htmlPlainText(html));
  const std::int64_t titleCount = compactCharacterCount(article.title);
  // The first test finds pages where the body was missed: 150 characters of body beside 800 of
  // plain text is damaged, but beside exactly 500 it is not. The second finds swallowed bodies: a
  // title of 59 characters passes, one of 60 does not.
  return (bodyCount < 200 && plainCount > 500) || titleCount > 59;
}

// Uses the same listing and damage test as rebuild() but not the failure memory, so articles that
// a run would defer are included. The changed ids are those a run would try, and the repaired
// count stays 0.
WeChatDamagedArticleRebuildReport WeChatDamagedArticleRebuilder::preview(const std::string& reason) const {
  const ArticleStore articles(database_);
  const auto listed = article_light_reads::sourceUrls(*database_.dbWriter());
  const auto damaged = damagedWeChatArticles(articles, listed);
  Report report;
  report.mode = WeChatDamagedArticleRebuildMode::dryRun;
  report.reason = reason;
  report.generatedAt = lsIso(clock_->now());
  report.totalArticles = static_cast<std::int64_t>(listed.size());
  report.damagedArticles = static_cast<std::int64_t>(damaged.size());
  for (const Article& article : damaged) report.changedArticleIds.push_back(article.id);
  return report;
}

void WeChatDamagedArticleRebuilder::recordAttempt(const ImportAttempt& attempt) const {
  try {
    ImportAttemptStore(database_).record(attempt);
  } catch (const std::exception&) {
    // A lost diagnostic does not stop the run.
  }
}

void WeChatDamagedArticleRebuilder::recordImageLocalizationDiagnostics(
    const ArticleImageLocalizationReport& report) const {
  for (const auto& group : report.failures) {
    // The group knows only the host of the images, so a bare link to that host stands in for an
    // address. Without a host the link is empty.
    const std::string link = group.domain.empty() ? std::string() : "https://" + group.domain;
    const Timestamp now = clock_->now();
    ImportDiagnosticInput input(link, resolveImportRoute(link), CapturePath::fallbackUrlFetch,
                                ImportAttemptResult::failed, ImportEntryPoint::unknown,
                                ImportSanitizationMode::notApplicable,
                                ImportImageCounts{std::max<std::int64_t>(0, group.occurrenceCount), 0, 0}, 0, 0,
                                {ImportWarning::missingImages}, false, 0, group.diagnosticReason, false, now);
    ImportAttempt attempt = makeImportDiagnosticEvent(input);
    // The route was resolved from the image host, which says nothing about the article, so the
    // source kind is set by hand once the event is built.
    attempt.sourceKind = ImportSourceKind::wechat;
    attempt.failureCode = group.failureCode;
    recordAttempt(attempt);
  }
}

WeChatDamagedArticleRebuildReport WeChatDamagedArticleRebuilder::rebuild(const std::string& reason,
                                                                         std::stop_token stop) {
  const ArticleStore articles(database_, clock_);
  const SettingsStore settings(database_);
  Report report;
  report.mode = WeChatDamagedArticleRebuildMode::apply;
  report.reason = reason;

  ListedArticles listed;
  std::vector<Article> damaged;
  try {
    listed = article_light_reads::sourceUrls(*database_.dbWriter());
    damaged = damagedWeChatArticles(articles, listed, stop);
  } catch (const std::exception& error) {
    // Without a list there is nothing to work on. The run ends with one failure under article id
    // 0, the counts at 0, and both the failure memory and the completed version as they were.
    report.generatedAt = lsIso(clock_->now());
    report.failures.push_back(Failure{0, "", error.what()});
    return report;
  }
  FailureMemory memory = FailureMemory::read(settings);
  memory.keepOnly(damaged);
  // Made once for the whole run, so that its articles share one reading of the client's cache.
  const WeChatSignedLinkResolver signedLinkResolver = signedLinkResolvers_ ? signedLinkResolvers_() : nullptr;

  for (const Article& article : damaged) {
    if (stop.stop_requested()) break;
    // Checked before any link work, so a deferred article causes no request, no attempt row and no
    // failure in the report.
    if (memory.stillStands(article, clock_->now())) {
      report.deferredArticleIds.push_back(article.id);
      continue;
    }
    // The common end of a failed article. `failed` is the version of the article whose update time
    // is remembered, which differs from `article` once the store has accepted new content.
    const auto fail = [&](std::string failureReason, std::vector<ImportWarning> warnings, std::int64_t length,
                          const Article& failed) {
      // Takes a copy of the reason, so it has to come before the line that moves the reason into
      // the report.
      recordAttempt(rebuildAttempt(article.sourceUrl, ImportAttemptResult::failed, std::move(warnings), length,
                                   failureReason, clock_->now()));
      report.failures.push_back(Failure{article.id, article.sourceUrl, std::move(failureReason)});
      memory.remember(failed, clock_->now());
    };

    auto candidate = candidateFor(article.sourceUrl);
    if (!candidate) {
      fail("invalid_wechat_article_url", {}, 0, article);
      continue;
    }
    // A masked link would only fetch an error page: the signed link of the same article, or no
    // request at all.
    if (isRedacted(candidate->signedURL)) {
      auto signedCandidate = signedLinkResolver ? signedLinkResolver(*candidate) : std::nullopt;
      // The resolver is supplied from outside, so its answer is checked for the mask as well
      // before it may be fetched.
      if (!signedCandidate || isRedacted(signedCandidate->signedURL)) {
        fail("signed_wechat_article_url_unavailable", {}, 0, article);
        continue;
      }
      candidate = std::move(signedCandidate);
    }

    const WeChatArticleImportOutcome outcome = pipeline_->importDraft(*candidate);
    if (const auto* failure = outcome.failure()) {
      fail(failure->errorDescription, {}, 0, article);
      continue;
    }
    const WeChatArticleImportDraft& draft = *outcome.draft();
    // The stored counts are measured on the readable text of the new HTML, not on the plain
    // content.
    const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(draft.contentHtml);
    const ArticleStore::ImportUpdate update{draft.title,
                                            draft.sourceUrl,
                                            draft.content,
                                            draft.contentHtml,
                                            length.characterCount,
                                            length.wordCount,
                                            draft.qualityStatus,
                                            draft.importWarnings};
    ArticleStore::ImportUpdateOutcome stored;
    try {
      stored = articles.updateImportWithOutcome(article.id, update);
    } catch (const std::exception& error) {
      fail(error.what(), {}, 0, article);
      continue;
    }
    if (!stored.replacementAccepted) {
      // The old content stays, so the attempt carries the warnings and length of the stored
      // article, not those of the refused draft.
      fail(stored.rejection ? stored.rejection->diagnosticReason() : "content_upgrade_rejected",
           article.importWarnings, article.contentLength, article);
      continue;
    }
    try {
      database_.recomputeStoredImportQualityForArticle(article.id, recomputationReason);
    } catch (const std::exception& error) {
      // The new content is already stored here, so the updated article is remembered. With the old
      // update time the entry would not match in the next run, and the article would be fetched
      // again at once.
      fail(error.what(), {}, 0, stored.article);
      continue;
    }
    // Reached only when both the update and the recomputation went through; the repaired count is
    // the size of this list.
    report.changedArticleIds.push_back(article.id);
    memory.forget(article.id);
    const Article& returned = stored.article;
    // Describes the article as the update returned it. A quality other than ok is recorded as
    // needing review, though the article still counts as repaired.
    recordAttempt(rebuildAttempt(returned.sourceUrl,
                                 returned.qualityStatus == ImportQualityStatus::ok ? ImportAttemptResult::ok
                                                                                   : ImportAttemptResult::needsReview,
                                 returned.importWarnings, static_cast<std::int64_t>(text::graphemeCount(returned.content)),
                                 "", clock_->now()));
    // Images that could not be localized get attempt rows of their own and do not turn the repair
    // into a failure.
    recordImageLocalizationDiagnostics(draft.imageLocalization);
  }

  // Also reached after a stop, so failures met before it are kept.
  memory.write(settings);
  // The version is marked as completed only when this run added no failure and was not stopped,
  // since a stopped run may have left articles unread or untried.
  if (report.failures.empty() && !stop.stop_requested()) {
    try {
      settings.set(std::string(Progress::completedVersionKey), std::string(Progress::currentVersion));
    } catch (const std::exception&) {
    }
  }
  report.generatedAt = lsIso(clock_->now());
  report.totalArticles = static_cast<std::int64_t>(listed.size());
  report.damagedArticles = static_cast<std::int64_t>(damaged.size());
  report.repairedArticles = static_cast<std::int64_t>(report.changedArticleIds.size());
  return report;
}

std::shared_ptr<WeChatArticleImportDrafting> makeWeChatRebuildPipeline(std::shared_ptr<ArticleExtracting> extractor,
                                                                       AppLocalDataWriteBarrier& writeBarrier) {
  // Built first because the cache fetcher wraps it and turns to it for pages it cannot serve
  // itself.
  auto network = std::make_shared<URLSessionWeChatArticleHTMLFetcher>(std::make_shared<CurlHttpClient>(), 12);
  auto fetcher = std::make_shared<CacheFirstWeChatArticleHTMLFetcher>(network, WeChatFileManager::standard());
  return std::make_shared<WeChatArticleImportPipeline>(fetcher, std::move(extractor),
                                                       std::make_shared<SharedArticleImageLocalizer>(writeBarrier));
}

}  // namespace ls
