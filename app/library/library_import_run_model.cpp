/*
 * Turns the batch import state into display content and exposes it as Qt properties. Each new
 * state is converted in full and replaces the stored content only when the two differ; the getters
 * then derive their strings from that content. The feed failure text is kept apart, with its own
 * signal, so import updates neither clear it nor notify its readers.
 */
#include "app/library/library_import_run_model.h"

namespace ls {

// Content is built from a default state, so the getters have values before the first setState().
LibraryImportRunModel::LibraryImportRunModel(QObject* parent)
    : QObject(parent), content_(LibrarySidebarImportRunPresentation::content(ChromeImportRunState{})) {}

void LibraryImportRunModel::setState(const ChromeImportRunState& state) {
  auto content = LibrarySidebarImportRunPresentation::content(state);
  if (content == content_) return;
  // Stored before the signal, because bindings read the getters again while it is being emitted.
  content_ = std::move(content);
  emit changed();
}

QString LibraryImportRunModel::buttonMode() const {
  switch (content_.buttonMode.kind) {
    case LibrarySidebarImportButtonMode::Kind::running: return QStringLiteral("running");
    case LibrarySidebarImportButtonMode::Kind::idle: return QStringLiteral("idle");
    case LibrarySidebarImportButtonMode::Kind::done: return QStringLiteral("done");
    case LibrarySidebarImportButtonMode::Kind::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("idle");
}

void LibraryImportRunModel::setFeedFailureText(const QString& text) {
  // Dismissing an already empty text therefore emits nothing.
  if (text == feedFailureText_) return;
  feedFailureText_ = text;
  emit feedFailureChanged();
}

QString LibraryImportRunModel::digitText() const {
  return QString::fromStdString(content_.buttonMode.progress.digitText.value_or(std::string()));
}

QString LibraryImportRunModel::bannerText() const {
  return QString::fromStdString(content_.bannerText.value_or(std::string()));
}

QString LibraryImportRunModel::recoveryKind() const {
  // No action gives an empty kind, and recoveryLabel() is then empty too.
  if (!content_.recoveryAction) return {};
  switch (content_.recoveryAction->kind) {
    case ChromeImportRecoveryAction::Kind::openBrowser: return QStringLiteral("openBrowser");
    case ChromeImportRecoveryAction::Kind::openImportSourceSettings: return QStringLiteral("openImportSourceSettings");
    case ChromeImportRecoveryAction::Kind::openDiagnosticReport: return QStringLiteral("openDiagnosticReport");
  }
  return {};
}

QString LibraryImportRunModel::recoveryLabel() const {
  return content_.recoveryAction ? QString::fromStdString(content_.recoveryAction->label()) : QString();
}

QStringList LibraryImportRunModel::selfOwnedSkippedUrls() const {
  QStringList urls;
  for (const auto& url : content_.selfOwnedSkippedUrls) urls.push_back(QString::fromStdString(url));
  return urls;
}

}  // namespace ls
