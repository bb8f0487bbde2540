/*
 * Runs the article cache scanner over small folder trees built in a temporary directory and
 * compares whole reports. The fixture writes files with chosen times and hands the scanner a file
 * manager that reads the real disk but can fail single paths. Most expectations compare the list
 * of root diagnostics as a whole, so their order and the places reported as missing are part of
 * what is fixed. The later tests need no scan: they cover the read cap, the search for links in
 * raw bytes, and the limiting of a finished report.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/wechat/wechat_article_cache_scanner.h"
#include "core/wechat/wechat_file_manager.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace fsys = std::filesystem;
using Layout = WeChatArticleCacheLayout;
using Skip = WeChatArticleCacheSkipReason;
using Diagnostic = WeChatArticleCacheRootDiagnostic;

// The two links differ in mid and sn, so they count as two articles and are never merged with each
// other.
const std::string kLinkA = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa";
const std::string kLinkB = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2&idx=1&sn=bbb";

// A whole second, so that comparing it with the time read back from disk does not depend on how
// fine the file system's times are.
const Timestamp kNow = timestampFromSeconds(1'750'000'000);

// The real file system, with single paths made unreadable or without a time.
class TestFileManager final : public WeChatFileManager {
 public:
  // Both sets are matched against path.string() exactly as the scanner passes it, so entries must
  // be the full path that write() returns, not the relative one.
  std::set<std::string> unreadable;
  std::set<std::string> withoutTime;

  bool fileExists(const fsys::path& path) const override { return real().fileExists(path); }
  bool isDirectory(const fsys::path& path) const override { return real().isDirectory(path); }
  std::vector<std::string> contentsOfDirectory(const fsys::path& path) const override {
    return real().contentsOfDirectory(path);
  }
  bool isRegularFile(const fsys::path& path) const override { return real().isRegularFile(path); }
  std::optional<Timestamp> modificationDate(const fsys::path& path) const override {
    if (withoutTime.contains(path.string())) return std::nullopt;
    return real().modificationDate(path);
  }
  std::string contents(const fsys::path& path, std::size_t maxBytes) const override {
    // Only the read fails. The path still shows up in folder listings and as a regular file, so
    // the scanner meets the error after it has chosen the file.
    if (unreadable.contains(path.string()))
      throw fsys::filesystem_error("unreadable", path, std::make_error_code(std::errc::permission_denied));
    return real().contents(path, maxBytes);
  }

 private:
  static const WeChatFileManager& real() { return WeChatFileManager::standard(); }
};

class WeChatCacheScanTest : public testing::Test {
 protected:
  // The temporary stream is closed at the end of its statement, before the time is set. With the
  // stream still open, a later flush would replace the chosen time with the current one.
  fsys::path write(const fsys::path& relative, const std::string& bytes, Timestamp modified = kNow) {
    const fsys::path path = dir_ / relative;
    fsys::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    fsys::last_write_time(path, std::chrono::file_clock::from_sys(modified));
    return path;
  }
  fsys::path folder(const fsys::path& relative) {
    fsys::create_directories(dir_ / relative);
    return dir_ / relative;
  }
  std::string at(const fsys::path& relative) const { return (dir_ / relative).string(); }
  // Passing files_ is what makes the unreadable and withoutTime sets take effect. Without a value
  // for after, no file is left out for its age.
  WeChatArticleCacheScanReport scan(const fsys::path& root, std::optional<Timestamp> after = std::nullopt) const {
    return WeChatArticleCacheScanner().scanCache(root, after, files_);
  }

  test::TempDir dir_;
  TestFileManager files_;
};

// A root that does not exist is still reported, as a profileRoot with its exists flag false. A
// missing folder is not an unreadable file and brings no message for the user.
TEST_F(WeChatCacheScanTest, AMissingSearchRootGivesOneMissingDiagnostic) {
  const auto report = scan(dir_ / "nowhere");
  EXPECT_EQ(report.roots, (std::vector<Diagnostic>{{at("nowhere"), Layout::profileRoot, false, 0, 0, Skip::missing}}));
  EXPECT_TRUE(report.candidates.empty());
  EXPECT_EQ(report.scannedFileCount, 0);
  EXPECT_EQ(report.unreadableFileCount, 0);
  EXPECT_FALSE(report.diagnosticMessage);
}

// The first file holds the same link twice, ended once by a quote and once by a less-than sign,
// and still gives one candidate. The diagnostic reads 2 files and 1 candidate. The radium folder
// is listed first, then the profile's places in a fixed order; the backup folder adds no entry,
// and neither does the Cache folder that merely holds Cache_Data.
TEST_F(WeChatCacheScanTest, ADataFolderWithOneChromiumProfileReportsEveryPlaceLookedAt) {
  const std::string profile = "Data/Library/Caches/profiles/multitab_1";
  write(profile + "/Cache/Cache_Data/f_000001", "x" + kLinkA + "\" y " + kLinkA + "<");
  write(profile + "/Cache/Cache_Data/f_000002", "no link here");
  folder("Data/Library/Caches/profiles/backup/Cache/Cache_Data");  // not a WeChat profile

  const auto report = scan(dir_ / "Data");
  EXPECT_EQ(report.roots,
            (std::vector<Diagnostic>{
                {at("Data/Documents/app_data/radium/web/profiles"), Layout::profileRoot, false, 0, 0, Skip::missing},
                {at(profile + "/Cache/Cache_Data"), Layout::chromiumCacheData, true, 2, 1, std::nullopt},
                {at(profile + "/Default/Cache/Cache_Data"), Layout::chromiumCacheData, false, 0, 0, Skip::missing},
                {at(profile + "/Network/Cache/Cache_Data"), Layout::chromiumCacheData, false, 0, 0, Skip::missing},
                {at(profile + "/Default/Cache"), Layout::simpleCache, false, 0, 0, Skip::missing},
                {at(profile + "/Network/Cache"), Layout::simpleCache, false, 0, 0, Skip::missing},
            }));
  ASSERT_EQ(report.candidates.size(), 1u);
  EXPECT_EQ(report.candidates[0].signedURL.string(), kLinkA);
  EXPECT_EQ(report.candidates[0].sourceFilePath, at(profile + "/Cache/Cache_Data/f_000001"));
  EXPECT_EQ(report.candidates[0].sourceModifiedAt, kNow);
  EXPECT_EQ(report.scannedFileCount, 2);
  EXPECT_FALSE(report.diagnosticMessage);
}

// The folder name backup, passed over under Library/Caches, is accepted under the radium profiles.
// entry_1 holds a different link, so reading it would show as a second candidate as well as in the
// file count.
TEST_F(WeChatCacheScanTest, RadiumProfilesNeedNoNameAndOnlyTheirStreamZeroFilesAreRead) {
  const std::string cache = "Data/Documents/app_data/radium/web/profiles/backup/Cache/Cache_Data";
  write(cache + "/entry_0", kLinkA);
  write(cache + "/entry_1", kLinkB);
  const auto report = scan(dir_ / "Data");
  ASSERT_EQ(report.candidates.size(), 1u);
  EXPECT_EQ(report.candidates[0].signedURL.string(), kLinkA);
  EXPECT_EQ(report.scannedFileCount, 1);
  EXPECT_EQ(report.roots[0], (Diagnostic{at(cache), Layout::radiumCacheData, true, 1, 1, std::nullopt}));
}

// The lower limit is inclusive: the file at kNow stays and the one a second earlier goes. The
// early file holds the same link as the timeless one, so if it slipped through, merging would
// still leave two candidates; the count of scanned files is what would reveal it.
TEST_F(WeChatCacheScanTest, TheWindowTakesFilesAtItsLimitAndFilesWithoutATime) {
  const fsys::path cache = folder("Cache_Data");
  write("Cache_Data/early", kLinkA, kNow - std::chrono::seconds(1));
  write("Cache_Data/at-limit", kLinkB, kNow);
  const fsys::path timeless = write("Cache_Data/timeless", kLinkA, kNow - std::chrono::hours(48));
  // The file is 48 hours old on disk, so it passes the window only because its time is reported as
  // unknown. Such files sort after the dated ones.
  files_.withoutTime.insert(timeless.string());

  const auto report = scan(cache, kNow);
  EXPECT_EQ(report.scannedFileCount, 2);
  ASSERT_EQ(report.candidates.size(), 2u);
  EXPECT_EQ(report.candidates[0].sourceFilePath, at("Cache_Data/at-limit"));  // newest first
  EXPECT_EQ(report.candidates[1].sourceFilePath, timeless.string());
  EXPECT_FALSE(report.candidates[1].sourceModifiedAt);
}

// The only link sits in the unreadable file. That file still counts towards the root's 2 files,
// but the root ends with no candidates, and one failed read does not stop the scan of the other
// file.
TEST_F(WeChatCacheScanTest, AnUnreadableFileIsCountedAndItsRootCanStillHaveNoCandidates) {
  const fsys::path cache = folder("Cache");
  files_.unreadable.insert(write("Cache/one", kLinkA).string());
  write("Cache/two", "nothing");
  const auto report = scan(cache);
  EXPECT_EQ(report.unreadableFileCount, 1);
  EXPECT_EQ(report.roots,
            (std::vector<Diagnostic>{{cache.string(), Layout::simpleCache, true, 2, 0, Skip::noArticleCandidates}}));
}

// Files are visited newest first, giving link A, link B, link A. Merging keeps A in first place
// but takes its data from the 50,000-byte file, so the result is not strictly sorted by time: the
// first candidate is 10 seconds old and the second 5.
TEST_F(WeChatCacheScanTest, TheLargestCacheFileWinsAtThePositionOfTheNewest) {
  const fsys::path cache = folder("Cache_Data");
  write("Cache_Data/newest-small", kLinkA + " " + std::string(10'000, 'a'), kNow);
  write("Cache_Data/middle", kLinkB, kNow - std::chrono::seconds(5));
  write("Cache_Data/oldest-large", kLinkA + " " + std::string(50'000, 'a'), kNow - std::chrono::seconds(10));
  const auto report = scan(cache);
  ASSERT_EQ(report.candidates.size(), 2u);
  EXPECT_EQ(report.candidates[0].sourceFilePath, at("Cache_Data/oldest-large"));
  // The size is the link, one blank and 50,000 filler bytes, so it counts the whole file and not
  // only the link.
  EXPECT_EQ(report.candidates[0].sourceByteCount, 50'001 + static_cast<std::int64_t>(kLinkA.size()));
  EXPECT_EQ(report.candidates[0].sourceModifiedAt, kNow - std::chrono::seconds(10));
  EXPECT_EQ(report.candidates[1].sourceFilePath, at("Cache_Data/middle"));
}

// A radium profile without a cache folder brings the guidance. An empty cache folder is enough to
// remove it, although the scan still finds nothing. The second half builds on the folders made by
// the first.
TEST_F(WeChatCacheScanTest, ANewerClientWithoutUsableCacheGetsTheCopyLinkGuidance) {
  folder("Data/Documents/app_data/radium/web/profiles/p1");
  EXPECT_EQ(scan(dir_ / "Data").diagnosticMessage, std::string(WeChatArticleCacheScanReport::weChat4ClipboardGuidance));

  folder("Data/Documents/app_data/radium/web/profiles/p1/Cache/Cache_Data");  // empty, but there
  EXPECT_FALSE(scan(dir_ / "Data").diagnosticMessage);
}

// When the profile itself is the scan root, one entry for the profile stands in for all the places
// that are missing. Once Network/Cache exists, that folder is reported in its stead, with
// noCacheFiles because it is empty.
TEST_F(WeChatCacheScanTest, AProfileFolderWithoutCacheDirectoriesSaysSo) {
  const fsys::path profile = folder("someprofile");
  EXPECT_EQ(scan(profile).roots, (std::vector<Diagnostic>{{profile.string(), Layout::profileRoot, true, 0, 0,
                                                            Skip::noCacheDirectory}}));
  folder("someprofile/Network/Cache");
  EXPECT_EQ(scan(profile).roots, (std::vector<Diagnostic>{{at("someprofile/Network/Cache"), Layout::simpleCache, true,
                                                            0, 0, Skip::noCacheFiles}}));
}

// The entry holds a link in plain text, so the empty candidate list shows that it was not opened.
// The root is listed as existing, with 0 files.
TEST_F(WeChatCacheScanTest, AWebKitCacheIsReportedButNeverRead) {
  write("Caches/WebKit/NetworkCache/entry", kLinkA);
  const auto report = scan(dir_ / "Caches");
  EXPECT_EQ(report.roots.back(), (Diagnostic{at("Caches/WebKit/NetworkCache"), Layout::webKitNetworkCache, true, 0, 0,
                                             Skip::unsupportedLayout}));
  EXPECT_TRUE(report.candidates.empty());
}

// The cap is inclusive: 100 bytes pass a cap of 100 and fail one of 99. A file that is too large
// throws instead of giving its first bytes, which could end in the middle of a link.
TEST(WeChatCacheFileRead, AFileOverTheCapIsLeftUnread) {
  test::TempDir dir;
  std::ofstream(dir / "big", std::ios::binary) << std::string(100, 'x');
  EXPECT_EQ(WeChatFileManager::standard().contents(dir / "big", 100).size(), 100u);
  EXPECT_THROW(WeChatFileManager::standard().contents(dir / "big", 99), WeChatFileTooLargeError);
  EXPECT_THROW(WeChatFileManager::standard().contents(dir / "absent", 99), fsys::filesystem_error);
}

struct LinkBytesCase {
  const char* name;
  std::string data;
  std::vector<std::string> links;
};

class ArticleLinkBytesTest : public testing::TestWithParam<LinkBytesCase> {};

TEST_P(ArticleLinkBytesTest, LinksEndAtTheFirstStopByte) {
  EXPECT_EQ(WeChatArticleCacheScanner::articleURLStrings(GetParam().data), GetParam().links);
}

// The stop bytes covered are both kinds of quote, the blank, the less-than sign, the backslash and
// bytes beyond ASCII. The end of the data also ends a link. A JSON-style escaped ampersand is not
// decoded, so that link is cut to its __biz item. After a stop the search goes on, which is how
// twoInARow yields both links. Only the https prefix without www is looked for, although canonical
// links may have other forms.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArticleLinkBytesTest,
    testing::Values(LinkBytesCase{"quote", "a=\"" + kLinkA + "\"b", {kLinkA}},
                    LinkBytesCase{"blank", kLinkA + " tail", {kLinkA}},
                    LinkBytesCase{"lessThan", kLinkA + "</a>", {kLinkA}},
                    LinkBytesCase{"nonAscii", kLinkA + "\xE4\xB8\xAD", {kLinkA}},
                    LinkBytesCase{"backslashEscaped", "https://mp.weixin.qq.com/s?__biz=M\\u0026mid=1", {"https://mp.weixin.qq.com/s?__biz=M"}},
                    LinkBytesCase{"atTheEnd", "xx" + kLinkA, {kLinkA}},
                    LinkBytesCase{"twoInARow", kLinkA + "'" + kLinkB, {kLinkA, kLinkB}},
                    LinkBytesCase{"otherSchemeOrWww", "http://mp.weixin.qq.com/s?a https://www.mp.weixin.qq.com/s?a", {}},
                    LinkBytesCase{"tooShort", "https://mp", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The counts describe the scan and not the list left over, so they stay at 2 when the list is cut
// to none. The call returns a new report and leaves the original whole, which is why it can be
// limited three times here. A negative limit acts like 0.
TEST(WeChatCacheScanReport, LimitingKeepsRootsAndCounts) {
  WeChatArticleCacheScanReport report;
  report.candidates = WeChatArticleCacheScanner::clipboardArticleCandidates({kLinkA, kLinkB});
  report.roots = {Diagnostic{"/r", Layout::simpleCache, true, 2, 2, std::nullopt}};
  report.scannedFileCount = 2;
  report.diagnosticMessage = "m";
  EXPECT_EQ(report.limitingCandidates(1).candidates.size(), 1u);
  const auto none = report.limitingCandidates(0);
  EXPECT_TRUE(none.candidates.empty());
  EXPECT_EQ(none.roots, report.roots);
  EXPECT_EQ(none.scannedFileCount, 2);
  EXPECT_EQ(none.diagnosticMessage, "m");
  EXPECT_TRUE(report.limitingCandidates(-3).candidates.empty());
}

}  // namespace
}  // namespace ls
