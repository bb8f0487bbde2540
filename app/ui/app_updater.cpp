/*
 * Serves as the updater on a platform without one: it reports that checks are impossible and
 * throws on start, which leaves AppUpdateController unavailable.
 */
#include "app/ui/app_updater.h"

namespace ls {

void LinuxAppUpdater::startUpdater() {
  throw AppUpdaterStartError("no application-update framework on this platform; install updates through the package manager");
}

void LinuxAppUpdater::observeCanCheckForUpdates(std::function<void(bool)> report) {
  if (report) report(false);
}

AppUpdaterFactory LinuxAppUpdater::factory() {
  return [](AppUpdaterDelegate&) { return std::make_unique<LinuxAppUpdater>(); };
}

}  // namespace ls
