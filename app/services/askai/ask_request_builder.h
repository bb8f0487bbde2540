#pragma once

// The relay's ask body from a question and its context: empty fields left out, the focus block
// cut to its budget, and at most the five newest complete rounds of the conversation within a
// budget of UTF-16 code units, never cut inside a character.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ai/ask_context.h"
#include "core/ai/ask_request.h"

namespace ls {

struct AskRequestBuilder {
  static constexpr std::size_t maximumRounds = 5;
  static constexpr std::int64_t priorMessagesUnitBudget = 100000;

  struct Round {
    PriorMessagePayload user;
    PriorMessagePayload assistant;
    friend bool operator==(const Round&, const Round&) = default;
  };

  static AskRequest build(const std::string& question, const ArticleAskContext& context);
  static std::optional<FocusBlockPayload> focusPayload(const std::optional<FocusBlockContext>& block);
  static std::vector<PriorMessagePayload> boundedPriorMessages(const std::vector<AiConversationMessage>& messages);
  static std::optional<Round> boundedRound(const Round& round, std::int64_t maximumUnits);
  // At most `maximumUnits` UTF-16 units, ending on a character (grapheme cluster) boundary.
  static std::string utf16Prefix(std::string_view text, std::int64_t maximumUnits);
};

}  // namespace ls
