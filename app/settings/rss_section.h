#pragma once

// The "RSS 订阅" section: the feed switch, automatic fetching every 15 to 360 minutes and the
// feeds. Every change stores the whole configuration under "rss_config" and reschedules the feed
// loop. A new address is fetched once off the interface thread and listed only when it is a feed,
// under the feed's own title; otherwise the section says in words why it was not added.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <string>

#include "import/settings/rss_config.h"

namespace ls {

class SettingsStore;

class RssSection : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed FINAL)
  Q_PROPERTY(bool autoImportEnabled READ autoImportEnabled WRITE setAutoImportEnabled NOTIFY changed FINAL)
  Q_PROPERTY(int autoImportInterval READ autoImportInterval WRITE setAutoImportInterval NOTIFY changed FINAL)
  // {url, title} of the enabled feeds, in stored order; the title reads "未命名" when empty.
  Q_PROPERTY(QVariantList feeds READ feeds NOTIFY changed FINAL)
  Q_PROPERTY(QString feedCountText READ feedCountText NOTIFY changed FINAL)
  Q_PROPERTY(QString addUrl READ addUrl WRITE setAddUrl NOTIFY addUrlChanged FINAL)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY addUrlChanged FINAL)
  // A new address is being checked.
  Q_PROPERTY(bool checking READ checking NOTIFY addUrlChanged FINAL)
  // What became of the last address given: checking, added, or why it was refused.
  Q_PROPERTY(QString addMessage READ addMessage NOTIFY addUrlChanged FINAL)
  Q_PROPERTY(bool addRefused READ addRefused NOTIFY addUrlChanged FINAL)

 public:
  static constexpr int kMinInterval = 15;
  static constexpr int kMaxInterval = 360;
  static constexpr int kIntervalStep = 15;

  struct Dependencies {
    std::shared_ptr<SettingsStore> settings;
    // (Re)starts the automatic feed import from the stored configuration.
    std::function<void()> rescheduleAutoImport;
    // The body of a URL; blocking, called on a worker thread; throws on failure.
    std::function<std::string(const std::string& url)> fetch;
  };

  explicit RssSection(Dependencies dependencies, QObject* parent = nullptr);

  bool enabled() const { return config_.enabled; }
  void setEnabled(bool value);
  bool autoImportEnabled() const { return config_.autoImportEnabled; }
  void setAutoImportEnabled(bool value);
  int autoImportInterval() const { return static_cast<int>(config_.autoImportIntervalMinutes); }
  // Kept inside 15...360 on the 15-minute grid.
  void setAutoImportInterval(int minutes);
  QVariantList feeds() const;
  QString feedCountText() const;
  QString addUrl() const { return addUrl_; }
  void setAddUrl(const QString& text);
  bool canAdd() const;
  bool checking() const { return checking_; }
  QString addMessage() const { return addMessage_; }
  bool addRefused() const { return addRefused_; }
  const RssConfig& config() const { return config_; }

  // The name a feed is listed under: its own title, else its address.
  static std::string titleFromFeed(const std::string& body, const std::string& url);

  Q_INVOKABLE void load();
  Q_INVOKABLE void addFeed();
  Q_INVOKABLE void removeFeed(const QString& url);

 signals:
  void changed();
  void addUrlChanged();
  // The check of a new address ended (added or refused); for tests and the screenshots.
  void addChecked(const QString& url);

 private:
  // False when the store refused the change: the section then shows what is stored and says why,
  // after `refusal` ("没有保存：" unless the change was an add).
  bool save(const QString& refusal = QStringLiteral("没有保存："));
  void setAddState(bool checking, QString message, bool refused);
  void finishCheck(const std::string& url, const std::string& title, const std::string& refusal);

  Dependencies deps_;
  RssConfig config_;
  QString addUrl_;
  bool checking_ = false;
  QString addMessage_;
  bool addRefused_ = false;
  bool refusalShown_ = false;  // addMessage_ says a save was refused
};

}  // namespace ls
