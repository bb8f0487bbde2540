/*
 * Decides how much article text an ask carries and how that is labelled. The notice, the badge and
 * the cut share one limit test, so they agree about whether a text is too long. Focus blocks are
 * cut separately, by a budget the caller gives.
 */
#include "core/ai/ask_context.h"

#include <algorithm>

#include "core/text/text.h"

namespace ls {
namespace {

// Sizes are bytes but the limit is in characters: 70,000 Chinese characters of three bytes each
// pass the byte test at 210,000, and the exact count then finds them within the limit.
bool exceedsLimit(std::string_view articleText) {
  // Cheap before exact: a text of no more bytes than the limit cannot have more characters.
  return articleText.size() > AskContextBudget::articleTextLimit &&
         text::graphemeCount(articleText) > AskContextBudget::articleTextLimit;
}

}  // namespace

FocusBlockContext FocusBlockFraming::trim(const FocusBlockContext& block, std::size_t budget) {
  FocusBlockContext out;
  const std::size_t center = text::graphemeCount(block.centerBlock);
  if (center >= budget) {
    out.centerBlock = text::graphemePrefix(block.centerBlock, budget);
    return out;
  }
  out.centerBlock = block.centerBlock;
  const std::size_t left = budget - center;
  const std::size_t previous = text::graphemeCount(block.previousBlock);
  const std::size_t next = text::graphemeCount(block.nextBlock);
  // An odd character left over goes to the previous block.
  std::size_t previousShare = std::min(previous, left / 2 + left % 2);
  std::size_t nextShare = std::min(next, left - previousShare);
  // Hands back what the next block did not use. With budget 10, a centre of 3, a previous block of
  // 10 and a next block of 1, the shares go from 4 and 1 to 6 and 1, filling the budget.
  previousShare = std::min(previous, left - nextShare);
  // The neighbours' sides that touch the centre block are the ones kept.
  out.previousBlock = text::graphemeSuffix(block.previousBlock, previousShare);
  out.nextBlock = text::graphemePrefix(block.nextBlock, nextShare);
  return out;
}

std::optional<std::string> AskContextBudget::truncationNotice(std::string_view articleText) {
  if (!exceedsLimit(articleText)) return std::nullopt;
  return "基于前 " + std::to_string(articleTextLimit) + " 字回答";
}

AskContextBudget::ContextBadgeMode AskContextBudget::badgeMode(std::string_view articleText,
                                                              const std::optional<FocusBlockContext>& focusBlock) {
  // A focus block decides the badge even when the article is over the limit.
  if (focusBlock) return ContextBadgeMode::focusBlock;
  return exceedsLimit(articleText) ? ContextBadgeMode::truncatedArticle : ContextBadgeMode::fullArticle;
}

std::string AskContextBudget::badgeLabel(std::string_view articleText,
                                         const std::optional<FocusBlockContext>& focusBlock) {
  switch (badgeMode(articleText, focusBlock)) {
    case ContextBadgeMode::focusBlock: return "基于：聚焦块±1";
    case ContextBadgeMode::fullArticle: return "基于：全文";
    case ContextBadgeMode::truncatedArticle: break;
  }
  return "基于：前 " + std::to_string(articleTextLimit) + " 字";
}

std::string AskContextBudget::limitedArticleText(std::string_view articleText) {
  if (!exceedsLimit(articleText)) return std::string(articleText);
  return text::graphemePrefix(articleText, articleTextLimit);
}

}  // namespace ls
