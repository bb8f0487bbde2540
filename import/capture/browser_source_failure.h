#pragma once

// Why one browser source yielded nothing in the last enumeration, or failed a read.

#include <exception>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ls {

using Json = nlohmann::json;

struct BrowserSourceFailure {
  std::string sourceAppName;
  std::string sourceBundleId;
  // A stable ChromeCaptureError code, or "browser_source_wall_clock_exceeded" or
  // "browser_source_failed".
  std::string diagnosticCode;
  // Shown to the user.
  std::string message;

  // "<app>: <code>: <message>".
  std::string displayMessage() const;

  bool operator==(const BrowserSourceFailure&) const = default;
};

// JSON object with exactly the keys "sourceAppName", "sourceBundleId", "diagnosticCode" and
// "message". Reading throws JsonError unless all four are present as texts.
void to_json(Json& json, const BrowserSourceFailure& failure);
void from_json(const Json& json, BrowserSourceFailure& failure);

// Thrown by the multi-source capture when a source fails, so that the caller gets the record.
class BrowserSourceOperationFailure : public std::exception {
 public:
  explicit BrowserSourceOperationFailure(BrowserSourceFailure failure);

  const BrowserSourceFailure& failure() const noexcept { return failure_; }
  // The failure's displayMessage().
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  BrowserSourceFailure failure_;
  std::string what_;
};

}  // namespace ls
