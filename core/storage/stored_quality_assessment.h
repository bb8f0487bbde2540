#pragma once

// The quality gate's judgement of content that is already stored (or about to replace stored
// content), where the capture that produced it is gone: whether the fallback fetch was used is
// read from the warnings the content carries, and the standard length expectations apply.
//
// One exception: the gate expects far less text of a WeChat short post, and nothing stored says
// that an article was one. A WeChat article that was stored without "short_text" but that the
// standard expectations would call short can only have passed the gate as a short post, so it is
// judged as one again; otherwise every start would flip such posts to needs_review.

#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/storage/import_quality_gate.h"

namespace ls {

// The gate's warnings for the content, once each, in declaration order. `gate` must not be empty.
std::vector<ImportWarning> assessStoredImportQuality(const ImportQualityGate& gate,
                                                     std::string_view text, std::string_view html,
                                                     std::string_view sourceUrl,
                                                     const std::vector<ImportWarning>& storedWarnings);

// The warnings once each, in declaration order.
std::vector<ImportWarning> canonicalImportWarnings(const std::vector<ImportWarning>& warnings);

}  // namespace ls
