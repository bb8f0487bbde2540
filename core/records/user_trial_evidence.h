#pragma once

// The report a usability trial ends with, its JSON form, and the check that decides whether it
// is acceptable evidence of a successful trial (listing every reason when it is not).

#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct UserTrialEvidence {
  struct Checklist {
    bool importedRealChromeMaterial = false;
    bool readOneArticleForFiveMinutes = false;
    bool capturedHighlightOrNote = false;
    bool completedOrArchivedArticle = false;
    bool foundHighlightLater = false;
    bool exportedHighlightToObsidian = false;
    bool noWhiteFlashOrLayoutReset = false;
    friend bool operator==(const Checklist&, const Checklist&) = default;
  };

  std::string kind;
  std::string generatedAt;
  double durationMinutes = 0;
  Checklist checklist;
  std::vector<std::string> severeIssues;
  std::string observations;
  friend bool operator==(const UserTrialEvidence&, const UserTrialEvidence&) = default;

  static constexpr std::string_view requiredKind = "larkspan-native-user-trial-evidence";

  // Every key is required; a missing key or a value of the wrong type throws std::runtime_error.
  static UserTrialEvidence fromJson(std::string_view json);
  std::string toJson() const;
};

struct UserTrialEvidenceValidationResult {
  bool passed = false;
  std::vector<std::string> failures;
  friend bool operator==(const UserTrialEvidenceValidationResult&, const UserTrialEvidenceValidationResult&) = default;
};

namespace UserTrialEvidenceValidator {
// Checks every rule and collects every failure, in rule order; never throws.
UserTrialEvidenceValidationResult validate(const UserTrialEvidence& evidence);
}  // namespace UserTrialEvidenceValidator

}  // namespace ls
