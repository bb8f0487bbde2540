#pragma once

// The route table: the rows tried in order to give a URL its import route.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_route.h"

namespace ls {

struct ImportSourceDefinition {
  ImportSourceKind sourceKind = ImportSourceKind::normalWeb;
  ImportRoute route;
  // Values a captured page may carry in its "data-larkspan-source" attribute for this site.
  std::set<std::string> capturedSourceMarkers;
  // Whether a URL text belongs to the row; must be safe to call from any thread.
  std::function<bool(std::string_view)> detector;

  bool matches(std::string_view sourceUrl) const { return detector && detector(sourceUrl); }
};

// The built-in rows in resolution order; the last one, the open web, matches every text.
const std::vector<ImportSourceDefinition>& importRouteDefinitions();

// The route of the first row whose detector accepts the text as given (no trimming); never fails.
ImportRoute resolveImportRoute(std::string_view sourceUrl);
// The first row of the given kind.
std::optional<ImportSourceDefinition> importSourceDefinition(ImportSourceKind kind);
// The markers of every row together.
std::set<std::string> supportedCapturedSourceMarkers();

}  // namespace ls
