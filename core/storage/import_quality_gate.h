#pragma once

// The seam through which storage reaches the import quality gate (`assessImportQuality`, which
// lives with the import diagnostics). The database opener's quality repair and the content-upgrade
// check call the gate through an ImportQualityGate so that storage does not depend on the gate's
// implementation, and tests can give assessments of their choosing.
//
// The gate is the default wherever an ImportQualityGate is taken (DezavIdazirodServices, and from
// there ArticleStore; contentUpgradeCheck). An empty gate means "no gate": the opener then skips
// the quality repair (stored quality stays as it is) and the content-upgrade check judges each
// side by the warnings it carries.
//
// The gate's input and result types live beside the gate (core/importing/import_quality_assessment.h).

#include <functional>
#include <span>

#include "core/importing/assess_import_quality.h"
#include "core/importing/import_quality_assessment.h"
#include "core/records/article.h"

namespace ls {

// Pure and thread-safe: called from the opener and from background jobs at the same time.
using ImportQualityGate = std::function<ImportQualityAssessment(const QualityAssessmentInput&)>;

// The quality a set of warnings stands for: needsReview exactly when one of them blocks.
inline ImportQualityStatus qualityStatusForWarnings(std::span<const ImportWarning> warnings) {
  for (ImportWarning warning : warnings)
    if (isBlocking(warning)) return ImportQualityStatus::needsReview;
  return ImportQualityStatus::ok;
}

}  // namespace ls
