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

}  // namespace ls
