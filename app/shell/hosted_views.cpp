/*
 * Holds one process-wide table of hosted views by name, created on first use; adding a name again
 * replaces its entry.
 */
#include "app/shell/hosted_views.h"

#include <map>

namespace ls {
namespace {

std::map<QString, HostedView>& registry() {
  static std::map<QString, HostedView> views;
  return views;
}

}  // namespace

void HostedViews::add(const QString& name, HostedView view) { registry()[name] = std::move(view); }

// The pointer is into the table, so clear() invalidates it.
const HostedView* HostedViews::find(const QString& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : &it->second;
}

void HostedViews::clear() { registry().clear(); }

}  // namespace ls
