#pragma once

// The process environment as the AI settings read it: a plain map, so that tests and the app's
// service object can hand in their own.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

using AiEnvironment = std::map<std::string, std::string, std::less<>>;

// A copy of this process's environment.
AiEnvironment processAiEnvironment();

// The first of the names whose value is non-blank, trimmed.
std::optional<std::string> firstNonBlank(const AiEnvironment& environment,
                                         std::initializer_list<std::string_view> names);

}  // namespace ls
