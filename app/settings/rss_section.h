#pragma once

// The "RSS 订阅" section: the feed switch, automatic fetching every 15 to 360 minutes and the
// feeds. Every change stores the whole configuration under "rss_config" and reschedules the feed
// loop. A new feed is listed under its address at once; its title (the first entry's) comes from
// one fetch off the interface thread, and is dropped when the feed was removed meanwhile.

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
  const RssConfig& config() const { return config_; }

  // The feed's title: the first entry's, else the URL.
  static std::string titleFromFeed(const std::string& body, const std::string& url);

  Q_INVOKABLE void load();
  Q_INVOKABLE void addFeed();
  Q_INVOKABLE void removeFeed(const QString& url);

 signals:
  void changed();
  void addUrlChanged();
  // A title fetch ended (applied or dropped); for tests and the screenshots.
  void titleFetchFinished(const QString& url);

 private:
  void save();

  Dependencies deps_;
  RssConfig config_;
  QString addUrl_;
};

}  // namespace ls
