#pragma once

// Which site a URL belongs to, judged from its host exactly as written: no case folding, no port,
// and a text without a host (a bare host name without a scheme) matches no site.

#include <string_view>

namespace ls {

bool isWeChatUrl(std::string_view url);
bool isXUrl(std::string_view url);
bool isChatGptUrl(std::string_view url);
bool isGeminiUrl(std::string_view url);
bool isFeishuUrl(std::string_view url);

// The app's own sample articles carry "ls-sample://" and their slug as source URL; the scheme is
// compared without regard to case, as the samples are looked up.
inline constexpr std::string_view builtInSampleUrlScheme = "ls-sample://";
bool isBuiltInSampleUrl(std::string_view url);

}  // namespace ls
