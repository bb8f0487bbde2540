/*
 * Finds the http and https images in an article's HTML, settles them against the image cache and
 * the network, and points the `src` of the stored ones at their local copies. The public overloads
 * of the caching localizer converge on localizeWithin, which makes one job per distinct address
 * and hands the jobs to Localization::run. There the calling thread first sorts out bad addresses
 * and cache hits, then a pool of workers sharing one queue downloads the rest. Workers write their
 * results into the jobs, which are read again once the threads have been joined.
 */
#include "import/images/article_image_localizer.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/cleaning/article_image_address.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/serializer.h"
#include "core/importing/import_domain.h"
#include "core/log/log.h"
#include "core/net/curl_http_client.h"
#include "core/net/http_client.h"
#include "core/net/network_reach.h"
#include "core/net/url.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/text/text.h"
#include "import/images/article_image_cache.h"
#include "import/images/article_image_format.h"

namespace ls {
namespace {

const Logger& log() {
  static const Logger instance = logger("article-image-cache");
  return instance;
}

// Why one image stayed remote.
struct DownloadFailure {
  ImportFailureCode code = ImportFailureCode::unknown;
  std::string cause;  // the reason after "image_localization_"
};

// One distinct image address of the article and what became of it.
struct ImageJob {
  std::string url;   // the trimmed source, as the cache names it
  std::string host;  // lower-cased, for the per-host limit
  std::string name;  // the cache file name
  // After Localization::run exactly one of `stored` and `failure` is set; addFailure relies on
  // that when it dereferences `failure`.
  bool stored = false;
  std::optional<DownloadFailure> failure;
};

bool isRemoteSource(std::string_view trimmedSource) {
  const std::string lower = text::asciiLower(trimmedSource.substr(0, 8));
  return lower.starts_with("https://") || lower.starts_with("http://");
}

DownloadFailure localNetworkFailure() { return {ImportFailureCode::parseFailed, "local_network"}; }

DownloadFailure failureOf(const HttpError& error) {
  switch (error.kind()) {
    // Gives the same result as the check in prepare, so a host refused during the exchange and one
    // refused beforehand fall into the same failure group.
    case HttpErrorKind::RefusedAddress: return localNetworkFailure();
    case HttpErrorKind::Timeout: return {ImportFailureCode::timeout, "timeout"};
    case HttpErrorKind::TooLarge: return {ImportFailureCode::parseFailed, "too_large"};
    case HttpErrorKind::InvalidUrl:
    case HttpErrorKind::UnsupportedScheme: return {ImportFailureCode::parseFailed, "invalid_url"};
    case HttpErrorKind::Cancelled: return {ImportFailureCode::unknown, "cancelled"};
    case HttpErrorKind::InvalidRequest:
    case HttpErrorKind::TooManyRedirects:
    case HttpErrorKind::Connection:
    case HttpErrorKind::Tls:
    case HttpErrorKind::Other: break;
  }
  // The kinds that share the network code stay apart through the suffix, which carries the kind's
  // own name.
  return {ImportFailureCode::network, "network_" + std::string(toString(error.kind()))};
}

// Separates a refusal for lack of access from other bad answers: 403 gives sourceUnauthorized with
// "http_status_403", 404 gives network with "http_status_404".
DownloadFailure statusFailure(int status) {
  const ImportFailureCode code =
      status == 401 || status == 403 ? ImportFailureCode::sourceUnauthorized : ImportFailureCode::network;
  return {code, "http_status_" + std::to_string(status)};
}

// One run over the jobs of one article. It keeps references to the barrier, cache, limits and
// session, so these must outlive it; localizeWithin uses it as a temporary that lasts until run
// returns.
class Localization {
 public:
  Localization(AppLocalDataWriteBarrier& barrier, ArticleImageCache& cache, const ArticleImageDownloadLimits& limits,
               HttpClient& session, NetworkReach reach, std::stop_token stop)
      : barrier_(barrier),
        cache_(cache),
        limits_(limits),
        session_(session),
        reach_(reach),
        stop_(std::move(stop)) {}

  // Settles every job: reused from the cache, downloaded and stored, or failed.
  void run(std::vector<ImageJob>& jobs) {
    // Points into `jobs`, so that vector must not grow or shrink until the workers are done.
    std::vector<ImageJob*> pending;
    for (ImageJob& job : jobs) {
      // Runs on the calling thread before a worker exists, so it needs no lock. An exception other
      // than the barrier's WriteError leaves run and is handled in localizeWithin.
      if (prepare(job)) pending.push_back(&job);
    }
    if (pending.empty()) return;
    pending_ = std::move(pending);
    // std::clamp needs an upper bound no lower than 1, which the return on an empty list ensures.
    // A limit of 8 with 3 pending images gives 3 workers, and a limit of 0 still gives one.
    const std::size_t workers = std::clamp<std::size_t>(limits_.maxConcurrentDownloads, 1, pending_.size());
    if (workers == 1) {
      work();
      return;
    }
    // The calling thread is a worker itself, so 8 workers mean 7 new threads. The jthreads join
    // when this vector is destroyed, so run does not return while a download is still writing to
    // its job.
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back([this] { work(); });
    work();
  }

 private:
  // Validates the address and reuses a stored copy; true when the image must be downloaded.
  bool prepare(ImageJob& job) {
    const auto url = Url::parseEncodingInvalidCharacters(job.url);
    const auto scheme = url ? url->lowercasedScheme() : std::nullopt;
    if (!url || !url->hasNonEmptyHost() || (scheme != "http" && scheme != "https")) {
      job.failure = DownloadFailure{ImportFailureCode::parseFailed, "invalid_url"};
      return false;
    }
    // Comes before the cache lookup, so a copy stored for an article from the local network is not
    // reused for one that may not reach that host. This covers the address as written;
    // sendWithinReach applies the reach to the exchange itself.
    if (!mayReach(reach_, *url)) {
      job.failure = localNetworkFailure();
      return false;
    }
    job.host = url->lowercasedHost().value_or("");
    // Derived from the trimmed source text, not from the parsed URL, so two spellings of one
    // address are two cache files.
    job.name = ArticleImageCache::cacheName(job.url);
    try {
      // Taken under a permit because reusing a file also refreshes it, which is a write.
      if (barrier_.withWritePermit([&] { return cache_.reuse(job.name); })) {
        job.stored = true;
        return false;
      }
    } catch (const AppLocalDataWriteBarrier::WriteError&) {
      // Returning false keeps the image out of the queue: with the barrier sealed, a download
      // could not be stored either.
      job.failure = DownloadFailure{ImportFailureCode::unknown, "storage_sealed"};
      return false;
    }
    return true;
  }

  // A worker: takes the next image whose host is below its limit, until none is left.
  void work() {
    for (;;) {
      ImageJob* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        for (;;) {
          // Every image has been taken, though other workers may still be downloading theirs; this
          // one has nothing left to do.
          if (next_ >= pending_.size()) return;
          // Looks past images whose host is full. With limits of 8 and 6, ten images of host A
          // followed by one of host B: six workers take A's first six, the seventh skips to B's
          // image, and the eighth waits until a slot of A is free.
          auto it = std::find_if(pending_.begin() + static_cast<std::ptrdiff_t>(next_), pending_.end(),
                                 [&](ImageJob* candidate) {
                                   // Images can be taken out of order, so null entries also occur
                                   // after `next_`. Indexing the map adds a count of 0 for a host
                                   // not seen before, which is why even this lookup needs the
                                   // lock.
                                   return candidate != nullptr &&
                                          activePerHost_[candidate->host] < limits_.maxConcurrentDownloadsPerHost;
                                 });
          if (it != pending_.end()) {
            job = *it;
            *it = nullptr;
            // Counted under the same lock as the choice, so two workers cannot both take a host's
            // last free slot.
            ++activePerHost_[job->host];
            while (next_ < pending_.size() && pending_[next_] == nullptr) ++next_;
            break;
          }
          // Reached when the hosts of all remaining images are at their limit. The wait releases
          // the mutex, and the loop looks again after waking, because another worker may have
          // taken the freed slot first.
          hostFreed_.wait(lock);
        }
      }
      // Runs without the lock, so downloads overlap. The job needs none either: its queue entry is
      // null by now, so no other worker can get it.
      download(*job);
      {
        std::lock_guard lock(mutex_);
        --activePerHost_[job->host];
      }
      // Wakes all waiters, not one: when the queue has run out, each of them must wake to see that
      // and return, or joining the threads would hang.
      hostFreed_.notify_all();
    }
  }

  // Settles one job by passing the response through status, emptiness and format checks before it
  // reaches the cache; the first check that fails names the cause.
  void download(ImageJob& job) {
    // After a stop request the workers still go through the queue, but the remaining images are
    // marked here without a request being sent.
    if (stop_.stop_requested()) {
      job.failure = DownloadFailure{ImportFailureCode::unknown, "cancelled"};
      return;
    }
    HttpResponse response;
    try {
      response = sendWithinReach(session_, articleImageRequest(job.url, limits_), reach_, stop_);
    } catch (const HttpError& error) {
      job.failure = failureOf(error);
      return;
    } catch (const std::exception&) {
      job.failure = DownloadFailure{ImportFailureCode::network, "network_other"};
      return;
    }
    if (!response.isSuccess()) {
      job.failure = statusFailure(response.statusCode);
      return;
    }
    if (response.body.empty()) {
      job.failure = DownloadFailure{ImportFailureCode::emptyContent, "empty_content"};
      return;
    }
    // Judged by the body's bytes, so an error page sent with a success status does not enter the
    // cache.
    if (!sniffArticleImageFormat(response.body)) {
      job.failure = DownloadFailure{ImportFailureCode::parseFailed, "not_an_image"};
      return;
    }
    try {
      // The permit is taken after the exchange, so a slow server does not hold it. If the barrier
      // was sealed in the meantime, the downloaded bytes are dropped.
      barrier_.withWritePermit([&] { cache_.store(job.name, response.body); });
      job.stored = true;
    } catch (const AppLocalDataWriteBarrier::WriteError&) {
      job.failure = DownloadFailure{ImportFailureCode::unknown, "storage_sealed"};
    } catch (const std::exception& error) {
      log().error(std::string("cannot store image: ") + error.what());
      job.failure = DownloadFailure{ImportFailureCode::unknown, "storage_failed"};
    }
  }

  AppLocalDataWriteBarrier& barrier_;
  ArticleImageCache& cache_;
  const ArticleImageDownloadLimits& limits_;
  HttpClient& session_;
  const NetworkReach reach_;
  std::stop_token stop_;

  // Guards `pending_`, `next_` and `activePerHost_` once workers are running.
  std::mutex mutex_;
  std::condition_variable hostFreed_;
  std::vector<ImageJob*> pending_;  // taken entries become null
  std::size_t next_ = 0;           // every entry before it is taken
  std::unordered_map<std::string, std::size_t> activePerHost_;
};

// Called once per img element, not per job. Three elements that failed with status 404 on one
// domain give one entry with a count of 3; a 404 and a 500 give two entries, as their reasons
// differ.
void addFailure(std::vector<ArticleImageLocalizationFailure>& failures, const ImageJob& job) {
  ArticleImageLocalizationFailure failure;
  failure.domain = ImportDomain::normalize(job.url);
  failure.failureCode = job.failure->code;
  failure.diagnosticReason = "image_localization_" + job.failure->cause;
  for (ArticleImageLocalizationFailure& group : failures) {
    if (group.domain == failure.domain && group.failureCode == failure.failureCode &&
        group.diagnosticReason == failure.diagnosticReason) {
      ++group.occurrenceCount;
      return;
    }
  }
  failure.occurrenceCount = 1;
  failures.push_back(std::move(failure));
}

}  // namespace

HttpRequest articleImageRequest(const std::string& url, const ArticleImageDownloadLimits& limits) {
  HttpRequest request;
  request.url = url;
  request.headers.add("Accept", "image/avif,image/webp,image/apng,image/*,*/*;q=0.8");
  request.connectTimeout = limits.connectTimeout;
  request.timeout = limits.timeout;
  // Equal to the limit for the whole exchange, so a pause in the transfer does not end it any
  // sooner than that limit does.
  request.idleTimeout = limits.timeout;
  request.maxRedirects = limits.maxRedirects;
  request.maxResponseBytes = limits.maxImageBytes;
  return request;
}

HttpClient& sharedArticleImageSession() {
  // One for the process's whole run, never destroyed, so that no exit-time teardown of curl's
  // state races a download. An article's images mostly come from one or two hosts, so
  // connections are kept for the next image.
  static CurlHttpClient* const client = new CurlHttpClient("Mozilla/5.0 (X11; Linux x86_64) Tindrel", true);
  return *client;
}

ArticleImageLocalizationReport ArticleImageLocalizing::localizeImages(std::string_view html,
                                                                      std::string_view articleUrl,
                                                                      std::stop_token stop) const {
  return localizeImages(html, articleUrl, defaultSession(), std::move(stop));
}

HttpClient& ArticleImageLocalizing::defaultSession() const { return sharedArticleImageSession(); }

// Fallback for localizers that work on the text alone: the container is left untouched, and the
// result is in the report's HTML.
ArticleImageLocalizationReport ArticleImageLocalizing::localizeImagesIn(std::string_view html, html::Element&,
                                                                        std::string_view articleUrl,
                                                                        HttpClient& session,
                                                                        std::stop_token stop) const {
  return localizeImages(html, articleUrl, session, std::move(stop));
}

ArticleImageLocalizationReport ArticleImageLocalizing::localizeImagesIn(std::string_view html,
                                                                        html::Element& container,
                                                                        std::string_view articleUrl,
                                                                        std::stop_token stop) const {
  return localizeImagesIn(html, container, articleUrl, defaultSession(), std::move(stop));
}

ArticleImageLocalizationReport PassthroughArticleImageLocalizer::localizeImages(std::string_view html, std::string_view,
                                                                                HttpClient&, std::stop_token) const {
  ArticleImageLocalizationReport report;
  report.html = std::string(html);
  return report;
}

SharedArticleImageLocalizer::SharedArticleImageLocalizer(AppLocalDataWriteBarrier& writeBarrier)
    : SharedArticleImageLocalizer(writeBarrier, ArticleImageCache::shared()) {}

SharedArticleImageLocalizer::SharedArticleImageLocalizer(AppLocalDataWriteBarrier& writeBarrier,
                                                         ArticleImageCache& cache, ArticleImageDownloadLimits limits)
    : writeBarrier_(writeBarrier), cache_(cache), limits_(limits) {}

SharedArticleImageLocalizer::SharedArticleImageLocalizer(AppLocalDataWriteBarrier& writeBarrier,
                                                         ArticleImageCache& cache, ArticleImageDownloadLimits limits,
                                                         std::shared_ptr<HttpClient> session)
    : writeBarrier_(writeBarrier), cache_(cache), limits_(limits), session_(std::move(session)) {}

// Reached through the overloads without a client, so a session given to the constructor replaces
// the process-wide one there and nowhere else.
HttpClient& SharedArticleImageLocalizer::defaultSession() const {
  return session_ ? *session_ : sharedArticleImageSession();
}

ArticleImageLocalizationReport SharedArticleImageLocalizer::localizeImages(std::string_view html,
                                                                           std::string_view articleUrl,
                                                                           HttpClient& session,
                                                                           std::stop_token stop) const {
  // Declared outside the lambda because the element it returns belongs to this document, which
  // must live until localizeWithin has serialized it.
  std::unique_ptr<html::Document> document;
  return localizeWithin(
      html,
      [&]() -> html::Element* {
        // Parsing is put off until localizeWithin asks for it, so blank HTML is not parsed and an
        // exception from the parser is caught there.
        document = html::Document::parseBodyFragment(html);
        return document ? document->body() : nullptr;
      },
      articleUrl, session, std::move(stop));
}

ArticleImageLocalizationReport SharedArticleImageLocalizer::localizeImagesIn(std::string_view html,
                                                                             html::Element& container,
                                                                             std::string_view articleUrl,
                                                                             HttpClient& session,
                                                                             std::stop_token stop) const {
  return localizeWithin(html, [&] { return &container; }, articleUrl, session, std::move(stop));
}

ArticleImageLocalizationReport SharedArticleImageLocalizer::localizeWithin(
    std::string_view html, const std::function<html::Element*()>& container, std::string_view articleUrl,
    HttpClient& session, std::stop_token stop) const {
  ArticleImageLocalizationReport report;
  // The result of every early return: the HTML exactly as it came in.
  report.html = std::string(html);
  try {
    if (text::trimWhitespace(html).empty()) return report;
    html::Element* root = container();
    if (root == nullptr) return report;

    // Ties an img element to its job by index, since `jobs` may reallocate while it is being
    // filled.
    struct Occurrence {
      html::Element* image;
      std::size_t job;
    };
    std::vector<Occurrence> occurrences;
    std::vector<ImageJob> jobs;
    std::map<std::string, std::size_t, std::less<>> jobByUrl;
    for (html::Element* image : root->select("img")) {
      std::string source = text::trimWhitespace(image->attr("src"));
      if (!isRemoteSource(source)) continue;
      // The index is the position the job will get if the address is new. Sources a, b, a give two
      // jobs and the occurrences 0, 1, 0. The key is copied from `source`, so moving `source` into
      // the job afterwards is fine.
      auto [it, added] = jobByUrl.try_emplace(source, jobs.size());
      if (added) jobs.push_back(ImageJob{std::move(source), {}, {}, false, std::nullopt});
      occurrences.push_back({image, it->second});
    }
    // Counts elements, not distinct addresses, as `localizedCount` does, so the difference between
    // them is the number of images left remote.
    report.remoteCount = static_cast<std::int64_t>(occurrences.size());
    if (jobs.empty()) return report;

    Localization(writeBarrier_, cache_, limits_, session, networkReachOf(articleUrl), std::move(stop)).run(jobs);

    for (const Occurrence& occurrence : occurrences) {
      const ImageJob& job = jobs[occurrence.job];
      if (job.stored) {
        occurrence.image->setAttr("src", localArticleImageAddress(job.name));
        ++report.localizedCount;
      } else {
        addFailure(report.failures, job);
      }
    }
    // Serializing can change the markup's spelling even where no image did, so without a localized
    // image the input text is kept.
    if (report.localizedCount > 0) {
      std::string rewritten;
      rewritten.reserve(html.size());
      html::appendInnerHtml(*root, rewritten);
      report.html = std::move(rewritten);
    }
  } catch (const std::exception& error) {
    // Nothing above should throw but allocation; the article keeps its remote images.
    log().error(std::string("image localization failed: ") + error.what());
    report.html = std::string(html);
    report.localizedCount = 0;
    // Replaces the groups gathered so far with a single entry for all remote images, so none is
    // counted twice. Its count is 0 when the error came before they were counted.
    report.failures = {ArticleImageLocalizationFailure{
        "", report.remoteCount, ImportFailureCode::unknown, "image_localization_internal_error"}};
  }
  return report;
}

}  // namespace ls
