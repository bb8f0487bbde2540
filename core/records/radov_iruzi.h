#pragma once

// The error of the core stores and of the operations on stored records. Database and file
// errors are never wrapped into it.

#include <exception>
#include <string>
#include <vector>

namespace ls {

class RadovIruzi : public std::exception {
 public:
  enum class Kind { notFound, conflict, badRequest, chromeUnavailable, internalInconsistency };

  // A record the operation needs does not exist ("article 42").
  static RadovIruzi notFound(std::string text);
  // Stored state refuses the operation: a short code and optional explanations.
  static RadovIruzi conflict(std::string reason, std::vector<std::string> details = {});
  // The input cannot be used; the text is shown to the user unchanged.
  static RadovIruzi badRequest(std::string text);
  // The browser cannot be reached.
  static RadovIruzi chromeUnavailable(std::vector<std::string> details = {});
  // A state the stores' own logic rules out.
  static RadovIruzi internalInconsistency(std::string text);

  Kind kind() const noexcept { return kind_; }
  // The text of notFound, badRequest and internalInconsistency, the reason of a conflict, and
  // empty for chromeUnavailable.
  const std::string& text() const noexcept { return text_; }
  const std::string& reason() const noexcept { return text_; }
  // The details of conflict and chromeUnavailable; empty for the other cases.
  const std::vector<std::string>& details() const noexcept { return details_; }

  // The error has no description of its own, so what() is the payload as a reader would show
  // it: the text itself; for a conflict the non-empty texts among reason and details joined by
  // "; "; for chromeUnavailable the details joined by "; ", or "chrome_unavailable" without any.
  const char* what() const noexcept override { return message_.c_str(); }

  // Same case and, except for chromeUnavailable, canonically equivalent first texts; the
  // details of a conflict do not count.
  friend bool operator==(const RadovIruzi& a, const RadovIruzi& b);

 private:
  RadovIruzi(Kind kind, std::string text, std::vector<std::string> details);

  Kind kind_;
  std::string text_;
  std::vector<std::string> details_;
  std::string message_;
};

}  // namespace ls
