/*
 * Answers the web engine's requests for reader pages, their scripts and article images, and blocks
 * what a page may not load. An http image is redirected by the interceptor to an address that
 * carries the page's name and the encoded image address; the handler decodes it and fetches the
 * image on the network pool, within the reach recorded for that page. setPageSource must therefore
 * run before a page's remote images can load. One mutex guards the pages held in memory and the
 * recorded reaches.
 */
#include "app/reader/reader_url_scheme_handler.h"

#include <algorithm>
#include <optional>

#include <QBuffer>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/reader/reader_page_scripts.h"
#include "app/reader/reader_web_document_storage.h"
#include "app/services/network_pool.h"
#include "core/cleaning/article_image_address.h"
#include "core/fs/files.h"
#include "import/images/article_image_format.h"
#include "import/images/article_image_localizer.h"

namespace ls {
namespace {

// Pages are small; images are capped well above what the image cache keeps.
constexpr std::uintmax_t kMaxServedBytes = 64ull * 1024 * 1024;

// Host that tells an image to be fetched from one in the local image folder, both under the same
// scheme.
constexpr const char* kRemoteImageHost = "remote";

// The page's file name: the last segment of its address.
QString pageName(const QUrl& page) { return page.path().section(QLatin1Char('/'), -1); }

// The bytes of a remote image, fetched as the image localiser fetches one; nothing when the
// address is out of reach or gives no image.
std::optional<std::string> fetchRemoteImage(const std::string& url, NetworkReach reach, std::stop_token stop) {
  try {
    HttpResponse response = sendWithinReach(sharedArticleImageSession(), articleImageRequest(url), reach, stop);
    // A successful answer may still be something else, such as an error page, so the bytes
    // themselves must look like an image.
    if (!response.isSuccess() || !sniffArticleImageFormat(response.body)) return std::nullopt;
    return std::move(response.body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The engine reads the buffer after reply() returns, so it must live on; as a child of the job it
// is freed with it.
void replyWith(QWebEngineUrlRequestJob* job, const QByteArray& contentType, QByteArray body) {
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(contentType, buffer);
}

// The size is checked before reading, so an oversized file is not loaded. The checks report
// through an error code while the read may throw; both end as nothing.
std::optional<QByteArray> readCapped(const std::filesystem::path& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
  auto size = std::filesystem::file_size(path, error);
  if (error || size > kMaxServedBytes) return std::nullopt;
  try {
    auto bytes = fs::readFile(path);
    if (!bytes) return std::nullopt;
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void registerReaderUrlSchemes() {
  // An unknown scheme comes back with an empty name. The two schemes are registered together, so
  // finding the page scheme covers both and a repeated call does nothing. Qt wants schemes
  // registered before the application object is made.
  if (QWebEngineUrlScheme::schemeByName(kReaderPageScheme).name() == kReaderPageScheme) return;
  QWebEngineUrlScheme page(kReaderPageScheme);
  page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  page.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(page);
  QWebEngineUrlScheme image(QByteArray(kArticleImageScheme.data(), static_cast<qsizetype>(kArticleImageScheme.size())));
  image.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  image.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(image);
}

ReaderUrlSchemeHandler::ReaderUrlSchemeHandler(std::filesystem::path cachesRoot,
                                               std::filesystem::path imageCacheFolder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      pageFolder_(std::move(cachesRoot) / kReaderDocumentFolderName),
      imageFolder_(std::move(imageCacheFolder)) {}

// Each call makes a new name, so replacing the page under a key also changes its address.
// servePage tests names with isDocumentFileName, so the form made here has to pass that test.
QUrl ReaderUrlSchemeHandler::holdInMemory(const QString& key, QByteArray page) {
  std::string name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".html";
  std::lock_guard lock(mutex_);
  memoryPages_[key] = {name, std::move(page)};
  return pageUrl(name);
}

// Also forgets the reach, so remote images of that page are refused from then on.
void ReaderUrlSchemeHandler::dropMemoryPage(const QString& key) {
  std::lock_guard lock(mutex_);
  memoryPages_.erase(key);
  pageReach_.erase(key);
}

// Queued replies hold their own copy of the shared flag, so they can still read it once the
// handler is gone; the stop request ends fetches under way.
ReaderUrlSchemeHandler::~ReaderUrlSchemeHandler() {
  *alive_ = false;
  stop_.request_stop();
}

// One reach per key: a new page under the same key replaces the earlier one, whose remote images
// then stop resolving.
void ReaderUrlSchemeHandler::setPageSource(const QString& key, const QUrl& page, const std::string& sourceUrl) {
  std::lock_guard lock(mutex_);
  pageReach_[key] = PageReach{pageName(page), networkReachOf(sourceUrl)};
}

// Returns an empty address for a page that has no recorded reach, which makes the interceptor
// block the image.
QUrl ReaderUrlSchemeHandler::remoteImageAddress(const QUrl& page, const QUrl& image) const {
  const QString name = pageName(page);
  if (page.scheme() != QLatin1String(kReaderPageScheme) || name.isEmpty()) return {};
  {
    std::lock_guard lock(mutex_);
    const bool known = std::any_of(pageReach_.begin(), pageReach_.end(),
                                   [&](const auto& entry) { return entry.second.page == name; });
    if (!known) return {};
  }
  QUrl address;
  address.setScheme(QString::fromLatin1(kArticleImageScheme.data(), static_cast<qsizetype>(kArticleImageScheme.size())));
  address.setHost(QString::fromLatin1(kRemoteImageHost));
  // The URL alphabet has no slash, so the encoded address stays one path segment: "https:" becomes
  // aHR0cHM6.
  const QByteArray encoded =
      image.toEncoded().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  address.setPath("/" + name + "/" + QString::fromLatin1(encoded));
  return address;
}

void ReaderUrlSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (url.scheme() == kReaderPageScheme) {
    servePage(job);
  } else if (url.scheme().toStdString() == kArticleImageScheme) {
    serveImage(job);
  } else {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
  }
}

void ReaderUrlSchemeHandler::servePage(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const std::string path = url.path().toStdString();
  const std::string name = path.size() > 1 ? path.substr(1) : std::string();
  // Only the plain form of the address is answered; a port of -1 means that none was given.
  if (url.host() != kReaderPageHost || url.hasQuery() || !url.userInfo().isEmpty() || url.port() != -1) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (auto script = ReaderPageScripts::headScriptAt(path)) {
    replyWith(job, "text/javascript;charset=utf-8", QByteArray(script->data(), static_cast<qsizetype>(script->size())));
    return;
  }
  // Tested before the name is joined to the folder, so only names of the accepted form reach the
  // disk.
  if (!ReaderWebDocumentStorage::isDocumentFileName(name)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  {
    // Pages in memory come before files. The map is keyed by the caller's key, so finding a name
    // takes a walk through it.
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : memoryPages_) {
      if (entry.first == name) {
        replyWith(job, "text/html;charset=utf-8", entry.second);
        return;
      }
    }
  }
  auto bytes = readCapped(pageFolder_ / name);
  if (!bytes) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  replyWith(job, "text/html;charset=utf-8", std::move(*bytes));
}

void ReaderUrlSchemeHandler::serveImage(QWebEngineUrlRequestJob* job) {
  if (job->requestUrl().host() == QLatin1String(kRemoteImageHost)) {
    serveRemoteImage(job);
    return;
  }
  auto name = localArticleImageName(job->requestUrl().toString(QUrl::FullyEncoded).toStdString());
  if (!name) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto bytes = readCapped(imageFolder_ / *name);
  if (!bytes) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The type comes from the bytes, not from the file name, and an unrecognised format is refused.
  QByteArray type = readerImageContentType(*bytes);
  if (type.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  replyWith(job, type, std::move(*bytes));
}

void ReaderUrlSchemeHandler::serveRemoteImage(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  // "/A.html/aHR0" splits into an empty part, the page name and the encoded address, hence the
  // three parts expected below.
  const QStringList parts = url.path().split(QLatin1Char('/'));
  std::optional<NetworkReach> reach;
  if (parts.size() == 3 && parts[0].isEmpty() && url.port() == -1 && !url.hasQuery()) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : pageReach_) {
      if (entry.page == parts[1]) reach = entry.reach;
    }
  }
  // The third part is read only once a reach is set, which implies there are three parts. Without
  // the abort option, bad characters would be skipped and a different address decoded.
  const auto decoded = reach ? QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::Base64UrlEncoding |
                                                                                        QByteArray::AbortOnBase64DecodingErrors)
                             : QByteArray::FromBase64Result{};
  if (!reach || !decoded) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The fetch runs on the network pool and ends early when the page drops the request, the handler
  // goes or the app quits; its answer comes back here, to a job that may be gone by then.
  QPointer<QWebEngineUrlRequestJob> pending(job);
  // Gathers the three reasons to stop into the single token that the fetch watches. A stop
  // callback runs at once if its token has already been stopped, so a fetch that starts late ends
  // early too.
  auto dropped = std::make_shared<std::stop_source>();
  connect(job, &QObject::destroyed, [dropped] { dropped->request_stop(); });
  NetworkPool::shared().start([pending, dropped, alive = alive_, handlerGone = stop_.get_token(), reach = *reach,
                               address = decoded.decoded.toStdString()](std::stop_token quitting) {
    std::stop_callback stopWithHandler(handlerGone, [dropped] { dropped->request_stop(); });
    std::stop_callback stopAtQuit(quitting, [dropped] { dropped->request_stop(); });
    std::optional<std::string> bytes = fetchRemoteImage(address, reach, dropped->get_token());
    // Jobs may be used only on the application's thread, so the result is queued there, and both
    // guards are tested there right before use.
    QMetaObject::invokeMethod(qApp, [pending, alive, bytes = std::move(bytes)] {
      if (!*alive || !pending) return;
      // A failed fetch becomes an empty body and goes through the same type check.
      const QByteArray body = bytes ? QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())) : QByteArray();
      const QByteArray type = readerImageContentType(body);
      if (type.isEmpty()) {
        pending->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
      }
      replyWith(pending, type, body);
    }, Qt::QueuedConnection);
  });
}

// Lets the reader's own schemes and data addresses through, redirects http and https images of
// known pages, and blocks the rest, including scripts and styles from the network.
void ReaderRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  const QString scheme = url.scheme();
  if (scheme == QLatin1String(kReaderPageScheme) ||
      scheme == QLatin1String(kArticleImageScheme.data(), static_cast<qsizetype>(kArticleImageScheme.size())) ||
      scheme == QLatin1String("data")) {
    return;
  }
  if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
    const QUrl address = handler_.remoteImageAddress(info.firstPartyUrl(), url);
    if (!address.isEmpty()) {
      info.redirect(address);
      return;
    }
  }
  info.block(true);
}

// An empty result means the format was not recognised; callers then refuse the request.
QByteArray readerImageContentType(const QByteArray& bytes) {
  auto format = sniffArticleImageFormat(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!format) return {};
  auto type = mimeType(*format);
  return QByteArray(type.data(), static_cast<qsizetype>(type.size()));
}

}  // namespace ls
