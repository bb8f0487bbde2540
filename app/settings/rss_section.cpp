#include "app/settings/rss_section.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

#include "app/settings/background_call.h"
#include "core/text/text.h"
#include "import/feeds/feed_parser.h"

namespace ls {

RssSection::RssSection(Dependencies dependencies, QObject* parent) : QObject(parent), deps_(std::move(dependencies)) {}

void RssSection::setEnabled(bool value) {
  if (config_.enabled == value) return;
  config_.enabled = value;
  save();
}

void RssSection::setAutoImportEnabled(bool value) {
  if (config_.autoImportEnabled == value) return;
  config_.autoImportEnabled = value;
  save();
}

void RssSection::setAutoImportInterval(int minutes) {
  int clamped = std::clamp(minutes, kMinInterval, kMaxInterval);
  clamped = kMinInterval + (clamped - kMinInterval) / kIntervalStep * kIntervalStep;
  if (config_.autoImportIntervalMinutes == clamped) return;
  config_.autoImportIntervalMinutes = clamped;
  save();
}

QVariantList RssSection::feeds() const {
  QVariantList rows;
  for (const auto& feed : config_.enabledFeeds()) {
    rows.append(QVariantMap{
        {QStringLiteral("url"), QString::fromStdString(feed.url)},
        {QStringLiteral("title"), feed.title.empty() ? QStringLiteral("未命名") : QString::fromStdString(feed.title)},
    });
  }
  return rows;
}

QString RssSection::feedCountText() const {
  const auto count = config_.enabledFeeds().size();
  if (count == 0) return {};
  return QStringLiteral("已订阅 %1 个源").arg(count);
}

void RssSection::setAddUrl(const QString& text) {
  if (addUrl_ == text) return;
  addUrl_ = text;
  emit addUrlChanged();
}

bool RssSection::canAdd() const { return !text::trimSpaces(addUrl_.toStdString()).empty(); }

std::string RssSection::titleFromFeed(const std::string& body, const std::string& url) {
  const auto items = FeedParser::parse(body);
  if (items.empty()) return url;
  return items.front().title;
}

void RssSection::load() {
  config_ = RssConfig::load(*deps_.settings);
  emit changed();
}

void RssSection::save() {
  RssConfig::save(*deps_.settings, config_);
  if (deps_.rescheduleAutoImport) deps_.rescheduleAutoImport();
  emit changed();
}

void RssSection::addFeed() {
  const std::string url = text::trimWhitespace(addUrl_.toStdString());
  if (url.empty()) return;
  const bool listed = std::any_of(config_.feeds.begin(), config_.feeds.end(), [&](const auto& f) { return f.url == url; });
  if (listed) return;
  config_.feeds.push_back({url, url, true});
  setAddUrl({});
  save();
  if (!deps_.fetch) return;
  runInBackground(
      this, [fetch = deps_.fetch, url] { return titleFromFeed(fetch(url), url); },
      [this, url](const BackgroundOutcome<std::string>& outcome) {
        const QString key = QString::fromStdString(url);
        auto entry = std::find_if(config_.feeds.begin(), config_.feeds.end(), [&](const auto& f) { return f.url == url; });
        if (outcome.value && entry != config_.feeds.end()) {
          entry->title = *outcome.value;
          save();
        }
        emit titleFetchFinished(key);
      });
}

void RssSection::removeFeed(const QString& url) {
  const std::string key = url.toStdString();
  std::erase_if(config_.feeds, [&](const auto& f) { return f.url == key; });
  save();
}

}  // namespace ls
