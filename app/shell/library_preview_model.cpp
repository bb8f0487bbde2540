/*
 * Serves one tab of the library as a flat Qt list. A reload keeps the loaded articles with two
 * parallel vectors, their tabs and their row texts still unmade, then picks the indices belonging
 * to the current tab. Switching tabs only repeats that picking, without calling the loader. Until
 * the first reload the list is empty.
 */
#include "app/shell/library_preview_model.h"

#include "core/metrics/article_library_bucket.h"
#include "core/net/url.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

using namespace ::ls::text;  // the text measures

namespace ls {
namespace LibraryPreviewRules {

// A count of zero or below is labelled as today, so a time on a day later than `now` reads as
// today with its own hour.
QString dateLabel(Timestamp time, Timestamp now) {
  const int days = calendar::daysBetween(time, now);
  if (days <= 0) {
    const int hour = calendar::hourOfDay(time);
    // At 14:05 this gives 845, and 845 % 60 leaves 5, padded to "05". The hour comes from the
    // calendar, so a whole-hour clock shift during the day doesn't disturb either part.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(time - calendar::startOfDay(time)).count();
    return QStringLiteral("今天 %1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
  }
  if (days == 1) return QStringLiteral("昨天");
  const auto date = calendar::localDate(time);
  if (date.year == calendar::localDate(now).year) return QStringLiteral("%1月%2日").arg(date.month).arg(date.day);
  return QStringLiteral("%1年%2月%3日").arg(date.year).arg(date.month).arg(date.day);
}

// The limit counts kept paragraphs, not lines. "a\n\nb" yields "a" at 0, drops the empty line at
// 2, yields "b" at 3, then start becomes 5, past the size of 4, and the loop ends.
QStringList paragraphs(const std::string& content, int limit) {
  QStringList out;
  std::size_t start = 0;
  while (start <= content.size() && out.size() < limit) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = collapsed(content.substr(start, end - start));
    if (!line.empty()) out.push_back(QString::fromStdString(line));
    start = end + 1;
  }
  return out;
}

LibraryPreviewRow row(const Article& article, Timestamp now) {
  LibraryPreviewRow r;
  r.id = article.id;
  r.title = QString::fromStdString(isBlank(article.title) ? std::string("未命名文章") : collapsed(article.title));
  std::string host;
  if (auto url = Url::parse(article.sourceUrl); url && url->host()) host = asciiLower(*url->host());
  if (startsWith(host, "www.")) host = host.substr(4);
  r.source = host.empty() ? QStringLiteral("粘贴内容") : QString::fromStdString(host);
  r.dateLabel = dateLabel(article.lastImportedAt.value_or(article.createdAt), now);
  // Collapsing before the cut keeps runs of blanks from using up the 120 graphemes.
  r.excerpt = QString::fromStdString(graphemePrefix(collapsed(article.content), 120));
  r.needsReview = article.qualityStatus == ImportQualityStatus::needsReview;
  r.tab = LibrarySidebarTabs::forBucket(articleLibraryBucket(article));
  return r;
}

}  // namespace LibraryPreviewRules

LibraryPreviewModel::LibraryPreviewModel(Loader loader, QObject* parent)
    : QAbstractListModel(parent), loader_(std::move(loader)) {}

int LibraryPreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LibraryPreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  // The view's row is a position in rows_, whose value is the index into all_.
  const LibraryPreviewRow& r = rowAt(rows_[static_cast<std::size_t>(index.row())]);
  switch (role) {
    case IdRole: return r.id;
    case Qt::DisplayRole:
    case TitleRole: return r.title;
    case SourceRole: return r.source;
    case DateRole: return r.dateLabel;
    case ExcerptRole: return r.excerpt;
    case NeedsReviewRole: return r.needsReview;
    default: return {};
  }
}

QHash<int, QByteArray> LibraryPreviewModel::roleNames() const {
  return {{IdRole, "articleId"}, {TitleRole, "title"},     {SourceRole, "source"},
          {DateRole, "dateLabel"}, {ExcerptRole, "excerpt"}, {NeedsReviewRole, "needsReview"}};
}

QString LibraryPreviewModel::tabTitle() const {
  auto raw = LibrarySidebarTabs::rawValue(tab_);
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// An unknown title or the current one changes nothing. tabChanged goes out before the rows are
// picked again.
void LibraryPreviewModel::setTabTitle(const QString& title) {
  auto tab = LibrarySidebarTabs::fromRaw(title.toStdString());
  if (!tab || *tab == tab_) return;
  tab_ = *tab;
  emit tabChanged();
  applyFilter();
}

// Labels are relative to the last reload's now_, not to the moment of asking. The reference holds
// until the next reload refills made_.
const LibraryPreviewRow& LibraryPreviewModel::rowAt(std::size_t index) const {
  if (!made_[index]) made_[index] = LibraryPreviewRules::row(all_[index], now_);
  return *made_[index];
}

// The loader runs before the reset begins, so a throw can't leave the reset open. A failed load
// replaces the old list with an empty one.
void LibraryPreviewModel::reload() {
  std::vector<Article> articles;
  bool failed = false;
  try {
    if (loader_) articles = loader_();
  } catch (const std::exception&) {
    failed = true;  // an unreadable library lists nothing and says so
  }
  beginResetModel();
  now_ = std::chrono::system_clock::now();
  all_ = std::move(articles);
  tabs_.clear();
  tabs_.reserve(all_.size());
  made_.assign(all_.size(), std::nullopt);
  // Indexed by the tab's enum value, so the enum must stay within 0 to 2 and in the order the
  // count getters read.
  int counts[3] = {0, 0, 0};
  for (const Article& article : all_) {
    tabs_.push_back(LibrarySidebarTabs::forBucket(articleLibraryBucket(article)));
    ++counts[static_cast<int>(tabs_.back())];
  }
  // loadFailed shares countsChanged, so a change in it must signal even when all counts stay
  // equal.
  const bool countsDiffer = !std::equal(std::begin(counts), std::end(counts), std::begin(counts_)) || failed != loadFailed_;
  std::copy(std::begin(counts), std::end(counts), std::begin(counts_));
  loadFailed_ = failed;
  rows_.clear();
  for (std::size_t i = 0; i < all_.size(); ++i) {
    if (tabs_[i] == tab_) rows_.push_back(i);
  }
  endResetModel();
  if (countsDiffer) emit countsChanged();
}

// made_ is left alone, so texts built earlier are reused on returning to a tab.
void LibraryPreviewModel::applyFilter() {
  beginResetModel();
  rows_.clear();
  for (std::size_t i = 0; i < all_.size(); ++i) {
    if (tabs_[i] == tab_) rows_.push_back(i);
  }
  endResetModel();
}

}  // namespace ls
