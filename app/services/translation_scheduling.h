#pragma once

// The background translation of a newly stored English article: marked "en" with an empty
// translation at once, the translation stored when the AI answers within 30 seconds. Nothing is
// written or sent for other languages or without a configured provider.

#include <cstdint>
#include <string>

namespace ls {

struct ServiceGraph;

inline constexpr double kAiTranslationTimeLimitSeconds = 30;

// Blocking only for the provider settings; the translation itself runs among the graph's
// background jobs, and ends when they are stopped.
void scheduleTranslationIfNeeded(const ServiceGraph& graph, std::int64_t articleId, const std::string& title,
                                 const std::string& content,
                                 double limitSeconds = kAiTranslationTimeLimitSeconds);

}  // namespace ls
