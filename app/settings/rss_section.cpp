/*
 * Keeps an in-memory copy of the feed configuration and writes it back after an edit. The switch,
 * interval and list edits change config_ first and then go through save(), which either stores the
 * copy and restarts the feed loop or falls back to what is stored. Adding an address takes two
 * steps: addFeed() validates it and starts a background check, and finishCheck() later updates the
 * list. load() has to run first, or an edit would store a configuration built from defaults.
 */
#include "app/settings/rss_section.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <utility>

#include "app/services/network_pool.h"
#include "app/settings/background_call.h"
#include "app/ui/user_error_text.h"
#include "core/log/log.h"
#include "core/net/url.h"
#include "core/text/text.h"
#include "import/feeds/feed_parser.h"

namespace ls {

RssSection::RssSection(Dependencies dependencies, QObject* parent) : QObject(parent), deps_(std::move(dependencies)) {}

void RssSection::setEnabled(bool value) {
  // An unchanged value returns before save(), so it neither writes the store nor restarts the feed
  // loop.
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
  // Integer division rounds down to the grid after clamping: 100 gives 15 + 85 / 15 * 15 = 90,
  // while 5 becomes 15 and 500 becomes 360.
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

bool RssSection::canAdd() const { return !checking_ && !text::trimSpaces(addUrl_.toStdString()).empty(); }

// Applies the same title rule as checkFeed(), but does not ask whether the body is a feed at all.
std::string RssSection::titleFromFeed(const std::string& body, const std::string& url) {
  const FeedDocument document = FeedParser::read(body);
  return document.title.empty() ? url : document.title;
}

namespace {

// The result of checking a new address: the feed's title, or why it is no feed to subscribe to.
struct FeedCheck {
  std::string title;
  std::string refusal;
};

bool isWebAddress(const std::string& text) {
  const auto url = Url::parse(text);
  if (!url || !url->scheme() || !url->hasNonEmptyHost()) return false;
  const std::string scheme = text::asciiLower(*url->scheme());
  return scheme == "http" || scheme == "https";
}

// Runs on a worker thread, so it uses only its arguments. Exactly one field carries the outcome:
// an empty refusal means success, and the title then falls back to the address.
FeedCheck checkFeed(const std::function<std::string(const std::string&)>& fetch, const std::string& url) {
  std::string body;
  try {
    body = fetch(url);
  } catch (...) {
    return {{}, "无法获取这个地址（" + userErrorClause(std::current_exception()) + "）。"};
  }
  const FeedDocument document = FeedParser::read(body);
  if (!document.isFeed) return {{}, "这个地址打开的是网页或其他内容，不是 RSS/Atom 订阅源。请找到网站的订阅源地址（常以 /feed、/rss 或 .xml 结尾）。"};
  return {document.title.empty() ? url : document.title, {}};
}

}  // namespace

void RssSection::setAddState(bool checking, QString message, bool refused) {
  // Cleared even when nothing else changes, so a message set from here on is not taken for a save
  // refusal. save() therefore raises the flag only after calling this.
  refusalShown_ = false;
  if (checking == checking_ && message == addMessage_ && refused == addRefused_) return;
  checking_ = checking;
  addMessage_ = std::move(message);
  addRefused_ = refused;
  emit addUrlChanged();
}

void RssSection::load() {
  config_ = RssConfig::load(*deps_.settings);
  emit changed();
}

// Puts config_ back to the stored state on failure, so callers must not assume their edit is still
// there after false. checking_ is passed through unchanged because a switch can be flipped while
// an address is being checked.
bool RssSection::save(const QString& refusal) {
  try {
    RssConfig::store(*deps_.settings, config_);
  } catch (const std::exception& error) {
    logger("FeedSettings").error(std::string("could not store the feed settings: ") + errorDetail(error));
    // A switch or a feed that looked saved would be gone at the next start.
    config_ = RssConfig::load(*deps_.settings);
    setAddState(checking_, refusal + QString::fromStdString(userErrorText(error)), true);
    refusalShown_ = true;
    emit changed();
    return false;
  }
  // Removes only a message left by an earlier refused save; the outcome of an address check stays
  // visible.
  if (std::exchange(refusalShown_, false)) setAddState(checking_, {}, false);
  // Must follow the store, since the loop restarts from the stored configuration.
  if (deps_.rescheduleAutoImport) deps_.rescheduleAutoImport();
  emit changed();
  return true;
}

void RssSection::addFeed() {
  const std::string url = text::trimWhitespace(addUrl_.toStdString());
  if (url.empty() || checking_) return;
  // Searches all stored feeds, not just the enabled ones that feeds() returns.
  const bool listed = std::any_of(config_.feeds.begin(), config_.feeds.end(), [&](const auto& f) { return f.url == url; });
  if (listed) {
    setAddState(false, QStringLiteral("这个订阅源已经在列表里了。"), true);
    return;
  }
  if (!isWebAddress(url)) {
    setAddState(false, QStringLiteral("请填写以 http:// 或 https:// 开头的订阅源地址。"), true);
    return;
  }
  if (!deps_.fetch) return;
  // Set before the work starts, so a second addFeed() returns early and only one check runs at a
  // time.
  setAddState(true, QStringLiteral("正在检查订阅源…"), false);
  runInBackground(
      this, [fetch = deps_.fetch, url] { return checkFeed(fetch, url); },
      [this, url](const BackgroundOutcome<FeedCheck>& outcome) {
        if (outcome.value) {
          finishCheck(url, outcome.value->title, outcome.value->refusal);
        } else {
          finishCheck(url, {}, "无法获取这个地址（" + outcome.error.value_or("未知错误") + "）。");
        }
      },
      &NetworkPool::shared().threads());
}

// Ends a check in one of three ways: refused, not stored, or added. Each one clears checking_ and
// emits addChecked().
void RssSection::finishCheck(const std::string& url, const std::string& title, const std::string& refusal) {
  const QString key = QString::fromStdString(url);
  if (!refusal.empty()) {
    setAddState(false, QStringLiteral("没有添加：") + QString::fromStdString(refusal), true);
  } else {
    // The list may have changed while the fetch ran, so the duplicate test is repeated here.
    if (std::none_of(config_.feeds.begin(), config_.feeds.end(), [&](const auto& f) { return f.url == url; })) {
      config_.feeds.push_back({url, title, true});
      if (!save(QStringLiteral("没有添加："))) {
        setAddState(false, addMessage_, true);  // the field keeps the address for another try
        emit addChecked(key);
        return;
      }
    }
    // The field stays editable during the check; it is emptied only if it still holds the checked
    // address, so newer typing survives.
    if (text::trimWhitespace(addUrl_.toStdString()) == url) setAddUrl({});
    setAddState(false, QStringLiteral("已添加「%1」。").arg(QString::fromStdString(title)), false);
  }
  emit addChecked(key);
}

void RssSection::removeFeed(const QString& url) {
  const std::string key = url.toStdString();
  // Removes every entry with this exact address.
  std::erase_if(config_.feeds, [&](const auto& f) { return f.url == key; });
  save();
}

}  // namespace ls
