/*
 * Keeps the state behind the choice of an export folder. load() reads the stored folder and looks
 * for vaults only when there is none; the ways of choosing one all end in persistDestination(),
 * which checks, stores and only then shows it. Both paths then start a count of the notes lying
 * outside the folder, and moveExportsIn() acts on that count and has it taken again. The counting
 * and moving are coroutines that may outlast the object, so they reach it through a guarded
 * pointer after each wait.
 */
#include "app/settings/obsidian_folder_section.h"

#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

#include <exception>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/services/obsidian_vault_discovery.h"
#include "app/ui/user_error_text.h"
#include "app/settings/folder_check.h"
#include "core/knowledge/obsidian_vault.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"

namespace ls {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

QString lastComponent(const QString& path) {
  // Trailing slashes go first because fileName() is empty for a path that ends in one:
  // "/home/a/Notes//" gives "Notes". The root "/" keeps its slash, has no name and is returned as
  // it is.
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const QString name = QFileInfo(trimmed).fileName();
  return name.isEmpty() ? trimmed : name;
}

}  // namespace

ObsidianFolderSection::ObsidianFolderSection(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

std::vector<std::string> ObsidianFolderSection::discoverVaults(const std::vector<std::filesystem::path>& vaultListFiles) {
  // The first list that reads as a JSON object speaks for Obsidian.
  for (const auto& file : vaultListFiles) {
    const auto text = readFile(file);
    if (!text) continue;
    // With exceptions turned off, broken JSON comes back as a discarded value, and the next list
    // gets its turn.
    const auto registry = nlohmann::json::parse(*text, nullptr, false);
    if (registry.is_discarded() || !registry.is_object()) continue;
    // Returns even when this list yields no folders; later lists are not merged in.
    return ObsidianVaultDiscovery::discover(registry).folders;
  }
  return {};
}

// A chosen folder outranks any vaults found; after that the number of vaults decides.
QString ObsidianFolderSection::displayState() const {
  if (!folder_.isEmpty()) return QStringLiteral("chosen");
  if (discovered_.empty()) return QStringLiteral("noVault");
  if (discovered_.size() == 1) return QStringLiteral("oneVault");
  return QStringLiteral("severalVaults");
}

QString ObsidianFolderSection::folderName() const {
  if (!folder_.isEmpty()) return lastComponent(folder_);
  if (discovered_.size() == 1) return lastComponent(QString::fromStdString(discovered_.front()));
  return {};
}

QVariantList ObsidianFolderSection::vaults() const {
  QVariantList rows;
  for (const auto& path : discovered_) {
    const QString full = QString::fromStdString(path);
    rows.append(QVariantMap{{QStringLiteral("name"), lastComponent(full)}, {QStringLiteral("path"), full}});
  }
  return rows;
}

void ObsidianFolderSection::setSelectedVault(const QString& path) {
  if (selectedVault_ == path) return;
  selectedVault_ = path;
  emit changed();
}

QString ObsidianFolderSection::severalVaultsText() const {
  return QStringLiteral("检测到 %1 个 Obsidian vault，请选择要沉淀到哪一个。").arg(discovered_.size());
}

void ObsidianFolderSection::load() {
  std::string stored;
  try {
    // A store that cannot be read is treated like one with no folder, so the section still loads
    // and offers the vaults.
    stored = deps_.settings->get(std::string(ObsidianVault::exportDirSettingKey)).value_or("");
  } catch (const std::exception&) {
    stored.clear();
  }
  // A value of blanks (only possible by hand) is no folder: the exporter ignores it too.
  folder_ = text::isBlank(stored) ? QString() : QString::fromStdString(stored);
  discovered_.clear();
  selectedVault_.clear();
  problem_.clear();
  if (folder_.isEmpty()) discovered_ = discoverVaults(deps_.vaultListFiles);
  moveOutcome_.clear();
  emit changed();
  // The coroutine starts at once and goes on after its task is dropped; when the count differs
  // from the old one it emits changed itself.
  auto counting = countExportsOutside();
  Q_UNUSED(counting);
}

QString ObsidianFolderSection::exportsOutsideText() const {
  return QStringLiteral("有 %1 篇笔记是选定这个目录之前导出的，仍在此前的位置（如栖铃默认目录）。").arg(exportsOutside_);
}

QCoro::Task<void> ObsidianFolderSection::countExportsOutside() {
  // Taken before the wait, since this must not be touched afterwards unless the pointer still
  // holds.
  QPointer<ObsidianFolderSection> self(this);
  int outside = 0;
  if (!folder_.isEmpty() && deps_.countExportsOutside) {
    try {
      outside = co_await deps_.countExportsOutside();
    } catch (const std::exception&) {
      outside = 0;  // unknown: nothing is offered
    }
  }
  // The folder is looked at again because it may have changed during the wait; with none chosen
  // there is nothing to move notes into, so the count is 0.
  if (!self || self->folder_.isEmpty()) outside = 0;
  if (!self || self->exportsOutside_ == outside) co_return;
  self->exportsOutside_ = outside;
  emit self->changed();
}

void ObsidianFolderSection::moveExportsIn() {
  // A second click during a move does nothing: moveExports() sets moving_ before its first wait,
  // thus before this call returns.
  if (moving_ || exportsOutside_ == 0 || !deps_.moveExportsInside) return;
  auto task = moveExports();
  Q_UNUSED(task);
}

QCoro::Task<void> ObsidianFolderSection::moveExports() {
  QPointer<ObsidianFolderSection> self(this);
  moving_ = true;
  emit changed();
  std::optional<std::pair<int, int>> result;
  QString failure;
  try {
    result = co_await deps_.moveExportsInside();
  } catch (const std::exception& error) {
    failure = QString::fromStdString(userErrorText(error));
  }
  if (!self) co_return;
  self->moving_ = false;
  // No result means the move threw, and failure holds the text. Otherwise first is the notes moved
  // and second those left: {3, 1} reports 3 moved in and 1 still in its old place.
  if (!result) {
    self->moveOutcome_ = QStringLiteral("没能移动：") + failure;
  } else if (result->second == 0) {
    self->moveOutcome_ = QStringLiteral("已移入 %1 篇笔记。").arg(result->first);
  } else {
    self->moveOutcome_ = QStringLiteral("已移入 %1 篇笔记；%2 篇因这个目录里已有同名笔记（或无法移动）留在原处。")
                             .arg(result->first)
                             .arg(result->second);
  }
  emit self->changed();
  // Counts again so that the offer shrinks to the notes that stayed, or goes away at 0.
  co_await self->countExportsOutside();
}

void ObsidianFolderSection::persistDestination(const QString& path) {
  // Reached when useSelectedVault() is called with no vault selected; the state, including an
  // earlier problem text, stays as it was.
  if (path.isEmpty()) return;
  const std::string trimmed = text::trimWhitespace(path.toStdString());
  if (auto problem = FolderCheck::problem(trimmed, FolderCheck::Access::write)) {
    problem_ = QString::fromStdString(*problem);
    emit changed();
    return;
  }
  // Stored before any field changes, so a failed write leaves the shown folder and the vault list
  // alone.
  try {
    deps_.settings->set(std::string(ObsidianVault::exportDirSettingKey), trimmed);
  } catch (const std::exception& error) {
    // The exports still go where the store says: that folder stays shown.
    problem_ = QStringLiteral("导出目录没能保存：") + QString::fromStdString(userErrorText(error));
    emit changed();
    return;
  }
  folder_ = path;
  discovered_.clear();
  selectedVault_.clear();
  problem_.clear();
  moveOutcome_.clear();
  emit changed();
  auto counting = countExportsOutside();
  Q_UNUSED(counting);
}

void ObsidianFolderSection::useSelectedVault() { persistDestination(selectedVault_); }

void ObsidianFolderSection::useDefaultFolder() {
  if (deps_.defaultExportDir) persistDestination(QString::fromStdString(deps_.defaultExportDir()));
}

void ObsidianFolderSection::chooseFolder() {
  // Without an injected picker the view is asked instead, and its answer arrives later through
  // folderChosen(). An injected one answers right here, and a cancel changes nothing.
  if (!deps_.chooseFolder) {
    emit folderRequested(FolderCheck::dialogStart(folder_));
    return;
  }
  if (auto chosen = deps_.chooseFolder(folder_)) persistDestination(*chosen);
}

void ObsidianFolderSection::folderChosen(const QUrl& folder) {
  // URLs that are not local files have no path to export to and are ignored.
  if (folder.isLocalFile()) persistDestination(folder.toLocalFile());
}

}  // namespace ls
