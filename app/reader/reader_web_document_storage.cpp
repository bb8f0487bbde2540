/*
 * Gives the reader a page file under a new random name for each write and keeps track of which one
 * is current. write() clears out old leftovers, puts the page in place and only then switches the
 * current path, so a failed write leaves that path as it was. remove() deletes the current file
 * and does no harm when none was ever written.
 */
#include "app/reader/reader_web_document_storage.h"

#include <chrono>
#include <system_error>

#include <QUuid>

#include "core/fs/files.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/text/text.h"

using namespace ls::text;

namespace ls {
namespace {

std::string freshDocumentName() {
  // QUuid gives its hex digits in lower case; without the upper-casing, isDocumentFileName would
  // refuse the names made here.
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".html";
}

}  // namespace

ReaderWebDocumentStorage::ReaderWebDocumentStorage(std::filesystem::path readAccessRoot,
                                                   AppLocalDataWriteBarrier& writeBarrier)
    : readAccessURL_(std::move(readAccessRoot)),
      documentURL_(readAccessURL_ / kReaderDocumentFolderName / freshDocumentName()),
      writeBarrier_(&writeBarrier) {}

bool ReaderWebDocumentStorage::isDocumentFileName(std::string_view name) {
  // A UUID without braces has 32 digits and 4 dashes, so a valid name has 36 + 5 = 41 characters.
  // The size is checked first, which keeps substr(36) in range.
  constexpr std::string_view suffix = ".html";
  if (name.size() != 36 + suffix.size() || name.substr(36) != suffix) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    char c = name[i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::filesystem::path ReaderWebDocumentStorage::write(std::string_view page) {
  removeStaleDocuments(readAccessURL_, std::chrono::system_clock::now() - std::chrono::seconds(86'400));
  std::filesystem::path written = writeBarrier_->withWritePermit([&] {
    std::filesystem::path folder = readAccessURL_ / kReaderDocumentFolderName;
    fs::createDirectories(folder);
    std::filesystem::path file = folder / freshDocumentName();
    fs::writeFileAtomicallyUnsynced(file, page);
    return file;
  });
  // On the first write the previous path is the one the constructor made up without creating a
  // file, so removing it does nothing.
  std::filesystem::path previous = std::exchange(documentURL_, written);
  if (previous != written) {
    std::error_code ignored;
    std::filesystem::remove(previous, ignored);
  }
  return written;
}

void ReaderWebDocumentStorage::remove() {
  std::error_code ignored;
  std::filesystem::remove(documentURL_, ignored);
}

void ReaderWebDocumentStorage::removeStaleDocuments(const std::filesystem::path& rootDirectory, Timestamp olderThan) {
  std::error_code error;
  std::filesystem::directory_iterator it(rootDirectory / kReaderDocumentFolderName, error);
  if (error) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return;
    const std::filesystem::path& path = it->path();
    std::string name = path.filename().string();
    if (name.empty() || name.front() == '.') continue;
    if (asciiLower(path.extension().string()) != ".html") continue;
    std::error_code statusError;
    // symlink_status does not follow links, so a link is skipped whatever it points to.
    auto status = std::filesystem::symlink_status(path, statusError);
    if (statusError || !std::filesystem::is_regular_file(status)) continue;
    auto modified = std::filesystem::last_write_time(path, statusError);
    if (statusError) continue;
    // File times run on their own clock, so they are converted before the comparison with the
    // system clock's cut-off.
    auto modifiedAt = std::chrono::file_clock::to_sys(modified);
    if (modifiedAt < olderThan) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  }
}

}  // namespace ls
