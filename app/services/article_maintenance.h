#pragma once

// Operations on stored articles that import nothing new: the library's bulk operations and
// the reader's scroll position (the paste repair is in paste_import.h). Plain C++ over the graph's stores.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records/article.h"

namespace ls {

struct ServiceGraph;

// Each stops at the first store error and throws it; earlier articles keep their new state.
std::int64_t bulkComplete(const ServiceGraph& graph, const std::vector<std::int64_t>& ids);
std::int64_t bulkRestore(const ServiceGraph& graph, const std::vector<std::int64_t>& ids);
std::int64_t bulkReopenToInbox(const ServiceGraph& graph, const std::vector<std::int64_t>& ids);
std::int64_t bulkRemove(const ServiceGraph& graph, const std::vector<std::int64_t>& ids);

// Deletes for good, sparing (without force) articles with highlights, a note or reading
// sessions; marks their vault notes removed. Returns the number deleted; when it is positive the
// caller starts cleanUpUnreferencedImages.
std::int64_t bulkDelete(const ServiceGraph& graph, const std::vector<std::int64_t>& ids, bool force);
// Removes cached images no stored article refers to. Nothing is removed when the articles cannot
// be read: an empty list from a failed read would mean every image is unreferenced.
// Does nothing while an import runs.
void cleanUpUnreferencedImages(const ServiceGraph& graph);

// A stored position above 0.01, else nothing. Never throws.
std::optional<double> scrollPosition(const ServiceGraph& graph, std::int64_t articleId);
// Every article's stored position above 0.01, in one read; none when they cannot be read.
std::map<std::int64_t, double> scrollPositions(const ServiceGraph& graph);
// Never throws.
void setScrollPosition(const ServiceGraph& graph, double position, std::int64_t articleId);

}  // namespace ls
