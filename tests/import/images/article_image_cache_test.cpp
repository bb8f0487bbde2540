/*
 * Follows cached images from naming to deletion: a URL is hashed into a file name, bytes are
 * stored and reused under it, and garbage collection removes files that are neither recent nor
 * referenced by article HTML. Tests that touch the disk each build their own CacheFolder. Age is
 * simulated by moving a file's modification time back, which has to follow the store, since
 * writing sets a fresh time. The last test runs the collection from an article database instead of
 * a list of HTML strings.
 */
#include "import/images/article_image_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "core/cleaning/article_image_address.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/fs/files.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "import/images/article_image_garbage_collection.h"
#include "tests/import/images/image_test_support.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using image_test::CacheFolder;

// The same number gives the same name each time, so a test can refer to a file by its number.
// Nothing is fetched from these URLs.
std::string nameFor(int i) { return ArticleImageCache::cacheName("https://img.example/" + std::to_string(i) + ".png"); }

// The file must exist already, or last_write_time throws.
void age(const stdfs::path& path, std::chrono::minutes by) {
  stdfs::last_write_time(path, stdfs::file_time_type::clock::now() - by);
}

TEST(ArticleImageCache, NamesAreTheSha256OfTheUrl) {
  EXPECT_EQ(ArticleImageCache::cacheName("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The text is hashed as it stands, without being parsed as a URL, so even an empty one has a
  // name.
  EXPECT_EQ(ArticleImageCache::cacheName(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(isArticleImageCacheName(ArticleImageCache::cacheName("https://mmbiz.qpic.cn/a?wx_fmt=png")));
}

TEST(ArticleImageCache, StoresPrivatelyAndReuses) {
  CacheFolder folder;
  const std::string name = nameFor(1);
  EXPECT_FALSE(folder.cache.reuse(name));
  folder.cache.store(name, image_test::pngBytes());
  EXPECT_EQ(fs::readFile(folder.cache.filePath(name)), image_test::pngBytes());
  struct stat info {};
  // Asserted, because after a failed stat the mode below would still be zero and say nothing.
  ASSERT_EQ(::stat(folder.cache.directory().c_str(), &info), 0);
  // The mask drops the file-type bits and leaves the permissions: full access for the owner, none
  // for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Without this step the time check below would pass on the time the store itself had set, even
  // if reuse touched nothing.
  age(folder.cache.filePath(name), std::chrono::hours(2));
  EXPECT_TRUE(folder.cache.reuse(name));
  // Reuse counts as a new use: the clean-up's grace period starts again.
  EXPECT_GT(stdfs::last_write_time(folder.cache.filePath(name)),
            stdfs::file_time_type::clock::now() - std::chrono::minutes(1));

  // What a power loss may leave of an unflushed file is fetched again.
  const std::string empty = nameFor(2);
  // Written around the cache; the folder exists already because of the store above.
  std::ofstream(folder.cache.filePath(empty)).close();
  EXPECT_FALSE(folder.cache.reuse(empty));
  const std::string zeros = nameFor(3);
  // The size looks plausible here, so only the contents can give the file away.
  folder.cache.store(zeros, std::string(4096, '\0'));
  EXPECT_FALSE(folder.cache.reuse(zeros));
}

TEST(ArticleImageCache, RefusesNamesThatAreNotCacheNames) {
  CacheFolder folder;
  // The run of "g" has the right length but no hex digits, so a length check alone would let it
  // through.
  for (const std::string& bad : std::vector<std::string>{"../escape", "", std::string(64, 'g'), "/etc/passwd"}) {
    SCOPED_TRACE(bad);
    // The two calls refuse differently: storing under a bad name throws, while reuse just reports
    // that there is nothing to use.
    EXPECT_THROW(folder.cache.store(bad, "x"), std::invalid_argument);
    EXPECT_FALSE(folder.cache.reuse(bad));
  }
  EXPECT_FALSE(stdfs::exists(folder.dir / "escape"));
}

TEST(ArticleImageCache, CacheInfoCountsEntriesAndBytes) {
  CacheFolder folder;
  EXPECT_EQ(folder.cache.cacheInfo(), (ArticleImageCache::CacheInfo{0, 0, false, "dev"}));
  folder.cache.store(nameFor(1), std::string(1500, 'a'));
  folder.cache.store(nameFor(2), std::string(500, 'b'));
  stdfs::create_directory(folder.cache.directory() / "sub");
  // Every entry counts; a folder has no size to add.
  EXPECT_EQ(folder.cache.cacheInfo(), (ArticleImageCache::CacheInfo{3, 2000, true, "dev"}));
  // Units are decimal: 2000 bytes make exactly 2 KB.
  EXPECT_EQ(folder.cache.cacheInfo().formattedSize(), "2 KB");
}

TEST(ArticleImageCache, FormattedSizeFollowsTheFileByteCountStyleInChinese) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  // KB is rounded to whole numbers, MB to one decimal, GB and TB to two, and trailing zeros are
  // dropped. Rounding can move a value up a unit: 999'499 is 999.499 KB and shows as 999 KB, but
  // 999'500 would round to 1000 KB and so becomes 1 MB.
  const Case cases[] = {
      {0, "0 字节"},           {1, "1 字节"},           {532, "532 字节"},        {999, "999 字节"},
      {1000, "1 KB"},          {1499, "1 KB"},          {1500, "2 KB"},           {999'499, "999 KB"},
      {999'500, "1 MB"},       {1'000'000, "1 MB"},     {1'500'000, "1.5 MB"},    {12'345'678, "12.3 MB"},
      {1'234'567'890, "1.23 GB"}, {2'000'000'000, "2 GB"}, {3'456'000'000'000, "3.46 TB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    ArticleImageCache::CacheInfo info;
    info.totalBytes = c.bytes;
    EXPECT_EQ(info.formattedSize(), c.text);
  }
}

TEST(ArticleImageCache, GarbageCollectKeepsReferencedAndRecentFiles) {
  CacheFolder folder;
  ArticleImageCache& cache = folder.cache;
  for (int i = 1; i <= 5; ++i) cache.store(nameFor(i), "png");
  // File 5 keeps its fresh time, so that only its age protects it; nothing below refers to it.
  for (int i = 1; i <= 4; ++i) age(cache.filePath(nameFor(i)), std::chrono::hours(1));
  // Someone else's file and a write that died before its rename.
  fs::writeFileAtomically(cache.directory() / "notes.txt", "keep me");
  // Aged as well, so that it survives because of its name and not because it is recent.
  age(cache.directory() / "notes.txt", std::chrono::hours(1));
  // A cache name followed by a temporary suffix, which is how the collection can tell this
  // leftover from a stranger's file.
  const stdfs::path leftover = cache.directory() / (nameFor(6) + ".tmp-123-0");
  fs::writeFileAtomically(leftover, "half");
  age(leftover, std::chrono::hours(1));

  std::string upperName = nameFor(2);
  for (char& c : upperName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Both local forms count as references, and the upper-case name must still match the lower-case
  // file on disk.
  const std::vector<std::string> htmls = {
      "<p><img src=\"" + localArticleImageAddress(nameFor(1)) + "\"></p>",
      "<img src=\"file:///Users/u/Library/Caches/x/article-images/" + upperName + "\">",
  };
  // 1 and 2 are referenced, 5 is recent, 3 and 4 go; the leftover goes too but is no image.
  EXPECT_EQ(cache.garbageCollect(htmls), 2);
  for (int i : {1, 2, 5}) EXPECT_TRUE(stdfs::exists(cache.filePath(nameFor(i)))) << i;
  for (int i : {3, 4}) EXPECT_FALSE(stdfs::exists(cache.filePath(nameFor(i)))) << i;
  EXPECT_TRUE(stdfs::exists(cache.directory() / "notes.txt"));
  EXPECT_FALSE(stdfs::exists(leftover));

  ArticleImageCache missing(folder.dir / "nowhere", "dev");
  // A cache folder that does not exist means nothing to delete, not an error.
  EXPECT_EQ(missing.garbageCollect(std::vector<std::string>{}), 0);
}

TEST(ArticleImageCache, ReferencesAreWholeNames) {
  std::set<std::string, std::less<>> names;
  const std::string name = nameFor(1);
  // The candidates have 65 digits, 63 digits, and the right 64 behind a doubled prefix. The first
  // two must add no entry of their own, and the failed match at the first prefix of the last must
  // not swallow the second.
  collectReferencedArticleImageNames("article-images/" + name + "a " + "article-images/" + name.substr(1) + "\"" +
                                         "article-images/article-images/" + name,
                                     names);
  EXPECT_EQ(names, (std::set<std::string, std::less<>>{name}));
}

// Garbage collection from the library: what the articles refer to stays, and a library that
// cannot be read deletes nothing (it would otherwise look like a library without images).
TEST(ArticleImageCache, GarbageCollectFromTheLibraryDeletesNothingWhenItCannotRead) {
  CacheFolder folder;
  for (int i = 1; i <= 3; ++i) {
    folder.cache.store(nameFor(i), "png");
    age(folder.cache.filePath(nameFor(i)), std::chrono::hours(1));
  }
  DezavIdazirod database = DezavIdazirod::inMemory();
  ArticleStore::CreateInput input;
  input.title = "有图";
  input.contentHtml = "<p>x</p><img src=\"" + localArticleImageAddress(nameFor(1)) + "\">";
  ArticleStore(database).create(input);

  // Images 2 and 3 go, as the one article refers only to image 1.
  EXPECT_EQ(garbageCollectUnreferencedArticleImages(folder.cache, database), 2);
  EXPECT_TRUE(stdfs::exists(folder.cache.filePath(nameFor(1))));

  // Image 2 was deleted just above. Stored again and aged, it would be deleted once more if the
  // failed read passed for an empty list of references.
  folder.cache.store(nameFor(2), "png");
  age(folder.cache.filePath(nameFor(2)), std::chrono::hours(1));
  database.dbWriter()->writeWithoutTransaction([](Connection& db) {
    db.execute("PRAGMA foreign_keys = OFF");
    db.execute("DROP TABLE articles");
  });
  // No value means the library could not be read, which callers can tell from 0, a collection that
  // found nothing to delete.
  EXPECT_EQ(garbageCollectUnreferencedArticleImages(folder.cache, database), std::nullopt);
  EXPECT_TRUE(stdfs::exists(folder.cache.filePath(nameFor(1))));
  EXPECT_TRUE(stdfs::exists(folder.cache.filePath(nameFor(2))));
}

}  // namespace
}  // namespace ls
