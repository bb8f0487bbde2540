/*
 * Turns query changes into background searches and shows the outcome as one flat list of header
 * and result rows. setQuery restarts the debounce timer; when it fires, startSearch runs the
 * runner on the thread pool, and the continuation hands the outcome to showSections or showFailure
 * on the model's thread. State and message are worked out from the query, the failure and the
 * sections rather than stored. Raising generation_ makes any search already under way stale.
 */
#include "app/search/global_search_model.h"

#include <exception>
#include <memory>
#include <utility>

#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/services/freed_memory.h"
#include "app/ui/user_error_text.h"
#include "core/log/log.h"
#include "core/text/text.h"

namespace ls {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct Outcome {
  GlobalSearchPresentation::Sections sections;
  std::optional<std::string> error;  // what the user reads
  std::string detail;                 // what the log gets
};

}  // namespace

GlobalSearchModel::GlobalSearchModel(Runner runner, QObject* parent)
    : QAbstractListModel(parent), runner_(std::move(runner)) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(debounceMilliseconds);
  connect(&debounce_, &QTimer::timeout, this, &GlobalSearchModel::startSearch);
}

// The runner holds the index of short terms, whose freeing takes about 20 ms over 100 000 chunks
// (BM_GlobalSearchIndexFreed): it goes behind the interface's work.
GlobalSearchModel::~GlobalSearchModel() {
  if (runner_) freeBehindInterface(std::make_shared<const Runner>(std::move(runner_)));
}

QString GlobalSearchModel::trimmedQuery() const { return qText(text::trimWhitespace(query_.toStdString())); }

void GlobalSearchModel::setQuery(const QString& query) {
  if (query == query_) return;
  // Taken before query_ changes, since state() depends on the query: clearing the text turns
  // "results" into "prompt", and showSections, which runs later, would see "prompt" both before
  // and after.
  const QString before = state();
  query_ = query;
  emit queryChanged();
  scheduleSearch();
  if (state() != before) emit stateChanged();
}

void GlobalSearchModel::scheduleSearch() {
  debounce_.stop();
  // Raised as soon as the text changes, not when the timer fires, so an older search that ends
  // during the pause is dropped.
  ++generation_;
  if (trimmedQuery().isEmpty()) {
    failure_.reset();
    showSections({});
    return;
  }
  // Earlier sections or an earlier failure stay in place until the new search reports.
  debounce_.start();
}

void GlobalSearchModel::startSearch() {
  const std::string query = trimmedQuery().toStdString();
  if (query.empty()) return;
  const std::uint64_t generation = generation_;
  if (!runner_) {
    showFailure(QStringLiteral("搜索服务不可用"));
    return;
  }
  // The worker gets its own copies of runner and query and does not touch the model, which may be
  // gone before the search ends.
  QFuture<Outcome> future = QtConcurrent::run([runner = runner_, query] {
    Outcome outcome;
    // An exception left to escape would travel in the future and skip the continuation below, so
    // no failure would be shown.
    try {
      outcome.sections = runner(query);
    } catch (const std::exception& error) {
      outcome.error = userErrorText(error);
      outcome.detail = errorDetail(error);
    } catch (...) {
      outcome.error = userErrorText(std::current_exception());
      outcome.detail = "unknown error";
    }
    return outcome;
  });
  // With this model as the context, a result that arrives after the panel closed is dropped.
  future.then(this, [this, generation](Outcome outcome) {
    if (generation != generation_) return;
    if (outcome.error) {
      logger("global-search").error("search failed: " + outcome.detail);
      showFailure(qText(*outcome.error));
    } else {
      failure_.reset();
      showSections(std::move(outcome.sections));
    }
  });
}

void GlobalSearchModel::retry() {
  // Drops a pending timer, so that the same text is not searched twice, and makes a search in
  // flight stale.
  debounce_.stop();
  ++generation_;
  startSearch();
}

void GlobalSearchModel::showFailure(const QString& description) {
  const QString before = state();
  const QString beforeMessage = message();
  failure_ = description;
  // The message is compared too: a second failure with other text leaves the state at "failed".
  if (state() != before || message() != beforeMessage) emit stateChanged();
}

void GlobalSearchModel::showSections(GlobalSearchPresentation::Sections sections) {
  const QString before = state();
  beginResetModel();
  sections_ = std::move(sections);
  // Two article hits and one excerpt hit give five rows: header 0, results 1 and 2, header 3,
  // result 4. choose() takes these indexes.
  rows_.clear();
  for (const auto& entry : sections_) {
    Row header;
    header.header = true;
    header.title = qText(toRaw(entry.section));
    rows_.push_back(std::move(header));
    for (const auto& result : entry.results) {
      Row row;
      row.title = qText(result.articleTitle);
      row.snippet = qText(result.snippet);
      row.resultId = result.id;
      row.articleId = result.articleId;
      row.jumpExcerpt = result.jumpExcerpt;
      rows_.push_back(std::move(row));
    }
  }
  endResetModel();
  if (state() != before) emit stateChanged();
}

QString GlobalSearchModel::state() const {
  // A blank query outranks a leftover failure, and a failure outranks sections kept from an
  // earlier search.
  if (trimmedQuery().isEmpty()) return QStringLiteral("prompt");
  if (failure_) return QStringLiteral("failed");
  return sections_.empty() ? QStringLiteral("empty") : QStringLiteral("results");
}

QString GlobalSearchModel::message() const {
  const QString current = state();
  if (current == QLatin1String("prompt")) return QString::fromUtf8(promptText);
  if (current == QLatin1String("failed")) return QString::fromUtf8(failurePrefix) + *failure_;
  if (current == QLatin1String("empty")) return QString::fromUtf8(noResultsText);
  return QString();
}

int GlobalSearchModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant GlobalSearchModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IsHeaderRole: return row.header;
    case TitleRole: return row.title;
    case SnippetRole: return row.snippet;
    case ResultIdRole: return QVariant::fromValue<qint64>(row.resultId);
    case ArticleIdRole: return QVariant::fromValue<qint64>(row.articleId);
    default: return {};
  }
}

QHash<int, QByteArray> GlobalSearchModel::roleNames() const {
  return {{IsHeaderRole, "isHeader"},
          {TitleRole, "title"},
          {SnippetRole, "snippet"},
          {ResultIdRole, "resultId"},
          {ArticleIdRole, "articleId"}};
}

void GlobalSearchModel::select(const Row& row) {
  // Complete before any handler runs, so a handler that changes the query and rebuilds rows_
  // cannot alter it. The fresh id sets apart two choices of the same row.
  JumpTarget target{QUuid::createUuid(), row.articleId, row.jumpExcerpt ? qText(*row.jumpExcerpt) : QString()};
  QPointer<GlobalSearchModel> self(this);
  if (onSelect) onSelect(target);
  // onSelect may delete this model; the guard then skips the signal.
  if (self) emit selected(target.id.toString(QUuid::WithoutBraces), target.articleId, target.excerpt);
}

void GlobalSearchModel::openTopResult() {
  for (const Row& row : rows_) {
    if (row.header) continue;
    const Row chosen = row;
    select(chosen);
    return;
  }
}

void GlobalSearchModel::choose(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const Row row = rows_[static_cast<std::size_t>(index)];
  if (!row.header) select(row);
}

}  // namespace ls
