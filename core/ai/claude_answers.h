#pragma once

// The messages API's wire forms as the client reads and writes them (internal to core/ai).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/claude_client.h"

namespace ls::claude_wire {

// {"model", "max_tokens", "system", "messages": [{"role": "user", "content"}]}, plus "stream".
std::string requestBody(std::string_view model, int maxTokens, std::string_view system, std::string_view user,
                        bool stream);
// The text blocks of a whole answer, joined; throws JsonError when the body is no answer.
std::string answerText(std::string_view body);
// An error message as the clients hand it on: valid UTF-8, at most 2000 characters (a server
// may send a whole page, or a megabyte of JSON, as its error).
std::string cutErrorMessage(std::string_view message);
// The message of a JSON error body, else the body itself; cut by cutErrorMessage.
std::string errorMessage(std::string_view body);
// The HTTP status that an error type of a streamed error event stands for (500 when unknown).
int statusOfErrorType(std::string_view type);

// The JSON object in a model's answer (a fenced block or the text between the first "{" and the
// last "}"); throws JsonError when there is none.
std::string jsonObjectIn(std::string_view answer);
InvestmentRelevanceScore parseRelevance(std::string_view answer);
TranslationResult parseTranslation(std::string_view answer);

std::string relevanceSystemPrompt();
std::string relevanceUserMessage(std::string_view title, std::string_view excerpt, std::string_view sourceDomain);
std::string translationSystemPrompt();
std::string translationUserMessage(std::string_view title, std::string_view content);

}  // namespace ls::claude_wire
