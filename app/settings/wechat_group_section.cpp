/*
 * Holds an editable copy of the WeChat import settings for a settings view and writes it back to
 * the store. load() fills config_ and its twin saved_; most setters then change config_ and call
 * save(), which makes config_ the new saved_ or, when the store throws, puts saved_ back. The
 * search runs beside this: setSearchText() starts a background lookup, and its answer is checked
 * against searchGeneration_ before it may touch results_. Views hear of settings through changed()
 * and of the search through searchChanged().
 */
#include "app/settings/wechat_group_section.h"

#include <QDateTime>
#include <QFileInfo>
#include <QVariantMap>

#include <algorithm>
#include <utility>

#include "app/settings/background_call.h"
#include "app/settings/folder_check.h"
#include "app/ui/user_error_text.h"
#include "core/log/log.h"
#include "core/text/text.h"
#include "import/runs/wechat_db_settings.h"

namespace ls {

WeChatGroupSection::WeChatGroupSection(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

void WeChatGroupSection::setEnabled(bool value) {
  // Assigning the value already held ends here, so it causes no store write, no rescheduling and
  // no signal.
  if (config_.enabled == value) return;
  config_.enabled = value;
  save();
}

void WeChatGroupSection::setAutoImportEnabled(bool value) {
  if (config_.autoImportEnabled == value) return;
  config_.autoImportEnabled = value;
  save();
}

void WeChatGroupSection::setAutoImportInterval(int minutes) {
  int clamped = std::clamp(minutes, kMinInterval, kMaxInterval);
  // Rounds down to a step counted from the minimum: 13 gives 5 + (8 / 5) * 5 = 10. The clamp
  // before it keeps the difference from going negative and caps the result: 999 becomes 240, which
  // is itself on a step.
  clamped = kMinInterval + (clamped - kMinInterval) / kIntervalStep * kIntervalStep;
  // Compared after rounding, so 12 while 10 is held is no change and stores nothing.
  if (config_.autoImportIntervalMinutes == clamped) return;
  config_.autoImportIntervalMinutes = clamped;
  save();
}

// Does not call save(), so half-typed paths never reach the store on their own. The next search
// already reads the typed path, and a refused save of another setting puts the previous root back.
void WeChatGroupSection::setRoot(const QString& root) {
  const std::string value = root.toStdString();
  if (config_.decryptedDbRoot == value) return;
  config_.decryptedDbRoot = value;
  emit changed();
}

QVariantList WeChatGroupSection::groups() const {
  QVariantList rows;
  for (const auto& group : config_.groups) {
    // Removed groups stay in the list with enabled off, so they have to be filtered out here.
    if (!group.enabled) continue;
    rows.append(QVariantMap{{QStringLiteral("username"), QString::fromStdString(group.username)},
                            {QStringLiteral("label"), QString::fromStdString(group.label)}});
  }
  return rows;
}

QString WeChatGroupSection::selectedCountText() const {
  const auto count = std::count_if(config_.groups.begin(), config_.groups.end(), [](const auto& g) { return g.enabled; });
  if (count == 0) return {};
  return QStringLiteral("已选 %1 个群").arg(count);
}

void WeChatGroupSection::setSearchText(const QString& text) {
  if (searchText_ == text) return;
  // The raw text is kept, spaces included, so the field shows what was typed; trimming is done
  // only for the keyword.
  searchText_ = text;
  if (text::trimSpaces(text.toStdString()).empty()) {
    // The failure line stays until the next search.
    ++searchGeneration_;
    results_.clear();
  } else {
    refreshSearchResults();
  }
  // One signal serves both branches: refreshSearchResults() emits nothing when it starts, so this
  // is what makes the view show the scanning state.
  emit searchChanged();
}

QString WeChatGroupSection::scanState() const {
  switch (scanState_) {
    case ScanState::idle: return QStringLiteral("idle");
    case ScanState::scanning: return QStringLiteral("scanning");
    case ScanState::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("idle");
}

QVariantList WeChatGroupSection::results() const {
  QVariantList rows;
  // results_ may hold more rows than are shown, up to the 30 of the query's limit; the cut to 20
  // is made only here, and allResults() still returns the rest.
  const std::size_t shown = std::min(results_.size(), WeChatChatroomSearch::shownResults);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& result = results_[i];
    // Worked out on each read from the current whitelist, not stored with the result. A group that
    // was removed is still in the list but disabled, so it counts as not added and can be picked
    // again.
    const bool added = std::any_of(config_.groups.begin(), config_.groups.end(), [&](const auto& g) {
      return g.username == result.entry.username && g.enabled;
    });
    rows.append(QVariantMap{
        {QStringLiteral("username"), QString::fromStdString(result.entry.username)},
        {QStringLiteral("label"), QString::fromStdString(result.entry.label)},
        {QStringLiteral("activity"),
         result.daysAgo ? QString::fromStdString(WeChatChatroomSearch::activityLabel(*result.daysAgo)) : QString()},
        {QStringLiteral("added"), added},
    });
  }
  return rows;
}

QString WeChatGroupSection::imageCacheLine(const ArticleImageCache::CacheInfo& info) {
  return QString::fromStdString(info.channel) + QStringLiteral("：") +
         (info.directoryExists ? QStringLiteral("目录已创建") : QStringLiteral("目录未创建")) + QStringLiteral("，") +
         QString::number(info.fileCount) + QStringLiteral(" 张图片，") + QString::fromStdString(info.formattedSize());
}

QString WeChatGroupSection::lastRefresh(const QString& root) {
  // Without this check an empty root would make the path "/message", at the top of the file
  // system.
  if (root.isEmpty()) return {};
  const QFileInfo message(root + QStringLiteral("/message"));
  if (!message.exists()) return {};
  const QDateTime modified = message.lastModified();
  if (!modified.isValid()) return {};
  return modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void WeChatGroupSection::load() {
  if (deps_.founderFeaturesEnabled) {
    config_ = loadWeChatDbConfig(*deps_.settings);
    // An autodetected copy is only shown; the next save stores it.
    if (config_.decryptedDbRoot.empty() && deps_.autodetectRoot) {
      // Goes straight into config_, as the copy is only read. A detected script takes another way,
      // into proposedScript_, and waits for confirmRefreshScript().
      if (auto found = deps_.autodetectRoot()) config_.decryptedDbRoot = found->string();
    }
    // Cleared first, so a reload after a script was confirmed does not keep showing an old
    // proposal.
    proposedScript_.clear();
    if (config_.confirmedRefreshScriptPath.empty() && deps_.autodetectRefreshScript) {
      if (auto found = deps_.autodetectRefreshScript()) proposedScript_ = QString::fromStdString(found->string());
    }
    // Has to follow the autodetection, since root() reads the path that may just have been filled
    // in.
    lastRefreshText_ = lastRefresh(root());
    problem_.clear();
    saved_ = config_;
    emit changed();
  }
  // Outside the founder check: the image cache line is fetched even when the configuration is not
  // loaded.
  if (deps_.imageCacheInfo) {
    runInBackground(this, deps_.imageCacheInfo, [this](const BackgroundOutcome<ArticleImageCache::CacheInfo>& outcome) {
      // A failed lookup leaves the line shown before as it is.
      if (!outcome.value) return;
      imageCacheInfo_ = imageCacheLine(*outcome.value);
      emit imageCacheInfoChanged();
    });
  }
}

// Each stored change ends here. On success the order is saved_, the old refusal message, the
// rescheduling, then changed(); on failure config_ is rolled back and setProblem() emits changed()
// instead, so the caller has nothing to undo.
bool WeChatGroupSection::save() {
  try {
    storeWeChatDbConfig(*deps_.settings, config_);
  } catch (const std::exception& error) {
    logger("WeChatSettings").error(std::string("could not store the WeChat settings: ") + errorDetail(error));
    // A change that looked saved would be gone at the next start.
    config_ = saved_;
    // applyRoot() has already set this text for the new folder, so it is worked out again for the
    // root just put back.
    lastRefreshText_ = lastRefresh(root());
    setProblem(QStringLiteral("没有保存：") + QString::fromStdString(userErrorText(error)));
    // Must come after setProblem(), which resets the flag.
    refusalShown_ = true;
    return false;
  }
  saved_ = config_;
  // Clears only a message left by an earlier refused save. Any other problem, such as a folder
  // that cannot be read, survives an unrelated successful save.
  if (std::exchange(refusalShown_, false)) problem_.clear();
  if (deps_.rescheduleAutoImport) deps_.rescheduleAutoImport();
  emit changed();
  return true;
}

void WeChatGroupSection::setProblem(QString problem) {
  // Marks the text as an ordinary problem; save() raises the flag again for its own refusals.
  refusalShown_ = false;
  problem_ = std::move(problem);
  emit changed();
}

void WeChatGroupSection::chooseRoot() {
  if (!deps_.chooseFolder) {
    // With no picker injected the method ends here, and the answer comes back later through
    // rootChosen(). Both ways meet in applyRoot().
    emit rootFolderRequested(FolderCheck::dialogStart(root()));
    return;
  }
  if (const auto chosen = deps_.chooseFolder(root())) applyRoot(*chosen);
}

void WeChatGroupSection::rootChosen(const QUrl& folder) {
  // A URL that is not a local file is dropped without a message, leaving the root unchanged.
  if (folder.isLocalFile()) applyRoot(folder.toLocalFile());
}

void WeChatGroupSection::applyRoot(const QString& folder) {
  // The copy is only read, so a folder the app cannot write into is fine.
  if (auto problem = FolderCheck::problem(folder.toStdString(), FolderCheck::Access::read)) {
    setProblem(QString::fromStdString(*problem));
    return;
  }
  // Cleared before save(), so that a refusal reported by save() is not wiped.
  problem_.clear();
  config_.decryptedDbRoot = folder.toStdString();
  // Set ahead of save(), whose changed() then announces the new folder and its refresh time
  // together.
  lastRefreshText_ = lastRefresh(folder);
  save();
}

void WeChatGroupSection::addGroup(const QString& username, const QString& label) {
  const std::string name = username.toStdString();
  auto existing = std::find_if(config_.groups.begin(), config_.groups.end(), [&](const auto& g) { return g.username == name; });
  if (existing != config_.groups.end()) {
    // Switching the old entry back on avoids a duplicate username and keeps its place and its
    // earlier label; the label passed in is ignored in this case.
    existing->enabled = true;
  } else {
    config_.groups.push_back({name, label.toStdString(), true});
  }
  if (!save()) return;  // the search stays, to add the group again
  // A search still running would otherwise refill the list cleared below.
  ++searchGeneration_;
  searchText_.clear();
  results_.clear();
  emit searchChanged();
}

void WeChatGroupSection::removeGroup(const QString& username) {
  const std::string name = username.toStdString();
  auto existing = std::find_if(config_.groups.begin(), config_.groups.end(), [&](const auto& g) { return g.username == name; });
  // The entry is disabled rather than erased, so adding the group again restores its position and
  // label.
  if (existing != config_.groups.end()) existing->enabled = false;
  save();
  // The "added" mark in results() depends on the whitelist, so the search rows have to be read
  // again too.
  emit searchChanged();
}

void WeChatGroupSection::confirmRefreshScript(const QString& path) {
  const std::filesystem::path script(path.toStdString());
  std::error_code error;
  // A relative path is refused because its meaning would change with the working directory. The
  // error_code overload makes a path that cannot be examined count as no regular file instead of
  // throwing.
  if (path.isEmpty() || !script.is_absolute() || !std::filesystem::is_regular_file(script, error)) {
    setProblem(QStringLiteral("刷新脚本不存在或不是普通文件：") + path);
    return;
  }
  problem_.clear();
  config_.confirmedRefreshScriptPath = script.string();
  // After a refused save the proposal stays, so the user can confirm it again.
  if (save()) proposedScript_.clear();
}

void WeChatGroupSection::chooseRefreshScript() {
  // The confirmed script comes first, then the proposal; with neither, start is empty. The
  // injected picker receives the file path itself, the signal only its folder.
  const QString start = refreshScriptPath().isEmpty() ? proposedScript_ : refreshScriptPath();
  if (!deps_.chooseFile) {
    emit refreshScriptRequested(
        FolderCheck::dialogStart(start.isEmpty() ? QString() : QFileInfo(start).absolutePath()));
    return;
  }
  if (auto chosen = deps_.chooseFile(start)) confirmRefreshScript(*chosen);
}

void WeChatGroupSection::refreshScriptChosen(const QUrl& file) {
  if (file.isLocalFile()) confirmRefreshScript(file.toLocalFile());
}

void WeChatGroupSection::forgetRefreshScript() {
  if (config_.confirmedRefreshScriptPath.empty()) return;
  // No proposal takes its place until load() runs the autodetection again.
  config_.confirmedRefreshScriptPath.clear();
  save();
}

void WeChatGroupSection::refreshSearchResults() {
  const std::string keyword = text::trimSpaces(searchText_.toStdString());
  // Raised before the empty check, so an empty keyword also discards a running search. Typing "a"
  // and then "ab" may give numbers 1 and 2; the callback holding 1 then finds 2 and returns.
  const std::uint64_t generation = ++searchGeneration_;
  if (keyword.empty()) {
    results_.clear();
    scanState_ = ScanState::idle;
    return;
  }
  scanState_ = ScanState::scanning;
  scanMessage_.clear();
  const std::filesystem::path rootPath(config_.decryptedDbRoot);
  const Timestamp now = deps_.now ? deps_.now() : std::chrono::system_clock::now();
  // The worker gets copies of the root, keyword, time and lookup instead of this, because the user
  // can change config_ while it runs.
  runInBackground(
      this,
      [rootPath, keyword, now, lookup = deps_.lastMessageTime] {
        return WeChatChatroomSearch::search(
            rootPath, keyword,
            [&](const std::string& username) { return lookup ? lookup(rootPath, username) : std::nullopt; }, now);
      },
      [this, generation, keyword](const BackgroundOutcome<std::vector<WeChatGroupSearchResult>>& outcome) {
        // A newer search (or a cleared field) replaced this one.
        if (generation != searchGeneration_) return;
        // An outcome without a value becomes an empty list, and so ends in the same state and
        // message as a search with no match.
        results_ = outcome.value.value_or(std::vector<WeChatGroupSearchResult>{});
        if (results_.empty()) {
          scanState_ = ScanState::failed;
          scanMessage_ = QStringLiteral("未找到匹配「") + QString::fromStdString(keyword) + QStringLiteral("」的群");
        } else {
          scanState_ = ScanState::idle;
          scanMessage_.clear();
        }
        emit searchChanged();
        // Sent only for the search that is still current, and after searchChanged(), so listeners
        // find the results in place.
        emit searchFinished();
      });
}

}  // namespace ls
