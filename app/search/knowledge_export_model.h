#pragma once

// The knowledge export panel's state ("沉淀到 Obsidian"): the suggested package, its edited copies,
// the templates, the phase shown (loading, error, empty, form), the rendered preview, the export
// and its confirmation, and the article's automatic-export banner. Main thread only; the
// services' work runs on the thread pool.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include "app/search/knowledge_export_rules.h"

namespace ls {

// What the panel needs of the application's services.
class KnowledgeExportServices {
 public:
  virtual ~KnowledgeExportServices() = default;
  virtual QCoro::Task<ObsidianExportPackage> suggestExportPackage(std::int64_t articleId) = 0;
  virtual QCoro::Task<std::vector<ExportTemplate>> exportTemplateList() = 0;
  virtual QCoro::Task<std::optional<std::string>> existingExportPath(std::string packageId) = 0;
  // The file already at the place an export of that package would write, which it would replace.
  virtual QCoro::Task<std::optional<std::string>> occupiedExportPath(ObsidianExportPackage package) = 0;
  virtual QCoro::Task<std::string> exportPackage(ObsidianExportPackage package, ExportTemplate exportTemplate) = 0;
  virtual std::optional<AutoExportStatus> autoExportStatus(std::int64_t articleId) const = 0;
  virtual void startAutoExport(std::int64_t articleId) = 0;
  // Hands an address to the desktop; the answer is ignored.
  virtual void openUrl(const QString& url) = 0;
  // Where exports go now.
  virtual QCoro::Task<std::string> exportRoot() = 0;
  // The article's automatic export moved into that folder; the new path.
  virtual QCoro::Task<std::string> moveAutoExportIntoVault(std::int64_t articleId) = 0;
  // Opens a folder in the file manager; `opened` says whether the desktop could.
  virtual void openFolder(const QString& folder, QObject* context, std::function<void(bool opened)> opened) = 0;
};

class KnowledgeExportModel : public QObject {
  Q_OBJECT
  // "loading", "error", "empty" or "form".
  Q_PROPERTY(QString phase READ phase NOTIFY changed FINAL)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed FINAL)
  Q_PROPERTY(QString articleTitle READ articleTitle NOTIFY changed FINAL)
  Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY changed FINAL)
  Q_PROPERTY(QString tags READ tags WRITE setTags NOTIFY changed FINAL)
  Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY changed FINAL)
  Q_PROPERTY(QString articleUsage READ articleUsage WRITE setArticleUsage NOTIFY changed FINAL)
  // [{id, excerpt, usage}] in the package's order.
  Q_PROPERTY(QVariantList highlights READ highlights NOTIFY changed FINAL)
  Q_PROPERTY(QStringList templateNames READ templateNames NOTIFY changed FINAL)
  Q_PROPERTY(int selectedTemplateIndex READ selectedTemplateIndex WRITE setSelectedTemplateIndex NOTIFY changed FINAL)
  Q_PROPERTY(QString renderedMarkdown READ renderedMarkdown NOTIFY changed FINAL)
  Q_PROPERTY(QString exportStatus READ exportStatus NOTIFY changed FINAL)
  Q_PROPERTY(QString exportedPath READ exportedPath NOTIFY changed FINAL)
  // The folder of that file, which the confirmation names and offers to open.
  Q_PROPERTY(QString exportedFolder READ exportedFolder NOTIFY changed FINAL)
  Q_PROPERTY(bool showPreview READ showPreview WRITE setShowPreview NOTIFY changed FINAL)
  // Set when an export would replace the file of an earlier export of this package.
  Q_PROPERTY(bool confirmingOverwrite READ confirmingOverwrite NOTIFY changed FINAL)
  Q_PROPERTY(QString existingPath READ existingPathText NOTIFY changed FINAL)
  // The folder the desktop could not open, for the user to copy; empty otherwise.
  Q_PROPERTY(QString unopenedFolder READ unopenedFolder NOTIFY changed FINAL)
  Q_PROPERTY(QString unopenedFolderText READ unopenedFolderText NOTIFY changed FINAL)
  // {text, mark, action, offersMove, successBackground, path, folder}; empty while the article has
  // no automatic export.
  Q_PROPERTY(QVariantMap autoExportBanner READ autoExportBanner NOTIFY changed FINAL)

 public:
  KnowledgeExportModel(std::shared_ptr<KnowledgeExportServices> services, std::int64_t articleId,
                       QObject* parent = nullptr);
  ~KnowledgeExportModel() override;

  // Reads the suggestion, then the templates; never throws.
  QCoro::Task<void> load();
  // Writes the edited package with the selected template; never throws.
  QCoro::Task<void> exportNow();
  // Exports once nothing is being read, unless a file lies where it writes: then it asks first.
  QCoro::Task<void> exportUnlessItReplaces(bool fromPreview);

  QString phase() const;
  QString errorText() const { return error_ ? QString::fromStdString(*error_) : QString(); }
  QString articleTitle() const { return package_ ? QString::fromStdString(package_->title) : QString(); }
  QString topic() const { return QString::fromStdString(edits_.topic); }
  void setTopic(const QString& value) { edit(edits_.topic, value); }
  QString tags() const { return QString::fromStdString(edits_.tags); }
  void setTags(const QString& value) { edit(edits_.tags, value); }
  QString summary() const { return QString::fromStdString(edits_.summary); }
  void setSummary(const QString& value) { edit(edits_.summary, value); }
  QString articleUsage() const { return QString::fromStdString(edits_.articleUsage); }
  void setArticleUsage(const QString& value) { edit(edits_.articleUsage, value); }
  QVariantList highlights() const;
  QStringList templateNames() const;
  int selectedTemplateIndex() const;
  void setSelectedTemplateIndex(int index);
  QString renderedMarkdown() const;
  QString exportStatus() const { return exportStatus_ ? QString::fromStdString(*exportStatus_) : QString(); }
  QString exportedPath() const { return exportedPath_ ? QString::fromStdString(*exportedPath_) : QString(); }
  QString exportedFolder() const {
    return exportedPath_ ? QString::fromStdString(KnowledgeExportRules::writtenFolder(*exportedPath_)) : QString();
  }
  bool showPreview() const { return showPreview_; }
  void setShowPreview(bool show);
  bool confirmingOverwrite() const { return confirmingOverwrite_; }
  const std::optional<std::string>& existingPath() const { return existingPath_; }
  QString existingPathText() const { return existingPath_ ? QString::fromStdString(*existingPath_) : QString(); }
  QVariantMap autoExportBanner() const;
  QString unopenedFolder() const { return unopenedFolder_; }
  QString unopenedFolderText() const;

  const std::optional<ObsidianExportPackage>& package() const { return package_; }
  const KnowledgeExportEdits& edits() const { return edits_; }
  const std::string& selectedTemplateId() const { return selectedTemplateId_; }
  ExportTemplate selectedTemplate() const;
  void setSelectedTemplateId(std::string id);

  Q_INVOKABLE void setHighlightUsage(int index, const QString& usage);
  // The selected template's three texts, where the preview sheet's editors start.
  Q_INVOKABLE QStringList selectedTemplateTexts() const;
  // The note as the preview sheet shows it: the edits rendered with the sheet's own template texts.
  Q_INVOKABLE QString renderPreview(const QString& frontmatter, const QString& bodyTemplate,
                                    const QString& highlightTemplate) const;
  // The preview sheet's export: asks first over an earlier file, else exports and closes the sheet.
  Q_INVOKABLE void exportFromPreview();
  Q_INVOKABLE void reload();
  // The action bar's and the preview's export: asks first when the package was exported before.
  Q_INVOKABLE void requestExport();
  Q_INVOKABLE void confirmOverwrite();
  Q_INVOKABLE void cancelOverwrite();
  Q_INVOKABLE void openInObsidian(const QString& path);
  // The folder in the desktop's file manager; where the desktop has no way to open it, the panel
  // says so and offers its path.
  Q_INVOKABLE void openFolder(const QString& folder);
  Q_INVOKABLE void copyUnopenedFolder();
  Q_INVOKABLE void dismissUnopenedFolder();
  Q_INVOKABLE void retryAutoExport();
  // The automatic export written before a vault was chosen, moved into the vault.
  Q_INVOKABLE void moveAutoExportIntoVault();
  QCoro::Task<void> moveAutoExport();
  // Tells the model the services' automatic-export statuses changed.
  Q_INVOKABLE void autoExportStatusesChanged() { emit changed(); }

  // The "obsidian://open?path=" address of a vault file, its path fully percent-encoded.
  static QString obsidianOpenUrl(const QString& path);

 signals:
  void changed();
  // A successful export, with the written file.
  void exported(const QString& path);

 private:
  void edit(std::string& field, const QString& value);
  QCoro::Task<void> refreshExistingPath();

  std::shared_ptr<KnowledgeExportServices> services_;
  std::int64_t articleId_;
  std::optional<ObsidianExportPackage> package_;
  KnowledgeExportEdits edits_;
  std::vector<ExportTemplate> templates_;
  std::string selectedTemplateId_;
  bool isLoading_ = false;
  bool checkingTarget_ = false;  // an export waits for the look at the place it writes to
  std::optional<std::string> error_;
  std::optional<std::string> exportStatus_;
  std::optional<std::string> exportedPath_;
  std::optional<std::string> existingPath_;
  bool showPreview_ = false;
  bool confirmingOverwrite_ = false;
  QString unopenedFolder_;
  // Where exports go now, read on loading; empty until then.
  std::string exportRoot_;
  std::optional<std::string> moveFailure_;
};

}  // namespace ls
