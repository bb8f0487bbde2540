#pragma once

// What image localisation reports: the rewritten HTML, how many images were remote and how
// many are now local, and the images that stayed remote, grouped by host and cause. Import
// roads fold the failures into the article's quality and record one import attempt per group.

#include <cstdint>
#include <string>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/importing/import_quality_assessment.h"
#include "core/importing/import_route.h"
#include "core/importing/import_vocabulary.h"
#include "core/time/timestamp.h"

namespace ls {

// One group of images that could not be stored locally: same host, same cause.
struct ArticleImageLocalizationFailure {
  // ImportDomain::normalize of the image URL; empty when it has no host.
  std::string domain;
  // Image elements of the article in this group.
  std::int64_t occurrenceCount = 0;
  // parseFailed: an invalid URL, a body that is no image, or one over the size cap; timeout;
  // emptyContent: an empty body; unknown: the file could not be stored (or the run was
  // cancelled); sourceUnauthorized: HTTP 401 or 403; network: any other status or network error.
  ImportFailureCode failureCode = ImportFailureCode::unknown;
  // "image_localization_" and the cause, such as "image_localization_http_status_404".
  std::string diagnosticReason;

  friend bool operator==(const ArticleImageLocalizationFailure&, const ArticleImageLocalizationFailure&) = default;
};

struct ArticleImageLocalizationReport {
  // The HTML with each stored image's source replaced by its local address; the input itself,
  // unchanged, when no image was stored.
  std::string html;
  // Image elements whose source was an http or https address, and those of them now local.
  std::int64_t remoteCount = 0;
  std::int64_t localizedCount = 0;
  // In the order the groups' first images appear in the HTML.
  std::vector<ArticleImageLocalizationFailure> failures;

  // The assessment unchanged without failures; otherwise with missingImages among its
  // warnings (once each, in declaration order) and the status needsReview.
  ImportQualityAssessment applyingFailures(const ImportQualityAssessment& assessment) const;

  friend bool operator==(const ArticleImageLocalizationReport&, const ArticleImageLocalizationReport&) = default;
};

// The import attempt of one failure group: a failed try at "https://<domain>" (nothing for an
// empty domain) with the missing-images warning, the group's size as discovered images, its
// reason, and the given source kind, capture path and entry point; its failure code is the
// group's. Never fails.
ImportAttempt makeArticleImageLocalizationDiagnosticEvent(const ArticleImageLocalizationFailure& failure,
                                                          ImportSourceKind sourceKind, CapturePath capturePath,
                                                          ImportEntryPoint entryPoint, Timestamp occurredAt);
// The same at the current time.
ImportAttempt makeArticleImageLocalizationDiagnosticEvent(const ArticleImageLocalizationFailure& failure,
                                                          ImportSourceKind sourceKind, CapturePath capturePath,
                                                          ImportEntryPoint entryPoint);

}  // namespace ls
