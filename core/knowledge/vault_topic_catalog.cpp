/*
 * Keeps one snapshot of the vault's topic folders behind a mutex. topics() fills it on first use,
 * refresh() replaces it, and cachedSnapshot() hands it out without reading the vault. The counter
 * at the end is separate and takes no lock.
 */
#include "core/knowledge/vault_topic_catalog.h"

#include <utility>

#include "core/knowledge/obsidian_vault.h"
#include "core/storage/settings_store.h"

namespace ls {

VaultTopicCatalog::VaultTopicCatalog(std::shared_ptr<const SettingsStore> settings,
                                     std::optional<std::string> exportRoot, std::shared_ptr<const Clock> clock)
    : VaultTopicCatalog(
          [settings = std::move(settings), exportRoot = std::move(exportRoot)] {
            return exportRoot ? *exportRoot : ObsidianVault::resolveExportRoot(settings.get());
          },
          std::move(clock)) {}

VaultTopicCatalog::VaultTopicCatalog(std::function<std::string()> exportRootProvider, std::shared_ptr<const Clock> clock)
    : exportRootProvider_(std::move(exportRootProvider)), clock_(std::move(clock)) {}

VaultTopicCatalog::Snapshot VaultTopicCatalog::read() const {
  Snapshot snapshot;
  snapshot.exportRoot = exportRootProvider_();
  snapshot.topics = ObsidianVault::listTopicSubdirectories(snapshot.exportRoot);
  snapshot.refreshedAt = clock_->now();
  return snapshot;
}

std::vector<std::string> VaultTopicCatalog::topics() {
  std::lock_guard guard(lock_);
  if (!cached_) cached_ = read();
  return cached_->topics;
}

std::set<std::string> VaultTopicCatalog::allowedTopics() {
  // topics() takes the lock itself. Locking here as well would deadlock, since std::mutex is not
  // recursive.
  std::vector<std::string> list = topics();
  return {list.begin(), list.end()};
}

VaultTopicCatalog::Snapshot VaultTopicCatalog::refresh() {
  std::lock_guard guard(lock_);
  // If read() throws, the assignment never happens and the former snapshot stays.
  cached_ = read();
  return *cached_;
}

std::optional<VaultTopicCatalog::Snapshot> VaultTopicCatalog::cachedSnapshot() const {
  std::lock_guard guard(lock_);
  return cached_;
}

int HomelessTopicCounter::record(std::string_view topic, std::string_view unclassifiedTopic) {
  // With the count at 2, one more unclassified topic gives 3 and reaches newDirectoryThreshold; a
  // classified one gives 0.
  consecutiveCount = topic == unclassifiedTopic ? consecutiveCount + 1 : 0;
  return consecutiveCount;
}

}  // namespace ls
