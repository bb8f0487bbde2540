/*
 * Converts a browser failure record to and from JSON and wraps it in an exception whose text is
 * the record's display message.
 */
#include "import/capture/browser_source_failure.h"

#include <string_view>
#include <utility>

#include "core/json/json.h"

namespace ls {

std::string BrowserSourceFailure::displayMessage() const {
  return sourceAppName + ": " + diagnosticCode + ": " + message;
}

void to_json(Json& json, const BrowserSourceFailure& failure) {
  json = Json::object();
  json["sourceAppName"] = failure.sourceAppName;
  json["sourceBundleId"] = failure.sourceBundleId;
  json["diagnosticCode"] = failure.diagnosticCode;
  json["message"] = failure.message;
}

namespace {

std::string requiredText(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end()) throw JsonError(std::string("BrowserSourceFailure: missing \"") + key + "\"");
  if (!found->is_string()) throw JsonError(std::string("BrowserSourceFailure: \"") + key + "\" is not a text");
  return found->get<std::string>();
}

}  // namespace

void from_json(const Json& json, BrowserSourceFailure& failure) {
  // Tested first so that an array or a number is reported as such, not as a missing key.
  if (!json.is_object()) throw JsonError("BrowserSourceFailure: not an object");
  // The new record is complete before it is assigned, so a missing or mistyped field throws and
  // leaves failure as it was.
  failure = BrowserSourceFailure{requiredText(json, "sourceAppName"), requiredText(json, "sourceBundleId"),
                                 requiredText(json, "diagnosticCode"), requiredText(json, "message")};
}

// what_ is built from failure_, not from the moved-from parameter; this relies on failure_ being
// declared first.
BrowserSourceOperationFailure::BrowserSourceOperationFailure(BrowserSourceFailure failure)
    : failure_(std::move(failure)), what_(failure_.displayMessage()) {}

}  // namespace ls
