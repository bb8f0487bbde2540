#pragma once

// The failure class of an import try, from its result, its failure text and its warnings.

#include <optional>
#include <string_view>
#include <vector>

#include "core/importing/import_vocabulary.h"
#include "core/records/article.h"

namespace ls::ImportFailureTaxonomy {

// Nothing for ok, needs_review and skipped. Otherwise the first matching group of: bridge
// disconnected, source unauthorised, time-out, empty content, parse failure, network; else
// unknown. The text is trimmed and lower-cased and searched for plain substrings.
std::optional<ImportFailureCode> classify(ImportAttemptResult result, std::string_view failureReason,
                                          const std::vector<ImportWarning>& warnings);

}  // namespace ls::ImportFailureTaxonomy
