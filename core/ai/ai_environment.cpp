/*
 * Copies the process environment into a map and picks the first usable value among several names.
 */
#include "core/ai/ai_environment.h"

#include "core/text/text.h"

extern char** environ;

namespace ls {

AiEnvironment processAiEnvironment() {
  AiEnvironment out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view line(*entry);
    const std::size_t equals = line.find('=');
    // Entries without a name are skipped. The split is at the first "=", so "A=b=c" gives "A" and
    // "b=c".
    if (equals == std::string_view::npos || equals == 0) continue;
    out.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
  }
  return out;
}

std::optional<std::string> firstNonBlank(const AiEnvironment& environment,
                                         std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    const auto found = environment.find(name);
    if (found == environment.end()) continue;
    std::string value = text::trimWhitespace(found->second);
    // A blank value does not end the search; the next name gets its turn.
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

}  // namespace ls
