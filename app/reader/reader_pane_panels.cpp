/*
 * Builds the models behind the reader's panels through the factories in panelModels_ and lets go
 * of them when their panels close. Each maker replaces the model it made before, and
 * releasePanelModels compares the panel flags with the models still held, so a flag has to change
 * before that call.
 */
#include <QMetaObject>
#include <QVariant>

#include "app/reader/reader_pane_model.h"

namespace ls {

void ReaderPaneModel::setPanelModels(PanelModels models) { panelModels_ = std::move(models); }

QObject* ReaderPaneModel::makeKnowledgeExportModel() {
  const QVariant articleId = knowledgeBaseExportArticleId();
  if (!articleId.isValid() || !panelModels_.knowledgeExport) return nullptr;
  if (knowledgeExportModel_) knowledgeExportModel_->deleteLater();
  // The export may finish after the pane is gone; the guarded pointer then reads null and the
  // callback does nothing.
  QPointer<ReaderPaneModel> self(this);
  knowledgeExportModel_ = panelModels_.knowledgeExport(
      articleId.toLongLong(),
      [self] {
        if (self) self->libraryChanged();
      },
      this);
  return knowledgeExportModel_;
}

QObject* ReaderPaneModel::makeImportDiagnosticsModel() {
  if (!panelModels_.importDiagnostics) return nullptr;
  if (importDiagnosticsModel_) importDiagnosticsModel_->deleteLater();
  importDiagnosticsModel_ = panelModels_.importDiagnostics(this);
  return importDiagnosticsModel_;
}

void ReaderPaneModel::releasePanelModels() {
  // Its next showing starts from the spinner, and numbers still being read are dropped.
  if (!showReadingStats_ && readingStatsModel_) QMetaObject::invokeMethod(readingStatsModel_, "reset");
  // Later, so that the views that show them go first.
  if (!showKnowledgeBaseExport_ && knowledgeExportModel_) {
    knowledgeExportModel_->deleteLater();
    // deleteLater leaves the object alive until the event loop runs, so the pointer is cleared by
    // hand to stop a closed panel's model from being found here.
    knowledgeExportModel_ = nullptr;
  }
  if (!showImportDiagnostics_ && importDiagnosticsModel_) {
    importDiagnosticsModel_->deleteLater();
    importDiagnosticsModel_ = nullptr;
  }
  if (!showRecentlyRemoved_ && recentlyRemovedModel_) {
    recentlyRemovedModel_->deleteLater();
    recentlyRemovedModel_ = nullptr;
  }
}

}  // namespace ls
