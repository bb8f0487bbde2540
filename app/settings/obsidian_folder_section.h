#pragma once

// The "沉淀到 Obsidian" section: the export folder stored under "obsidianExportDir", or, while
// none is stored, the vaults found in Obsidian's lists to choose from, the app's default folder
// or a folder picked by hand. A folder is stored only after it proved to be an existing folder
// this user can write into. Main thread only; the store calls are one short transaction each.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ls {

class SettingsStore;

class ObsidianFolderSection : public QObject {
  Q_OBJECT
  // "chosen", "oneVault", "noVault" or "severalVaults".
  Q_PROPERTY(QString displayState READ displayState NOTIFY changed FINAL)
  Q_PROPERTY(QString folder READ folder NOTIFY changed FINAL)
  Q_PROPERTY(QString folderName READ folderName NOTIFY changed FINAL)
  // {name, path} of each vault found, ascending by path.
  Q_PROPERTY(QVariantList vaults READ vaults NOTIFY changed FINAL)
  Q_PROPERTY(QString selectedVault READ selectedVault WRITE setSelectedVault NOTIFY changed FINAL)
  Q_PROPERTY(QString severalVaultsText READ severalVaultsText NOTIFY changed FINAL)
  Q_PROPERTY(QString problem READ problem NOTIFY changed FINAL)
  // With a folder chosen: the notes exported before, still in the default folder, and the offer to
  // move them in; then what the move did.
  Q_PROPERTY(int exportsOutside READ exportsOutside NOTIFY changed FINAL)
  Q_PROPERTY(QString exportsOutsideText READ exportsOutsideText NOTIFY changed FINAL)
  Q_PROPERTY(QString moveOutcome READ moveOutcome NOTIFY changed FINAL)
  Q_PROPERTY(bool moving READ moving NOTIFY changed FINAL)

 public:
  struct Dependencies {
    std::shared_ptr<SettingsStore> settings;
    // Obsidian's vault lists (obsidian.json), each read when present.
    std::vector<std::filesystem::path> vaultListFiles;
    std::function<std::string()> defaultExportDir;
    // A folder picker starting in the given folder (empty: anywhere); nothing when cancelled.
    // Empty: the view picks (folderRequested), then calls folderChosen.
    std::function<std::optional<QString>(const QString& startFolder)> chooseFolder;
    // How many exported notes lie outside the folder exports go to now, and their move into it
    // (how many moved, how many stayed); both wait for work off the main thread.
    std::function<QCoro::Task<int>()> countExportsOutside;
    std::function<QCoro::Task<std::pair<int, int>>()> moveExportsInside;
  };

  explicit ObsidianFolderSection(Dependencies dependencies, QObject* parent = nullptr);

  QString displayState() const;
  QString folder() const { return folder_; }
  QString folderName() const;
  QVariantList vaults() const;
  QString selectedVault() const { return selectedVault_; }
  void setSelectedVault(const QString& path);
  QString severalVaultsText() const;
  QString problem() const { return problem_; }
  const std::vector<std::string>& discoveredVaults() const { return discovered_; }
  int exportsOutside() const { return exportsOutside_; }
  QString exportsOutsideText() const;
  QString moveOutcome() const { return moveOutcome_; }
  bool moving() const { return moving_; }

  // The existing vault folders named in the first readable list, each once, sorted.
  static std::vector<std::string> discoverVaults(const std::vector<std::filesystem::path>& vaultListFiles);

  Q_INVOKABLE void load();
  // Stores the folder (trimmed) after the folder check; a refused folder changes nothing but the
  // problem text.
  Q_INVOKABLE void persistDestination(const QString& path);
  Q_INVOKABLE void useSelectedVault();
  Q_INVOKABLE void useDefaultFolder();
  Q_INVOKABLE void chooseFolder();
  // The view's picker ended with a folder.
  Q_INVOKABLE void folderChosen(const QUrl& folder);
  Q_INVOKABLE void moveExportsIn();

 signals:
  void changed();
  // The view shows its folder picker, starting in this folder.
  void folderRequested(const QUrl& startFolder);

 private:
  Dependencies deps_;
  QString folder_;
  std::vector<std::string> discovered_;
  QString selectedVault_;
  QString problem_;
  int exportsOutside_ = 0;
  QString moveOutcome_;
  bool moving_ = false;

  QCoro::Task<void> countExportsOutside();
  QCoro::Task<void> moveExports();
};

}  // namespace ls
