/*
 * Drives the export panel by coroutines that call the services, store each answer in members and
 * emit one shared changed signal, after which the panel reads its properties again. Loading fills
 * the package, the edited copies and the templates; each preview or export then merges the edits
 * into a copy of the loaded package. An export first looks for a file it would replace and waits
 * for confirmation if there is one. A coroutine can outlive the model, so members are touched
 * after a suspension only once the guarded pointer has been checked.
 */
#include "app/search/knowledge_export_model.h"

#include <exception>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include "app/services/auto_export_status.h"
#include "app/ui/user_error_text.h"
#include "core/knowledge/obsidian_exporter.h"
#include "core/log/log.h"

namespace ls {
namespace {

// The user reads a short sentence; the error's own words go to the log.
std::string describe(const std::exception_ptr& error) {
  try {
    // Rethrowing a null exception_ptr is undefined, hence the test; a null error logs nothing and
    // still gets a user text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    logger("knowledge-export").error("operation failed: " + errorDetail(e));
  } catch (...) {
    logger("knowledge-export").error("operation failed: unknown error");
  }
  return userErrorText(error);
}

}  // namespace

KnowledgeExportModel::KnowledgeExportModel(std::shared_ptr<KnowledgeExportServices> services, std::int64_t articleId,
                                           QObject* parent)
    : QObject(parent), services_(std::move(services)), articleId_(articleId) {}

KnowledgeExportModel::~KnowledgeExportModel() = default;

// The order of the tests matters: loading hides an earlier error, and an error hides the form
// although package_ may still be held behind it, as after a failed export.
QString KnowledgeExportModel::phase() const {
  if (isLoading_) return QStringLiteral("loading");
  if (error_) return QStringLiteral("error");
  if (!package_) return QStringLiteral("empty");
  return QStringLiteral("form");
}

// Shared by the setters of the text fields. Equal text emits nothing, so a field that writes back
// the value it was just given does not start another round of updates.
void KnowledgeExportModel::edit(std::string& field, const QString& value) {
  std::string text = value.toStdString();
  if (text == field) return;
  field = std::move(text);
  emit changed();
}

QCoro::Task<void> KnowledgeExportModel::load() {
  // The pointer turns null when the model is destroyed, and the local shared_ptr keeps the
  // services alive until the coroutine ends, even without the model.
  QPointer<KnowledgeExportModel> self(this);
  auto services = services_;
  isLoading_ = true;
  error_.reset();
  exportStatus_.reset();
  emit changed();
  try {
    std::string root = co_await services->exportRoot();
    if (!self) co_return;
    exportRoot_ = std::move(root);
  } catch (...) {
    // Unknown: the automatic export's banner then names its folder without comparing.
  }
  if (!self) co_return;
  // Failures are only kept here and turned into text later, because the model's survival has to be
  // checked before error_ can be written.
  std::exception_ptr failure;
  std::optional<ObsidianExportPackage> suggested;
  try {
    suggested = co_await services->suggestExportPackage(articleId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (suggested) {
    package_ = std::move(*suggested);
    // Every load replaces the user's edits with the new suggestion; reload() avoids calling load()
    // where they should survive.
    edits_ = {package_->topic, KnowledgeExportRules::tagText(package_->tags), package_->articleSummary,
              package_->articleUsage, package_->highlights};
    std::optional<std::vector<ExportTemplate>> templates;
    try {
      templates = co_await services->exportTemplateList();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (templates) {
      // An empty list is replaced by the built-in default, so front() is valid and something is
      // selected. A load also puts the selection back to the first template.
      templates_ = templates->empty() ? std::vector<ExportTemplate>{ExportTemplate::default_()} : std::move(*templates);
      selectedTemplateId_ = templates_.front().id;
    }
  }
  if (failure) error_ = "加载失败：" + describe(failure);
  // The form shows once it is known whether an export would replace an earlier one: an export
  // asked for before that replaced the earlier note without asking.
  if (package_ && !failure) {
    co_await refreshExistingPath();
    if (!self) co_return;
  }
  isLoading_ = false;
  emit changed();
}

QCoro::Task<void> KnowledgeExportModel::refreshExistingPath() {
  if (!package_) co_return;
  QPointer<KnowledgeExportModel> self(this);
  auto services = services_;
  std::optional<std::string> path;
  try {
    path = co_await services->existingExportPath(package_->packageId);
  } catch (...) {
    path.reset();  // unknown: the preview then shows no earlier export
  }
  if (!self) co_return;
  // During load() this signal arrives while isLoading_ is still set, so the panel stays in its
  // loading phase.
  existingPath_ = std::move(path);
  emit changed();
}

QCoro::Task<void> KnowledgeExportModel::exportNow() {
  if (!package_) co_return;
  QPointer<KnowledgeExportModel> self(this);
  auto services = services_;
  // The package is fixed before the suspension: text typed while the file is being written does
  // not reach this export.
  const ObsidianExportPackage package =
      KnowledgeExportRules::editedPackage(*package_, edits_, std::chrono::system_clock::now());
  std::optional<std::string> written;
  std::exception_ptr failure;
  try {
    written = co_await services->exportPackage(package, selectedTemplate());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!written) {
    // reload() recognizes a failed export by this exact prefix, so both places have to change
    // together.
    error_ = "导出失败：" + describe(failure);
    emit changed();
    co_return;
  }
  exportedPath_ = *written;
  // The file just written counts as an earlier export from now on, so the next request asks before
  // replacing it.
  existingPath_ = *written;
  exportStatus_ = KnowledgeExportRules::exportStatusText(*written);
  emit changed();
  emit exported(QString::fromStdString(*written));
  // A slot connected to exported may have destroyed the model, so it is checked again though
  // nothing was awaited.
  if (!self) co_return;
  setShowPreview(false);
  openInObsidian(QString::fromStdString(*written));
}

QVariantList KnowledgeExportModel::highlights() const {
  QVariantList out;
  for (const Highlight& highlight : edits_.highlights)
    out.push_back(QVariantMap{{"id", QVariant::fromValue<qint64>(highlight.id)},
                              {"excerpt", QString::fromStdString(highlight.excerpt)},
                              {"usage", QString::fromStdString(highlight.usage)}});
  return out;
}

// An index outside the list is ignored, which covers a view still holding rows of an earlier
// package.
void KnowledgeExportModel::setHighlightUsage(int index, const QString& usage) {
  if (index < 0 || index >= static_cast<int>(edits_.highlights.size())) return;
  edit(edits_.highlights[static_cast<std::size_t>(index)].usage, usage);
}

QStringList KnowledgeExportModel::templateNames() const {
  QStringList names;
  for (const ExportTemplate& t : templates_) names.push_back(QString::fromStdString(t.name));
  return names;
}

// Gives -1 when no template has the selected id, as before the first load; selectedTemplate()
// falls back to the default template in that case.
int KnowledgeExportModel::selectedTemplateIndex() const {
  for (std::size_t i = 0; i < templates_.size(); ++i)
    if (templates_[i].id == selectedTemplateId_) return static_cast<int>(i);
  return -1;
}

void KnowledgeExportModel::setSelectedTemplateIndex(int index) {
  if (index < 0 || index >= static_cast<int>(templates_.size())) return;
  setSelectedTemplateId(templates_[static_cast<std::size_t>(index)].id);
}

void KnowledgeExportModel::setSelectedTemplateId(std::string id) {
  if (id == selectedTemplateId_) return;
  selectedTemplateId_ = std::move(id);
  emit changed();
}

ExportTemplate KnowledgeExportModel::selectedTemplate() const {
  return KnowledgeExportRules::selectedTemplate(templates_, selectedTemplateId_);
}

// Rendered afresh on each read with the current time as creation time, so the text follows edits
// and template choice without a cached copy to invalidate.
QString KnowledgeExportModel::renderedMarkdown() const {
  if (!package_) return QString();
  const Timestamp now = std::chrono::system_clock::now();
  return QString::fromStdString(ObsidianExporter::renderPackageMarkdown(
      KnowledgeExportRules::editedPackage(*package_, edits_, now), selectedTemplate()));
}

// The order is that of renderPreview()'s parameters: frontmatter, body, highlight.
QStringList KnowledgeExportModel::selectedTemplateTexts() const {
  const ExportTemplate chosen = selectedTemplate();
  return {QString::fromStdString(chosen.frontmatter), QString::fromStdString(chosen.bodyTemplate),
          QString::fromStdString(chosen.highlightTemplate)};
}

// The sheet's texts go into a copy of the selected template, so previewing changes neither
// templates_ nor edits_.
QString KnowledgeExportModel::renderPreview(const QString& frontmatter, const QString& bodyTemplate,
                                            const QString& highlightTemplate) const {
  if (!package_) return QString();
  const ExportTemplate edited = KnowledgeExportRules::withTexts(
      selectedTemplate(), frontmatter.toStdString(), bodyTemplate.toStdString(), highlightTemplate.toStdString());
  return QString::fromStdString(ObsidianExporter::renderPackageMarkdown(
      KnowledgeExportRules::editedPackage(*package_, edits_, std::chrono::system_clock::now()), edited));
}

void KnowledgeExportModel::exportFromPreview() {
  // The coroutine starts running at the call and goes on after the task object is dropped; the
  // Q_UNUSED calls elsewhere rely on the same behaviour.
  auto task = exportUnlessItReplaces(true);
  Q_UNUSED(task);
}

void KnowledgeExportModel::setShowPreview(bool show) {
  if (show == showPreview_) return;
  showPreview_ = show;
  emit changed();
}

void KnowledgeExportModel::reload() {
  // After a failed export the form comes back with its edits instead of a new suggestion.
  if (error_ && package_ && error_->rfind("导出失败：", 0) == 0) {
    error_.reset();
    emit changed();
    return;
  }
  auto task = load();
  Q_UNUSED(task);
}

void KnowledgeExportModel::requestExport() {
  auto task = exportUnlessItReplaces(false);
  Q_UNUSED(task);
}

QCoro::Task<void> KnowledgeExportModel::exportUnlessItReplaces(bool fromPreview) {
  // checkingTarget_ turns away a second request, such as a double click, while the first still
  // waits for the answer about the target.
  if (!package_ || isLoading_ || checkingTarget_) co_return;
  // A known earlier file leads straight to the question, without asking the services about the
  // target.
  if (existingPath_) {
    confirmingOverwrite_ = true;
    emit changed();
    co_return;
  }
  // A note of another package (an earlier opening of the panel, another article of the same
  // title) can lie where this one goes; it is replaced only after the question too.
  QPointer<KnowledgeExportModel> self(this);
  auto services = services_;
  std::optional<std::string> occupied;
  checkingTarget_ = true;
  try {
    occupied = co_await services->occupiedExportPath(
        KnowledgeExportRules::editedPackage(*package_, edits_, std::chrono::system_clock::now()));
  } catch (...) {
    occupied.reset();  // unknown: the export's own write decides
  }
  // The flag is cleared on success and failure alike, since the catch above swallows the error;
  // left set, it would block every later export.
  if (!self) co_return;
  checkingTarget_ = false;
  if (occupied) {
    // Stored as the existing path so that the confirmation can name the file that would be
    // replaced.
    existingPath_ = std::move(occupied);
    confirmingOverwrite_ = true;
    emit changed();
    co_return;
  }
  auto task = exportNow();
  Q_UNUSED(task);
  // exportNow() closes the sheet only after a successful write. Closing it here as well takes it
  // away while the write is pending, so a failure is seen in the panel.
  if (fromPreview) setShowPreview(false);
}

// Calls exportNow() directly: existingPath_ is still set, so exportUnlessItReplaces() would only
// ask again.
void KnowledgeExportModel::confirmOverwrite() {
  confirmingOverwrite_ = false;
  emit changed();
  auto task = exportNow();
  Q_UNUSED(task);
}

void KnowledgeExportModel::cancelOverwrite() {
  if (!confirmingOverwrite_) return;
  confirmingOverwrite_ = false;
  emit changed();
}

QString KnowledgeExportModel::obsidianOpenUrl(const QString& path) {
  return QStringLiteral("obsidian://open?path=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
}

void KnowledgeExportModel::openInObsidian(const QString& path) {
  if (path.isEmpty()) return;
  services_->openUrl(obsidianOpenUrl(path));
}

void KnowledgeExportModel::openFolder(const QString& folder) {
  if (folder.isEmpty()) return;
  QPointer<KnowledgeExportModel> self(this);
  services_->openFolder(folder, this, [self, folder](bool opened) {
    if (!self) return;
    // A folder that opens also clears the notice left by an earlier one that did not.
    self->unopenedFolder_ = opened ? QString() : folder;
    emit self->changed();
  });
}

QString KnowledgeExportModel::unopenedFolderText() const {
  if (unopenedFolder_.isEmpty()) return {};
  return QStringLiteral("系统没有能打开文件夹的程序，请复制路径后自行打开：") + unopenedFolder_;
}

void KnowledgeExportModel::copyUnopenedFolder() {
  if (unopenedFolder_.isEmpty()) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(unopenedFolder_);
}

void KnowledgeExportModel::dismissUnopenedFolder() {
  if (unopenedFolder_.isEmpty()) return;
  unopenedFolder_.clear();
  emit changed();
}

QVariantMap KnowledgeExportModel::autoExportBanner() const {
  const std::optional<AutoExportStatus> status = services_->autoExportStatus(articleId_);
  if (!status) return {};
  const AutoExportBannerContent content = KnowledgeExportRules::autoExportBanner(*status, exportRoot_);
  // Indexed by the numeric value of content.mark, so the names must stay in the order of the Mark
  // enumerators.
  static const char* const marks[] = {"progress", "success", "failure"};
  // A failed move replaces the text only while the banner still offers the move; otherwise the
  // kept failure stays hidden.
  const std::string text = content.offersMove && moveFailure_ ? "未能移到当前库：" + *moveFailure_ : content.text;
  return QVariantMap{{"text", QString::fromStdString(text)},
                     {"offersMove", content.offersMove},
                     {"mark", QString::fromLatin1(marks[static_cast<int>(content.mark)])},
                     {"action", QString::fromStdString(content.action)},
                     {"successBackground", content.successBackground},
                     {"path", QString::fromStdString(status->path)},
                     {"folder", QString::fromStdString(content.folder)}};
}

void KnowledgeExportModel::retryAutoExport() { services_->startAutoExport(articleId_); }

void KnowledgeExportModel::moveAutoExportIntoVault() {
  auto task = moveAutoExport();
  Q_UNUSED(task);
}

QCoro::Task<void> KnowledgeExportModel::moveAutoExport() {
  QPointer<KnowledgeExportModel> self(this);
  auto services = services_;
  std::exception_ptr failure;
  try {
    co_await services->moveAutoExportIntoVault(articleId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // The failure is kept until a later move succeeds; the signal makes the banner be read again in
  // both cases.
  if (failure) self->moveFailure_ = describe(failure);
  else self->moveFailure_.reset();
  emit self->changed();
}

}  // namespace ls
