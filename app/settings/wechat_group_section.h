#pragma once

// The "微信群文章导入" section: the switch, automatic import every 5 to 240 minutes, the folder of
// the decrypted copy, the refresh script the app may run, the whitelist of groups with a search
// of the copy's contacts, the copy's refresh time and the image cache line. Every change stores
// the whole configuration under "wechat_db_config" and reschedules the WeChat loop.
//
// The refresh script is a program on the user's disk: an autodetected one is only proposed, shown
// with its whole path, and runs only once the user confirmed that path here. The group search
// runs off the interface thread; a search that a newer one replaced is dropped.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/settings/wechat_chatroom_search.h"
#include "core/time/timestamp.h"
#include "import/images/article_image_cache.h"
#include "import/wechat/wechat_db_config.h"

namespace ls {

class SettingsStore;

class WeChatGroupSection : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed FINAL)
  Q_PROPERTY(bool autoImportEnabled READ autoImportEnabled WRITE setAutoImportEnabled NOTIFY changed FINAL)
  Q_PROPERTY(int autoImportInterval READ autoImportInterval WRITE setAutoImportInterval NOTIFY changed FINAL)
  Q_PROPERTY(QString root READ root WRITE setRoot NOTIFY changed FINAL)
  Q_PROPERTY(QString lastRefreshText READ lastRefreshText NOTIFY changed FINAL)
  // {username, label} of the enabled groups, in whitelist order.
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed FINAL)
  Q_PROPERTY(QString selectedCountText READ selectedCountText NOTIFY changed FINAL)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged FINAL)
  // "idle", "scanning" or "failed".
  Q_PROPERTY(QString scanState READ scanState NOTIFY searchChanged FINAL)
  Q_PROPERTY(QString scanMessage READ scanMessage NOTIFY searchChanged FINAL)
  // {username, label, activity, added} of the first 20 results.
  Q_PROPERTY(QVariantList results READ results NOTIFY searchChanged FINAL)
  Q_PROPERTY(QString imageCacheInfo READ imageCacheInfo NOTIFY imageCacheInfoChanged FINAL)
  Q_PROPERTY(QString refreshScriptPath READ refreshScriptPath NOTIFY changed FINAL)
  Q_PROPERTY(QString proposedRefreshScriptPath READ proposedRefreshScriptPath NOTIFY changed FINAL)
  Q_PROPERTY(QString problem READ problem NOTIFY changed FINAL)

 public:
  static constexpr int kMinInterval = 5;
  static constexpr int kMaxInterval = 240;
  static constexpr int kIntervalStep = 5;

  struct Dependencies {
    std::shared_ptr<SettingsStore> settings;
    // The load reads the configuration only with founder features on.
    bool founderFeaturesEnabled = false;
    std::function<void()> rescheduleAutoImport;
    std::function<std::optional<std::filesystem::path>()> autodetectRoot;
    std::function<std::optional<std::filesystem::path>()> autodetectRefreshScript;
    // A group's last message time: the activity index when it is built, else the copy itself.
    // Called on a worker thread.
    std::function<std::optional<Timestamp>(const std::filesystem::path& root, const std::string& username)>
        lastMessageTime;
    // Called on a worker thread.
    std::function<ArticleImageCache::CacheInfo()> imageCacheInfo;
    std::function<Timestamp()> now;
    // Pickers starting in the given place; nothing when cancelled. Empty: the view picks
    // (rootFolderRequested, refreshScriptRequested) and calls back.
    std::function<std::optional<QString>(const QString& startFolder)> chooseFolder;
    std::function<std::optional<QString>(const QString& startFolder)> chooseFile;
  };

  explicit WeChatGroupSection(Dependencies dependencies, QObject* parent = nullptr);

  bool enabled() const { return config_.enabled; }
  void setEnabled(bool value);
  bool autoImportEnabled() const { return config_.autoImportEnabled; }
  void setAutoImportEnabled(bool value);
  int autoImportInterval() const { return static_cast<int>(config_.autoImportIntervalMinutes); }
  void setAutoImportInterval(int minutes);
  QString root() const { return QString::fromStdString(config_.decryptedDbRoot); }
  // Typing changes the field only; the next save stores it.
  void setRoot(const QString& root);
  QString lastRefreshText() const { return lastRefreshText_; }
  QVariantList groups() const;
  QString selectedCountText() const;
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  QString scanState() const;
  QString scanMessage() const { return scanMessage_; }
  QVariantList results() const;
  QString imageCacheInfo() const { return imageCacheInfo_; }
  QString refreshScriptPath() const { return QString::fromStdString(config_.confirmedRefreshScriptPath); }
  QString proposedRefreshScriptPath() const { return proposedScript_; }
  QString problem() const { return problem_; }
  const WeChatDbConfig& config() const { return config_; }
  const std::vector<WeChatGroupSearchResult>& allResults() const { return results_; }

  // "channel：目录已创建，n 张图片，size".
  static QString imageCacheLine(const ArticleImageCache::CacheInfo& info);
  // The modification time of "<root>/message" as local "yyyy-MM-dd HH:mm"; empty when unknown.
  static QString lastRefresh(const QString& root);

  Q_INVOKABLE void load();
  // A folder picked here is stored when it exists and can be read.
  Q_INVOKABLE void chooseRoot();
  Q_INVOKABLE void rootChosen(const QUrl& folder);
  Q_INVOKABLE void addGroup(const QString& username, const QString& label);
  Q_INVOKABLE void removeGroup(const QString& username);
  // Lets the app run the script at this exact path (an existing regular file).
  Q_INVOKABLE void confirmRefreshScript(const QString& path);
  Q_INVOKABLE void chooseRefreshScript();
  Q_INVOKABLE void refreshScriptChosen(const QUrl& file);
  Q_INVOKABLE void forgetRefreshScript();

 signals:
  void changed();
  void searchChanged();
  void imageCacheInfoChanged();
  void searchFinished();
  void rootFolderRequested(const QUrl& startFolder);
  void refreshScriptRequested(const QUrl& startFolder);

 private:
  enum class ScanState { idle, scanning, failed };
  // False when the store refused the change: the section then shows what is stored and says why.
  bool save();
  void refreshSearchResults();
  void setProblem(QString problem);
  void applyRoot(const QString& folder);

  Dependencies deps_;
  WeChatDbConfig config_;
  WeChatDbConfig saved_;  // the stored config as shown (with an autodetected copy), put back when a save fails
  QString lastRefreshText_;
  QString searchText_;
  ScanState scanState_ = ScanState::idle;
  QString scanMessage_;
  std::vector<WeChatGroupSearchResult> results_;
  QString imageCacheInfo_;
  QString proposedScript_;
  QString problem_;
  bool refusalShown_ = false;  // problem_ says a save was refused
  std::uint64_t searchGeneration_ = 0;
};

}  // namespace ls
