// The window's services hand the global search the database they hold.
#include "app/services/app_services.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/shell_services.h"

namespace ls {

GlobalSearchRunner AppServicesShell::globalSearchRunner() const {
  return GlobalSearchRun::runner(services().graph().database);
}

GlobalSearchRunner StoreShellServices::globalSearchRunner() const {
  return GlobalSearchRun::runner(database_);
}

}  // namespace ls
