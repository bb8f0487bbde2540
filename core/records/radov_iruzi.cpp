/*
 * Builds the error values, the message each one shows, and their comparison. The factories are the
 * way in: each fixes the kind and passes its texts to the private constructor, which composes the
 * message once. Comparison looks at kind and text, never at the composed message.
 */
#include "core/records/radov_iruzi.h"

#include <memory>
#include <utility>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "core/text/text.h"

namespace ls {
namespace {

// Skipping empty parts avoids stray separators: {"busy", "", "retry"} gives "busy; retry", and a
// list of empty texts gives an empty string.
std::string joinNonEmpty(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += "; ";
    out += part;
  }
  return out;
}

std::string messageFor(RadovIruzi::Kind kind, const std::string& text, const std::vector<std::string>& details) {
  switch (kind) {
    case RadovIruzi::Kind::conflict: {
      // The reason goes first, so reason "locked" with detail "export running" reads "locked;
      // export running".
      std::vector<std::string> parts{text};
      parts.insert(parts.end(), details.begin(), details.end());
      return joinNonEmpty(parts);
    }
    case RadovIruzi::Kind::chromeUnavailable: {
      std::string joined = joinNonEmpty(details);
      // Details that are all empty count as none, so the fixed code appears then too.
      return joined.empty() ? "chrome_unavailable" : joined;
    }
    default:
      return text;
  }
}

// Texts are equal when canonically equivalent, so "é" precomposed equals "e" with a combining
// accent. Invalid UTF-8 only equals itself byte for byte.
bool canonicallyEqual(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (!text::isValidUtf8(a) || !text::isValidUtf8(b)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // Without the normalizer, texts that differ in their bytes count as different.
  if (U_FAILURE(status)) return false;
  icu::UnicodeString na = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
  icu::UnicodeString nb = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
  return U_SUCCESS(status) && na == nb;
}

}  // namespace

// Members are initialised in declaration order, so message_ must stay declared last: it is built
// from the members, since the parameters have been moved from by then. Storing it keeps the
// pointer from what() valid as long as the error lives.
RadovIruzi::RadovIruzi(Kind kind, std::string text, std::vector<std::string> details)
    : kind_(kind), text_(std::move(text)), details_(std::move(details)), message_(messageFor(kind_, text_, details_)) {}

RadovIruzi RadovIruzi::notFound(std::string text) { return RadovIruzi(Kind::notFound, std::move(text), {}); }

RadovIruzi RadovIruzi::conflict(std::string reason, std::vector<std::string> details) {
  return RadovIruzi(Kind::conflict, std::move(reason), std::move(details));
}

RadovIruzi RadovIruzi::badRequest(std::string text) { return RadovIruzi(Kind::badRequest, std::move(text), {}); }

RadovIruzi RadovIruzi::chromeUnavailable(std::vector<std::string> details) {
  return RadovIruzi(Kind::chromeUnavailable, {}, std::move(details));
}

RadovIruzi RadovIruzi::internalInconsistency(std::string text) {
  return RadovIruzi(Kind::internalInconsistency, std::move(text), {});
}

bool operator==(const RadovIruzi& a, const RadovIruzi& b) {
  if (a.kind_ != b.kind_) return false;
  // The text is empty for this kind, and differing details do not make two such errors unequal.
  if (a.kind_ == RadovIruzi::Kind::chromeUnavailable) return true;
  return canonicallyEqual(a.text_, b.text_);
}

}  // namespace ls
