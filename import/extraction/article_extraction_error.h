#pragma once

// Why an extraction failed; what() is the text shown to the user. Plain C++, no Qt.

#include <exception>
#include <string>

namespace ls {

class ArticleExtractionError : public std::exception {
 public:
  enum class Kind {
    scriptEvaluationFailed,
    watchdogTimeout,
    bundleScriptMissing,
    webContentProcessTerminated,
  };

  static ArticleExtractionError scriptEvaluationFailed(std::string message);
  static ArticleExtractionError watchdogTimeout(double seconds);
  static ArticleExtractionError bundleScriptMissing();
  static ArticleExtractionError webContentProcessTerminated();

  Kind kind() const noexcept { return kind_; }
  // The message of scriptEvaluationFailed; empty otherwise.
  const std::string& message() const noexcept { return message_; }
  // The budget of watchdogTimeout; 0 otherwise.
  double seconds() const noexcept { return seconds_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const ArticleExtractionError& a, const ArticleExtractionError& b) {
    return a.kind_ == b.kind_ && a.message_ == b.message_ && a.seconds_ == b.seconds_;
  }

 private:
  ArticleExtractionError(Kind kind, std::string message, double seconds);

  Kind kind_;
  std::string message_;
  double seconds_ = 0;
  std::string description_;
};

}  // namespace ls
