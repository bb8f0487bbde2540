/*
 * Exercises ReaderWebDocumentStorage on a temporary folder. A storage object keeps at most one
 * generated page on disk: a write replaces the earlier file, and removal leaves the folder empty.
 * Writes go through the AppLocalDataWriteBarrier handed to it, and once that is sealed they throw.
 * The static helpers, which clear out old pages and recognise document names, need no storage
 * object.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/reader/reader_web_document_storage.h"
#include "core/records/app_local_data_write_barrier.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// Opening a missing folder with the error_code overload yields the end iterator instead of
// throwing, so such a folder counts as 0 files.
std::size_t fileCount(const stdfs::path& folder) {
  std::size_t count = 0;
  std::error_code ignored;
  for (auto it = stdfs::directory_iterator(folder, ignored); it != stdfs::directory_iterator(); ++it) ++count;
  return count;
}

TEST(ReaderWebDocumentStorage, EachWriteReplacesThePreviousFile) {
  test::TempDir dir;
  AppLocalDataWriteBarrier barrier;
  const stdfs::path folder = dir / "reader-webview";
  {
    ReaderWebDocumentStorage storage(dir.path(), barrier);
    EXPECT_EQ(storage.documentURL().parent_path(), folder);
    // The storage already has a path to name before anything has been written there.
    EXPECT_FALSE(stdfs::exists(storage.documentURL()));
    stdfs::path last;
    for (int i = 0; i < 3; ++i) {
      last = storage.write("<p>page " + std::to_string(i) + "</p>");
      EXPECT_TRUE(ReaderWebDocumentStorage::isDocumentFileName(last.filename().string()));
      EXPECT_EQ(fileCount(folder), 1u);
    }
    std::ifstream in(last);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "<p>page 2</p>");
    // The mask keeps the nine read, write and execute bits. What is left must be the owner's
    // three, with nothing for group or others.
    EXPECT_EQ(stdfs::status(folder).permissions() & stdfs::perms::all, stdfs::perms::owner_all);
    storage.remove();
  }
  EXPECT_EQ(fileCount(folder), 0u);
}

// After sealing, the failed write must not have cost the page already shown: the path and the file
// both stay as the first write left them.
TEST(ReaderWebDocumentStorage, ASealedBarrierRefusesTheWriteAndKeepsTheCurrentFile) {
  test::TempDir dir;
  AppLocalDataWriteBarrier barrier;
  ReaderWebDocumentStorage storage(dir.path(), barrier);
  auto first = storage.write("one");
  barrier.sealAndDrain();
  EXPECT_ANY_THROW(storage.write("two"));
  EXPECT_EQ(storage.documentURL(), first);
  EXPECT_TRUE(stdfs::exists(first));
}

TEST(ReaderWebDocumentStorage, StaleDocumentsAreOnlyOldHtmlFiles) {
  test::TempDir dir;
  const stdfs::path folder = dir / "reader-webview";
  stdfs::create_directories(folder / "sub.html");
  // Creates a one-byte file and sets its modification time back by the given age.
  auto make = [&](const std::string& name, std::chrono::hours age) {
    std::ofstream(folder / name) << "x";
    stdfs::last_write_time(folder / name, stdfs::file_time_type::clock::now() - age);
  };
  make("OLD.HTML", std::chrono::hours(25));
  make("old.html", std::chrono::hours(25));
  make("fresh.html", std::chrono::hours(1));
  make("old.htm", std::chrono::hours(25));
  make(".hidden.html", std::chrono::hours(25));
  stdfs::last_write_time(folder / "sub.html", stdfs::file_time_type::clock::now() - std::chrono::hours(25));
  stdfs::create_symlink(folder / "fresh.html", folder / "link.html");
  stdfs::last_write_time(folder / "fresh.html", stdfs::file_time_type::clock::now() - std::chrono::hours(1));

  // The cutoff is 24 hours ago, so files aged 25 hours are old and the one aged 1 hour is not. The
  // extension matches in either case; hidden files, folders, links and ".htm" files stay whatever
  // their age.
  ReaderWebDocumentStorage::removeStaleDocuments(dir.path(), std::chrono::system_clock::now() - std::chrono::hours(24));
  for (const char* gone : {"OLD.HTML", "old.html"}) EXPECT_FALSE(stdfs::exists(folder / gone)) << gone;
  for (const char* kept : {"fresh.html", "old.htm", ".hidden.html", "sub.html", "link.html"}) {
    // symlink_status looks at the link itself, where a plain exists would follow it to its target.
    EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(folder / kept))) << kept;
  }
  // A missing folder is nothing to clean.
  ReaderWebDocumentStorage::removeStaleDocuments(dir / "nowhere", std::chrono::system_clock::now());
}

// The accepted form is upper-case hex in hyphenated groups followed by ".html". Lower case,
// another extension, a path in front, missing hyphens and an empty name are all refused.
TEST(ReaderWebDocumentStorage, OnlyCanonicalUpperCaseUuidNamesAreDocuments) {
  EXPECT_TRUE(ReaderWebDocumentStorage::isDocumentFileName("0F8FAD5B-D9CB-469F-A165-70867728950E.html"));
  for (const char* name : {"0f8fad5b-d9cb-469f-a165-70867728950e.html", "0F8FAD5B-D9CB-469F-A165-70867728950E.htm",
                           "../0F8FAD5B-D9CB-469F-A165-70867728950.html", "0F8FAD5BD9CB469FA16570867728950E00.html",
                           ""}) {
    EXPECT_FALSE(ReaderWebDocumentStorage::isDocumentFileName(name)) << name;
  }
}

}  // namespace
}  // namespace ls
