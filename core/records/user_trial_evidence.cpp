/*
 * Parses a trial report, writes it back as JSON and judges whether it passes. Parsing checks only
 * shape, meaning that each key is present with the right JSON type, and throws at the first
 * problem. Validation checks the content and gathers the failures in a list. The checklist names
 * live in one macro that reading, writing and validation all expand, so the three stay in step.
 */
#include "core/records/user_trial_evidence.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "core/text/text.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

using nlohmann::json;

// The reference points into the given object, which must outlive it. A key holding null counts as
// present and fails later, at the caller's type check.
const json& member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error(std::string("missing key \"") + key + "\"");
  return *it;
}

bool boolean(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_boolean()) throw std::runtime_error(std::string("\"") + key + "\" is not a Boolean");
  return value.get<bool>();
}

std::string textMember(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a string");
  return value.get<std::string>();
}

// A new check needs a line here and a bool of the same name in Checklist. The name is also the
// JSON key and part of the failure text, so renaming one changes the report format.
#define LS_TRIAL_CHECKS(X)            \
  X(importedRealChromeMaterial)       \
  X(readOneArticleForFiveMinutes)     \
  X(capturedHighlightOrNote)          \
  X(completedOrArchivedArticle)       \
  X(foundHighlightLater)              \
  X(exportedHighlightToObsidian)      \
  X(noWhiteFlashOrLayoutReset)

}  // namespace

UserTrialEvidence UserTrialEvidence::fromJson(std::string_view input) {
  json root;
  try {
    root = json::parse(input);
  } catch (const json::exception& error) {
    // Rethrown as runtime_error so that callers meet one exception type for bad syntax and for bad
    // fields alike.
    throw std::runtime_error(std::string("not JSON: ") + error.what());
  }
  if (!root.is_object()) throw std::runtime_error("the report is not a JSON object");
  UserTrialEvidence evidence;
  evidence.kind = textMember(root, "kind");
  evidence.generatedAt = textMember(root, "generatedAt");
  const json& duration = member(root, "durationMinutes");
  // Integers and fractions both pass, so 5 and 5.0 read the same.
  if (!duration.is_number()) throw std::runtime_error("\"durationMinutes\" is not a number");
  evidence.durationMinutes = duration.get<double>();
  const json& checklist = member(root, "checklist");
  if (!checklist.is_object()) throw std::runtime_error("\"checklist\" is not an object");
// #name turns the member's name into the key, so foundHighlightLater is read from
// "foundHighlightLater".
#define LS_READ(name) evidence.checklist.name = boolean(checklist, #name);
  LS_TRIAL_CHECKS(LS_READ)
#undef LS_READ
  const json& issues = member(root, "severeIssues");
  if (!issues.is_array()) throw std::runtime_error("\"severeIssues\" is not an array");
  for (const json& issue : issues) {
    if (!issue.is_string()) throw std::runtime_error("\"severeIssues\" holds a value that is not a string");
    evidence.severeIssues.push_back(issue.get<std::string>());
  }
  evidence.observations = textMember(root, "observations");
  return evidence;
}

std::string UserTrialEvidence::toJson() const {
  json checks = json::object();
#define LS_WRITE(name) checks[#name] = checklist.name;
  LS_TRIAL_CHECKS(LS_WRITE)
#undef LS_WRITE
  json root = {{"kind", kind},          {"generatedAt", generatedAt}, {"durationMinutes", durationMinutes},
               {"checklist", checks},   {"severeIssues", severeIssues}, {"observations", observations}};
  return root.dump();
}

UserTrialEvidenceValidationResult UserTrialEvidenceValidator::validate(const UserTrialEvidence& evidence) {
  UserTrialEvidenceValidationResult result;
  auto& failures = result.failures;
  if (evidence.kind != UserTrialEvidence::requiredKind) {
    failures.emplace_back("kind must be larkspan-native-user-trial-evidence");
  }
  // The parser keeps this as plain text, so a malformed time shows up here as a failure and not as
  // an exception.
  if (!parseTimestamp(evidence.generatedAt)) failures.emplace_back("generatedAt must be an ISO-8601 timestamp");
  // NaN is not "at least 5" either.
  if (!(evidence.durationMinutes >= 5)) failures.emplace_back("durationMinutes must be at least 5");
#define LS_CHECK(name) \
  if (!evidence.checklist.name) failures.emplace_back(#name " must be true");
  LS_TRIAL_CHECKS(LS_CHECK)
#undef LS_CHECK
  if (!evidence.severeIssues.empty()) failures.emplace_back("severeIssues must be empty");
  // Trimming first keeps padding from counting towards the length. The count is in graphemes, so
  // an accented letter counts once however it is encoded; 19 fail and 20 pass.
  const std::string notes = text::trimWhitespace(evidence.observations);
  if (notes.empty()) {
    failures.emplace_back("observations must describe the trial");
  } else if (text::graphemeCount(notes) < 20) {
    failures.emplace_back("observations must include at least 20 characters of trial notes");
  }
  // Derived from the list, so passed is true exactly when no failure was recorded.
  result.passed = failures.empty();
  return result;
}

}  // namespace ls
