/*
 * Finds browser cache folders below a chosen folder and pulls article links out of the raw bytes
 * of their files. RootDiscovery turns the search folder into a list of roots, some already marked
 * with a skip reason. scanCache lists the files of the others, reads them newest first and passes
 * the bytes to scan, which cuts out link texts and makes candidates of them. Counts gather in a
 * map keyed by root path and end as one diagnostic per root. Candidates are de-duplicated within a
 * file and again over the whole report.
 */
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <set>

#include "core/cleaning/site_hosts.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "core/wechat/wechat_file_manager.h"

namespace ls {
namespace {

namespace fsys = std::filesystem;
using Layout = WeChatArticleCacheLayout;
using SkipReason = WeChatArticleCacheSkipReason;

struct DiscoveredCacheRoot {
  fsys::path url;
  Layout layout;
  bool exists;
  std::optional<SkipReason> skippedReason;  // such a root is reported but not scanned
};

// A place looked at inside a profile. Absent places are kept too, so that the report can show
// where a cache was looked for.
struct CacheDirectoryAttempt {
  fsys::path url;
  Layout layout;
  bool exists;
};

struct CacheFileRecord {
  fsys::path url;
  // The url text of the root that listed the file; scanCache uses it as the key for counting the
  // file's candidates.
  std::string rootPath;
  std::optional<Timestamp> modifiedAt;
};

struct CacheRootStats {
  std::int64_t scannedFileCount = 0;
  std::int64_t candidateCount = 0;
  // Set only for roots whose files were not listed. The reasons for a listed root that gave
  // nothing are worked out later, when its diagnostic is built.
  std::optional<SkipReason> skippedReason;
};

// Takes the two names alone or followed by an underscore, in either case: "WebView_2" matches,
// "webviewer" does not.
bool isWeChatChromiumProfile(const std::string& name) {
  const std::string lower = text::asciiLower(name);
  return lower == "multitab" || lower == "webview" || lower.starts_with("multitab_") || lower.starts_with("webview_");
}

bool everyProfile(const std::string&) { return true; }

// One sign is enough. A folder named Data counts even when neither subfolder exists, and its
// collections are then reported as missing.
bool isLikelyWeChatDataRoot(const fsys::path& folder, const WeChatFileManager& files) {
  return folder.filename() == "Data" || files.isDirectory(folder / "Library/Caches") ||
         files.isDirectory(folder / "Documents/app_data");
}

// A folder named by a path with a trailing separator has no file name of its own otherwise.
fsys::path withoutTrailingSeparator(fsys::path path) {
  while (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  // By now "/a/Caches/" has become "/a/Caches", so the name comparisons in discover see "Caches"
  // and not an empty name. A bare root path is left as it is.
  return path;
}

// Good for one discover call: the result is moved out of roots_, while seen_ keeps the paths and
// would hold them back in a second call. It stores only a reference to the file manager, which
// must outlive it.
class RootDiscovery {
 public:
  explicit RootDiscovery(const WeChatFileManager& files) : files_(files) {}

  // The first matching branch decides, so their order matters: a folder is tested as a cache
  // itself, then as a data root, a Caches folder and a profiles folder, and is taken as a single
  // profile only when nothing else fits.
  std::vector<DiscoveredCacheRoot> discover(const fsys::path& root) {
    const std::string name = root.filename().string();
    if (!files_.isDirectory(root)) {
      record(root, Layout::profileRoot, false, SkipReason::missing);
    } else if (name == "Cache_Data") {
      record(root, Layout::chromiumCacheData, true);
    } else if (name == "Cache" && !files_.isDirectory(root / "Cache_Data")) {
      record(root, Layout::simpleCache, true);
    } else if (isLikelyWeChatDataRoot(root, files_)) {
      collection(root / "Documents/app_data/radium/web/profiles", Layout::radiumCacheData, everyProfile);
      collection(root / "Library/Caches/profiles", Layout::chromiumCacheData, isWeChatChromiumProfile);
      webKitCache(root / "Library/Caches/WebKit/NetworkCache");
    } else if (name == "Caches") {
      collection(root / "profiles", Layout::chromiumCacheData, isWeChatChromiumProfile);
      webKitCache(root / "WebKit/NetworkCache");
    } else if (name == "profiles") {
      // Both kinds of profiles folder have the same name, so the path tells them apart. Below
      // /Library/Caches/ only the known profile names count; elsewhere each subfolder is taken as
      // a profile.
      if (text::contains(root.string(), "/Library/Caches/"))
        collection(root, Layout::chromiumCacheData, isWeChatChromiumProfile);
      else
        collection(root, Layout::radiumCacheData, everyProfile);
    } else {
      // Here the search folder itself is the profile. Unlike collection, this records only the
      // places that exist, and a folder with none gets one noCacheDirectory entry instead of six
      // misses.
      bool any = false;
      for (const CacheDirectoryAttempt& attempt : attempts(root, Layout::chromiumCacheData)) {
        if (!attempt.exists) continue;
        any = true;
        record(attempt.url, attempt.layout, true);
      }
      if (!any) record(root, Layout::profileRoot, true, SkipReason::noCacheDirectory);
    }
    return std::move(roots_);
  }

 private:
  // The first record of a path wins.
  void record(const fsys::path& url, Layout layout, std::optional<bool> exists = std::nullopt,
              std::optional<SkipReason> reason = std::nullopt) {
    // The path text is the key and links are not resolved, so one folder reached by two spellings
    // makes two roots.
    if (!seen_.insert(url.string()).second) return;
    const bool present = exists ? *exists : files_.isDirectory(url);
    // A reason given by the caller stays. An absent root without one must get missing here,
    // because scanCache would otherwise try to list it.
    if (!reason && !present) reason = SkipReason::missing;
    roots_.push_back(DiscoveredCacheRoot{url, layout, present, reason});
  }

  // Tries the Cache_Data folders first and then the plain folders around them. Example: when only
  // Cache/Cache_Data exists, the result has five entries: that one as present, the two other
  // Cache_Data places, Default/Cache and Network/Cache as absent, and none for Cache itself.
  std::vector<CacheDirectoryAttempt> attempts(const fsys::path& profile, Layout defaultLayout) const {
    std::vector<CacheDirectoryAttempt> found;
    for (const char* sub : {"Cache/Cache_Data", "Default/Cache/Cache_Data", "Network/Cache/Cache_Data"})
      found.push_back({profile / sub, defaultLayout, files_.isDirectory(profile / sub)});
    for (const char* sub : {"Cache", "Default/Cache", "Network/Cache"}) {
      const fsys::path folder = profile / sub;
      const bool exists = files_.isDirectory(folder);
      if (exists && files_.isDirectory(folder / "Cache_Data")) continue;  // covered above
      // A plain folder is simpleCache whatever the profile's default layout, so the "_0" name
      // filter in cacheFiles does not apply to it.
      found.push_back({folder, Layout::simpleCache, exists});
    }
    return found;
  }

  // A missing collection is always recorded: every caller asks for it.
  void collection(const fsys::path& folder, Layout defaultLayout, const std::function<bool(const std::string&)>& isProfile) {
    if (!files_.isDirectory(folder)) {
      record(folder, Layout::profileRoot, false, SkipReason::missing);
      return;
    }
    std::vector<std::string> names;
    try {
      names = files_.contentsOfDirectory(folder);
    } catch (const std::exception&) {
      return;  // an unreadable collection has no profiles
    }
    for (const std::string& name : names) {
      const fsys::path profile = folder / name;
      if (!files_.isDirectory(profile) || !isProfile(name)) continue;
      const std::vector<CacheDirectoryAttempt> found = attempts(profile, defaultLayout);
      const bool any = std::any_of(found.begin(), found.end(), [](const auto& attempt) { return attempt.exists; });
      if (any) {
        // The absent places go in as well and record marks them missing, so the report shows what
        // was tried beside what was found.
        for (const CacheDirectoryAttempt& attempt : found) record(attempt.url, attempt.layout, attempt.exists);
      } else {
        for (const CacheDirectoryAttempt& attempt : found) record(attempt.url, attempt.layout, false, SkipReason::missing);
        // The profile gets its own entry after those of its places: the folder is there, but holds
        // nothing to scan.
        record(profile, Layout::profileRoot, true, SkipReason::noCacheDirectory);
      }
    }
  }

  // Recorded only when present, and with a skip reason from the start, so scanCache never lists
  // its files. An absent folder leaves no trace in the report.
  void webKitCache(const fsys::path& folder) {
    if (files_.isDirectory(folder)) record(folder, Layout::webKitNetworkCache, true, SkipReason::unsupportedLayout);
  }

  const WeChatFileManager& files_;
  std::set<std::string> seen_;
  std::vector<DiscoveredCacheRoot> roots_;
};

// The root's direct regular files inside the window; nothing when the root cannot be listed.
std::optional<std::vector<CacheFileRecord>> cacheFiles(const DiscoveredCacheRoot& root,
                                                       std::optional<Timestamp> modifiedAfter,
                                                       const WeChatFileManager& files) {
  std::vector<std::string> names;
  try {
    names = files.contentsOfDirectory(root.url);
  } catch (const std::exception&) {
    // Not the same as an empty list: scanCache turns this into unreadable, while an empty list
    // leads to noCacheFiles.
    return std::nullopt;
  }
  std::vector<CacheFileRecord> records;
  for (const std::string& name : names) {
    const fsys::path url = root.url / name;
    try {
      if (!files.isRegularFile(url)) continue;
    } catch (const std::exception&) {
      // An entry that cannot be examined, perhaps because it vanished after the listing, must not
      // cost the root its other files.
      continue;
    }
    // The newer engine keeps each entry's stream 0 (headers and body) in its "_0" file.
    if (root.layout == Layout::radiumCacheData && !name.ends_with("_0")) continue;
    const std::optional<Timestamp> modifiedAt = files.modificationDate(url);
    // The window drops only files known to be older. A file without a time passes, and so does one
    // modified exactly at the start of the window.
    if (modifiedAfter && modifiedAt && *modifiedAt < *modifiedAfter) continue;
    records.push_back(CacheFileRecord{url, root.url.string(), modifiedAt});
  }
  return records;
}

// Gives the guidance text only for a data root that holds the radium folder but offered nothing to
// scan. Roots count as discovery left them: one that proved unreadable, empty or without links
// still counts as usable, since those reasons are kept in the stats and diagnostics, not in this
// list.
std::optional<std::string> diagnosticMessage(const fsys::path& searchRoot, const std::vector<DiscoveredCacheRoot>& roots,
                                             const WeChatFileManager& files) {
  if (!isLikelyWeChatDataRoot(searchRoot, files) || !files.isDirectory(searchRoot / "Documents/app_data/radium"))
    return std::nullopt;
  const bool usable = std::any_of(roots.begin(), roots.end(), [](const DiscoveredCacheRoot& root) {
    return root.exists && !root.skippedReason &&
           (root.layout == Layout::radiumCacheData || root.layout == Layout::chromiumCacheData ||
            root.layout == Layout::simpleCache);
  });
  if (usable) return std::nullopt;
  return std::string(WeChatArticleCacheScanReport::weChat4ClipboardGuidance);
}

}  // namespace

// Works in passes: discover, list, sort, read, report. A root that cannot be listed or a file that
// cannot be read is noted in the report and the scan goes on.
WeChatArticleCacheScanReport WeChatArticleCacheScanner::scanCache(const fsys::path& searchRootPath,
                                                                   std::optional<Timestamp> modifiedAfter,
                                                                   const WeChatFileManager& files) const {
  const fsys::path searchRoot = withoutTrailingSeparator(searchRootPath);
  const std::vector<DiscoveredCacheRoot> roots = RootDiscovery(files).discover(searchRoot);

  std::map<std::string, CacheRootStats> stats;
  std::vector<CacheFileRecord> fileList;
  for (const DiscoveredCacheRoot& root : roots) {
    // Creates a zeroed entry for each root, skipped ones included, so the lookups by path further
    // down find one. Two roots never share an entry, because record drops repeated paths.
    CacheRootStats& rootStats = stats[root.url.string()];
    if (root.skippedReason) {
      rootStats.skippedReason = root.skippedReason;
      continue;
    }
    auto listed = cacheFiles(root, modifiedAfter, files);
    if (!listed) {
      rootStats.skippedReason = SkipReason::unreadable;
      continue;
    }
    // Counted before reading, so files that later fail to read are included.
    rootStats.scannedFileCount = static_cast<std::int64_t>(listed->size());
    fileList.insert(fileList.end(), listed->begin(), listed->end());
  }

  // Newest first; files without a time last; equal times keep discovery and listing order.
  std::stable_sort(fileList.begin(), fileList.end(), [](const CacheFileRecord& a, const CacheFileRecord& b) {
    return a.modifiedAt.value_or(Timestamp::min()) > b.modifiedAt.value_or(Timestamp::min());
  });

  WeChatArticleCacheScanReport report;
  std::vector<WeChatArticleCandidate> found;
  for (const CacheFileRecord& file : fileList) {
    std::string bytes;
    try {
      bytes = files.contents(file.url, maximumCacheFileBytes);
    } catch (const std::exception&) {
      // The file still counts as scanned. A root whose files all fail to read therefore ends as
      // noArticleCandidates, not as unreadable.
      ++report.unreadableFileCount;
      continue;
    }
    std::vector<WeChatArticleCandidate> inFile = scan(bytes, file.url.string(), file.modifiedAt);
    // An article found in two files of a root adds 2 here but appears once in report.candidates.
    stats[file.rootPath].candidateCount += static_cast<std::int64_t>(inFile.size());
    found.insert(found.end(), std::make_move_iterator(inFile.begin()), std::make_move_iterator(inFile.end()));
  }

  for (const DiscoveredCacheRoot& root : roots) {
    const CacheRootStats& rootStats = stats[root.url.string()];
    WeChatArticleCacheRootDiagnostic diagnostic{root.url.string(), root.layout, root.exists,
                                                rootStats.scannedFileCount, rootStats.candidateCount,
                                                rootStats.skippedReason};
    // A reason set earlier wins. Zero files is tested first because it also means zero candidates
    // and would otherwise be reported as noArticleCandidates.
    if (!diagnostic.skippedReason) {
      if (rootStats.scannedFileCount == 0)
        diagnostic.skippedReason = SkipReason::noCacheFiles;
      else if (rootStats.candidateCount == 0)
        diagnostic.skippedReason = SkipReason::noArticleCandidates;
    }
    report.roots.push_back(std::move(diagnostic));
  }
  // Files were read newest first, so an article keeps the place of its newest source while its
  // largest source supplies the candidate; at equal size the newer one stays.
  report.candidates = deduplicate(found);
  report.scannedFileCount = static_cast<std::int64_t>(fileList.size());
  report.diagnosticMessage = diagnosticMessage(searchRoot, roots, files);
  return report;
}

// Each candidate gets the size of the whole data, not of its link. Sizes are thus equal within one
// call, and deduplicate keeps the first link of each article.
std::vector<WeChatArticleCandidate> WeChatArticleCacheScanner::scan(std::string_view data,
                                                                    const std::string& sourceFilePath,
                                                                    std::optional<Timestamp> sourceModifiedAt) const {
  std::vector<WeChatArticleCandidate> found;
  for (const std::string& link : articleURLStrings(data))
    if (auto candidate = articleCandidate(link, sourceFilePath, sourceModifiedAt, static_cast<std::int64_t>(data.size())))
      found.push_back(std::move(*candidate));
  return deduplicate(found);
}

// Searches the bytes without parsing the cache format, and stretches each hit up to the first byte
// that cannot belong to a link: /s?mid=1 followed by a quote ends after the 1. The match is exact,
// so another scheme or upper-case letters in the host are not found.
std::vector<std::string> WeChatArticleCacheScanner::articleURLStrings(std::string_view data) {
  const std::string pattern = "https://" + std::string(site_hosts::kWeChatArticleHost) + "/s?";
  std::vector<std::string> links;
  if (data.size() < pattern.size()) return links;
  // 33 to 126 is printable ASCII without the blank. The excluded characters are those that
  // commonly close a link in HTML, JSON or script text. An escaped ampersand passes through whole
  // and is undone later by cleanInput.
  const auto isLinkByte = [](unsigned char byte) {
    return byte >= 33 && byte <= 126 && byte != '"' && byte != '\'' && byte != '<' && byte != '>' && byte != '\\' &&
           byte != '`';
  };
  std::size_t i = 0;
  while (i + pattern.size() <= data.size()) {
    const std::size_t at = data.find(pattern, i);
    if (at == std::string_view::npos) break;
    std::size_t end = at;
    while (end < data.size() && isLinkByte(static_cast<unsigned char>(data[end]))) ++end;
    links.emplace_back(data.substr(at, end - at));
    // Goes on behind the link, so a second link start joined to it without a break stays part of
    // the first. The at + 1 guarantees progress.
    i = std::max(end, at + 1);
  }
  return links;
}

// Cuts only the candidate list; roots, counts and message go on describing the whole scan.
WeChatArticleCacheScanReport WeChatArticleCacheScanReport::limitingCandidates(std::int64_t limit) const {
  WeChatArticleCacheScanReport limited = *this;
  // The test comes before the cast, which would turn -1 into a huge size and keep everything.
  const std::size_t keep = limit < 1 ? 0 : static_cast<std::size_t>(limit);
  if (limited.candidates.size() > keep)
    limited.candidates.erase(limited.candidates.begin() + static_cast<std::ptrdiff_t>(keep), limited.candidates.end());
  return limited;
}

namespace {
// These texts are the stored form: after a change, valueOf no longer recognises values stored
// before. A new enum case needs a row and a larger array size, or toRaw returns an empty text for
// it.
constexpr std::array<std::pair<WeChatArticleCacheLayout, std::string_view>, 5> kLayoutNames{{
    {Layout::radiumCacheData, "radiumCacheData"},
    {Layout::chromiumCacheData, "chromiumCacheData"},
    {Layout::simpleCache, "simpleCache"},
    {Layout::profileRoot, "profileRoot"},
    {Layout::webKitNetworkCache, "webKitNetworkCache"},
}};
constexpr std::array<std::pair<WeChatArticleCacheSkipReason, std::string_view>, 6> kSkipReasonNames{{
    {SkipReason::missing, "missing"},
    {SkipReason::noCacheDirectory, "noCacheDirectory"},
    {SkipReason::noCacheFiles, "noCacheFiles"},
    {SkipReason::noArticleCandidates, "noArticleCandidates"},
    {SkipReason::unreadable, "unreadable"},
    {SkipReason::unsupportedLayout, "unsupportedLayout"},
}};

template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [candidate, name] : table)
    if (candidate == value) return name;
  return {};
}

template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view raw) {
  // Compares exactly, case included; an unknown text gives nothing rather than a default.
  for (const auto& [candidate, name] : table)
    if (name == raw) return candidate;
  return std::nullopt;
}
}  // namespace

std::string_view toRaw(WeChatArticleCacheLayout value) { return nameOf(kLayoutNames, value); }
std::string_view toRaw(WeChatArticleCacheSkipReason value) { return nameOf(kSkipReasonNames, value); }
template <>
std::optional<WeChatArticleCacheLayout> fromRaw<WeChatArticleCacheLayout>(std::string_view raw) {
  return valueOf(kLayoutNames, raw);
}
template <>
std::optional<WeChatArticleCacheSkipReason> fromRaw<WeChatArticleCacheSkipReason>(std::string_view raw) {
  return valueOf(kSkipReasonNames, raw);
}

}  // namespace ls
