/*
 * Holds the current report and lets the user regenerate, copy or save it. Generating awaits the
 * provider and replaces the report on success or clears it on failure, and copying and saving do
 * nothing without one. Saving takes two steps when the target exists: exportFile records the path,
 * and replaceFile or keepFile settles it.
 */
#include "app/onboarding/beta_feedback_model.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "app/ui/user_error_text.h"
#include "core/log/log.h"

namespace ls {

BetaFeedbackModel::BetaFeedbackModel(Provider provider, QObject* parent)
    : QObject(parent), provider_(std::move(provider)) {}

QString BetaFeedbackModel::reportText() const {
  return report_ ? QString::fromStdString(report_->text()) : QString();
}

void BetaFeedbackModel::setErrorText(QString text) {
  if (errorText_ == text) return;
  errorText_ = std::move(text);
  emit errorTextChanged();
}

void BetaFeedbackModel::setGenerating(bool generating) {
  if (isGenerating_ == generating) return;
  isGenerating_ = generating;
  emit isGeneratingChanged();
}

void BetaFeedbackModel::regenerate() { regenerateAsync(); }

QCoro::Task<void> BetaFeedbackModel::regenerateAsync() {
  // Nothing suspends between this check and setting the flag, so on one thread two requests cannot
  // both get through.
  if (isGenerating_) co_return;
  setGenerating(true);
  setErrorText({});
  // The model may be destroyed while the provider is awaited. The pointer then reads as null, and
  // no member may be touched after that.
  QPointer<BetaFeedbackModel> self(this);
  try {
    BetaDiagnosticReport report = co_await provider_();
    if (!self) co_return;
    report_ = std::move(report);
    emit reportChanged();
    setErrorText({});
  } catch (const std::exception& error) {
    if (!self) co_return;
    // The old report goes as well, so after a failure there is nothing to copy or save until a
    // later attempt succeeds.
    report_.reset();
    emit reportChanged();
    logger("beta-feedback").error("report failed error=" + errorDetail(error));
    setErrorText(QStringLiteral("生成失败：") + QString::fromStdString(userErrorText(error)));
  }
  setGenerating(false);
}

void BetaFeedbackModel::copyToClipboard() {
  if (!report_) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(QString::fromStdString(report_->text()));
  }
}

QUrl BetaFeedbackModel::proposedFolder() const {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return QUrl::fromLocalFile(folder);
}

QUrl BetaFeedbackModel::proposedFile() const {
  return QUrl::fromLocalFile(QDir(proposedFolder().toLocalFile()).filePath(proposedName()));
}

void BetaFeedbackModel::exportFile(const QUrl& file) {
  if (!report_ || file.isEmpty()) return;
  const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
  // The save dialog here does not ask before it names a file that is there.
  if (QFileInfo::exists(path)) {
    // Only the path is kept. The text is taken when the user agrees, so a report regenerated in
    // between is the one written.
    setReplacingPath(path);
    return;
  }
  write(path);
}

void BetaFeedbackModel::replaceFile() {
  // Copied first, because the next line empties the member.
  const QString path = replacingPath_;
  setReplacingPath(QString());
  if (!path.isEmpty() && report_) write(path);
}

void BetaFeedbackModel::keepFile() { setReplacingPath(QString()); }

void BetaFeedbackModel::setReplacingPath(QString path) {
  if (replacingPath_ == path) return;
  replacingPath_ = std::move(path);
  emit replacingPathChanged();
}

// Callers must have checked that a report is present, as it is dereferenced here without a test.
void BetaFeedbackModel::write(const QString& path) {
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves
  // an existing file as it was.
  QSaveFile out(path);
  const QByteArray bytes = QByteArray::fromStdString(report_->text());
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    setErrorText(QStringLiteral("写入失败：") + out.errorString());
  }
}

}  // namespace ls
