/*
 * Assembles the body of an ask request, leaving out empty fields and fitting the conversation into
 * a budget. The history is paired into rounds oldest first, taken newest first while units remain,
 * then put back in chronological order. Lengths are UTF-16 units, not bytes, so every size
 * compared with a budget has to go through units.
 */
#include "app/services/askai/ask_request_builder.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "core/text/text.h"

namespace ls {

namespace {

std::optional<std::string> nonEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::int64_t units(std::string_view text) { return static_cast<std::int64_t>(text::utf16Count(text)); }

// UTF-16 length of the first character (grapheme cluster); nothing for the empty text.
std::optional<std::int64_t> firstCharacterUnits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return units(text::graphemePrefix(text, 1));
}

}  // namespace

AskRequest AskRequestBuilder::build(const std::string& question, const ArticleAskContext& context) {
  AskRequest request;
  request.promptVersion = std::string(AskPromptProtocol::currentVersion);
  request.question = question;
  auto& payload = request.articleContext;
  payload.title = nonEmpty(context.title);
  payload.sourceDomain = nonEmpty(context.sourceDomain);
  payload.articleText = nonEmpty(context.articleText);
  payload.selectedText = nonEmpty(context.selectedText);
  payload.surroundingSentence = context.surroundingSentence;
  payload.readerNote = context.readerNote;
  if (!context.highlightExcerpts.empty()) payload.highlightExcerpts = context.highlightExcerpts;
  payload.focusBlock = focusPayload(context.focusBlock);
  request.priorMessages = boundedPriorMessages(context.priorMessages);
  return request;
}

std::optional<FocusBlockPayload> AskRequestBuilder::focusPayload(const std::optional<FocusBlockContext>& block) {
  // A blank centre drops the whole block, even when its neighbours have text.
  if (!block || text::isBlank(block->centerBlock)) return std::nullopt;
  const auto framed = FocusBlockFraming::trim(*block, AskContextBudget::focusBlockContextCharBudget);
  return FocusBlockPayload{framed.previousBlock, framed.centerBlock, framed.nextBlock};
}

std::vector<PriorMessagePayload> AskRequestBuilder::boundedPriorMessages(
    const std::vector<AiConversationMessage>& messages) {
  // A question waits in pending until the next non-blank answer. A second question before that
  // answer replaces the first, and an answer with no question waiting is dropped. Messages u1, u2,
  // a1, a2, u3 give the single round u2/a1.
  std::vector<Round> rounds;
  std::optional<PriorMessagePayload> pending;
  for (const auto& message : messages) {
    if (text::isBlank(message.content)) continue;
    if (message.role == AiConversationMessage::Role::assistant) {
      if (pending) {
        rounds.push_back({std::move(*pending), {"assistant", message.content}});
        pending.reset();
      }
    } else {
      pending = PriorMessagePayload{"user", message.content};
    }
  }

  std::vector<Round> kept;
  std::int64_t remaining = priorMessagesUnitBudget;
  for (auto it = rounds.rbegin(); it != rounds.rend() && kept.size() < maximumRounds; ++it) {
    auto bounded = boundedRound(*it, remaining);
    // A round that cannot keep a character on both sides ends the walk, so no older round is sent
    // without the newer ones that follow it.
    if (!bounded) break;
    // Charges what was kept rather than what was allowed, as a cut round can end short of its
    // share.
    remaining -= units(bounded->user.content) + units(bounded->assistant.content);
    kept.push_back(std::move(*bounded));
  }

  std::vector<PriorMessagePayload> out;
  out.reserve(kept.size() * 2);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    out.push_back(it->user);
    out.push_back(it->assistant);
  }
  return out;
}

// Splits the budget evenly, then gives the question what a short answer leaves over. With 100
// units, a question of 200 and an answer of 20, the shares start at 50 and 20, and the spare 30
// raises the question to 80.
std::optional<AskRequestBuilder::Round> AskRequestBuilder::boundedRound(const Round& round, std::int64_t maximumUnits) {
  const std::int64_t m = maximumUnits;
  const std::int64_t u = units(round.user.content);
  const std::int64_t a = units(round.assistant.content);
  if (u + a <= m) return round;
  const auto fu = firstCharacterUnits(round.user.content);
  const auto fa = firstCharacterUnits(round.assistant.content);
  if (!fu || !fa || m < *fu + *fa) return std::nullopt;
  std::int64_t q = std::min(std::max(m / 2, *fu), u);
  std::int64_t r = std::min(m - q, a);
  if (r < *fa) {
    // The answer's first character takes precedence over an even split. With m = 10, fu = 2 and fa
    // = 8, shares of 5 and 5 become 2 and 8; the check above guarantees the question still has fu
    // units.
    q = m - *fa;
    r = *fa;
  }
  std::int64_t leftover = m - q - r;
  if (leftover >= 1) {
    const std::int64_t toQuestion = std::min(leftover, u - q);
    q += toQuestion;
    leftover -= toQuestion;
    if (leftover >= 1) r += std::min(leftover, a - r);
  }
  auto question = utf16Prefix(round.user.content, q);
  auto answer = utf16Prefix(round.assistant.content, r);
  if (question.empty() || answer.empty()) return std::nullopt;
  return Round{{"user", std::move(question)}, {"assistant", std::move(answer)}};
}

std::string AskRequestBuilder::utf16Prefix(std::string_view text, std::int64_t maximumUnits) {
  if (maximumUnits <= 0) return {};
  const auto u16 = text::toUtf16(text);
  if (maximumUnits >= static_cast<std::int64_t>(u16.size())) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  auto end = static_cast<std::int32_t>(maximumUnits);
  if (U_SUCCESS(status) && iterator) {
    const icu::UnicodeString unicode(u16.data(), static_cast<std::int32_t>(u16.size()));
    // preceding looks strictly before its offset, hence end + 1: with boundaries 0, 2, 4, budgets
    // of 2 and 3 both end at 2. The iterator refers to the string without copying it, so unicode
    // must stay alive here.
    iterator->setText(unicode);
    // The last boundary at or before the budget.
    end = std::max<std::int32_t>(iterator->preceding(end + 1), 0);
  } else {
    // Without ICU's rules at least a surrogate pair stays whole.
    if (end > 0 && end < static_cast<std::int32_t>(u16.size()) && (u16[static_cast<std::size_t>(end)] & 0xFC00) == 0xDC00) {
      --end;
    }
  }
  return text::fromUtf16(std::u16string_view(u16).substr(0, static_cast<std::size_t>(end)));
}

}  // namespace ls
