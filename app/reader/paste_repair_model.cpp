/*
 * Holds the state of the repair form and runs its save. `save` guards the coroutine `runSave`,
 * which awaits the injected repair and ends in either `done` or an error text; the user's title
 * and body are left alone in both cases.
 */
#include "app/reader/paste_repair_model.h"

#include <QPointer>

#include "app/ui/user_error_text.h"
#include "core/log/log.h"

namespace ls {

PasteRepairModel::PasteRepairModel(const Article& article, Repair repair, QObject* parent)
    : QObject(parent), articleId_(article.id), repair_(std::move(repair)), title_(QString::fromStdString(article.title)) {}

void PasteRepairModel::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit titleChanged();
}

void PasteRepairModel::setHtml(const QString& html) {
  if (html == html_) return;
  html_ = html;
  emit htmlChanged();
}

bool PasteRepairModel::canSave() const {
  for (QChar c : html_) {
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
  }
  return false;
}

void PasteRepairModel::cancel() { emit cancelled(); }

void PasteRepairModel::save() {
  // Refuses a second save while one is running; `runSave` sets the flag before its first wait, so
  // there is no gap between the two.
  if (saving_ || !canSave() || !repair_) return;
  runSave();
}

QCoro::Task<void> PasteRepairModel::runSave() {
  QPointer<PasteRepairModel> self(this);
  saving_ = true;
  emit savingChanged();
  std::optional<Article> repaired;
  QString failure;
  try {
    repaired = co_await repair_(articleId_, title_, html_);
  } catch (const std::exception& error) {
    logger("paste-repair").error("repair failed: " + errorDetail(error));
    failure = QString::fromStdString(userErrorText(error));
  }
  // The form can be destroyed during the wait, and touching a member after that would be invalid.
  if (!self) co_return;
  saving_ = false;
  emit savingChanged();
  if (!repaired) {
    // The fallback text keeps `hasError` true even when the error came without a description.
    error_ = failure.isEmpty() ? QStringLiteral("补全失败") : failure;
    emit errorChanged();
    co_return;
  }
  emit done(*repaired);
}

}  // namespace ls
