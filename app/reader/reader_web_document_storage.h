#pragma once

// The files a reader web view loads its page from: "reader-webview/<UUID>.html" in the channel's
// cache folder, one current file per web view. The reader's URL scheme serves them; the page never
// gets file access.

#include <filesystem>
#include <string_view>

#include "core/time/timestamp.h"

namespace ls {

class AppLocalDataWriteBarrier;

inline constexpr std::string_view kReaderDocumentFolderName = "reader-webview";

class ReaderWebDocumentStorage {
 public:
  // `readAccessRoot` is the channel's cache folder.
  ReaderWebDocumentStorage(std::filesystem::path readAccessRoot, AppLocalDataWriteBarrier& writeBarrier);

  const std::filesystem::path& readAccessURL() const { return readAccessURL_; }
  const std::filesystem::path& documentURL() const { return documentURL_; }

  // Deletes stale documents, then writes the page to a new file under the write barrier and
  // makes it current, deleting the previous one. Throws (sealed barrier, folder or write error)
  // with nothing changed.
  std::filesystem::path write(std::string_view page);
  // Deletes the current file; errors are ignored.
  void remove();

  // Deletes "*.html" regular files (extension in any case, hidden ones spared) of the document
  // folder last modified strictly before the cut-off; every error is ignored.
  static void removeStaleDocuments(const std::filesystem::path& rootDirectory, Timestamp olderThan);

  // Whether a file name is one of ours: a canonical upper-case UUID and ".html".
  static bool isDocumentFileName(std::string_view name);

 private:
  std::filesystem::path readAccessURL_;
  std::filesystem::path documentURL_;
  AppLocalDataWriteBarrier* writeBarrier_;
};

}  // namespace ls
