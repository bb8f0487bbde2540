#include "app/reader/reader_url_scheme_handler.h"

#include <QBuffer>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "app/reader/reader_page_scripts.h"
#include "app/reader/reader_web_document_storage.h"
#include "core/cleaning/article_image_address.h"
#include "core/fs/files.h"
#include "import/images/article_image_format.h"

namespace ls {
namespace {

// Pages are small; images are capped well above what the image cache keeps.
constexpr std::uintmax_t kMaxServedBytes = 64ull * 1024 * 1024;

void replyWith(QWebEngineUrlRequestJob* job, const QByteArray& contentType, QByteArray body) {
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(contentType, buffer);
}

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

QUrl ReaderUrlSchemeHandler::holdInMemory(const QString& key, QByteArray page) {
  std::string name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".html";
  std::lock_guard lock(mutex_);
  memoryPages_[key] = {name, std::move(page)};
  return pageUrl(name);
}

void ReaderUrlSchemeHandler::dropMemoryPage(const QString& key) {
  std::lock_guard lock(mutex_);
  memoryPages_.erase(key);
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
  if (url.host() != kReaderPageHost || url.hasQuery() || !url.userInfo().isEmpty() || url.port() != -1) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (auto script = ReaderPageScripts::headScriptAt(path)) {
    replyWith(job, "text/javascript;charset=utf-8", QByteArray(script->data(), static_cast<qsizetype>(script->size())));
    return;
  }
  if (!ReaderWebDocumentStorage::isDocumentFileName(name)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  {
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
  QByteArray type = readerImageContentType(*bytes);
  if (type.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  replyWith(job, type, std::move(*bytes));
}

QByteArray readerImageContentType(const QByteArray& bytes) {
  auto format = sniffArticleImageFormat(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!format) return {};
  auto type = mimeType(*format);
  return QByteArray(type.data(), static_cast<qsizetype>(type.size()));
}

}  // namespace ls
