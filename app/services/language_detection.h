#pragma once

// The stand-in for the platform's language recogniser, for the one question the app asks: is
// an article English, Chinese or something else. It reads the script of each letter (ICU) and,
// for Latin text, how often the commonest English words occur against those of other Latin-script
// languages.

#include <string>
#include <string_view>

namespace ls {

// "en", "zh" (Simplified or Traditional) or the empty text, from the first 500 characters.
std::string detectLanguage(std::string_view text);

}  // namespace ls
