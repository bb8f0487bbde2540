#pragma once

// What a question is about, and how much of it an ask carries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/ai_conversation_message.h"

namespace ls {

// The reader's focused block with its neighbours.
struct FocusBlockContext {
  std::string previousBlock;
  std::string centerBlock;
  std::string nextBlock;

  friend bool operator==(const FocusBlockContext&, const FocusBlockContext&) = default;
};

struct ArticleAskContext {
  std::string title;
  std::string sourceDomain;
  std::string articleText;
  std::string selectedText;
  std::optional<std::string> surroundingSentence;
  std::optional<std::string> readerNote;
  std::vector<std::string> highlightExcerpts;
  std::vector<AiConversationMessage> priorMessages;
  std::optional<FocusBlockContext> focusBlock;

  friend bool operator==(const ArticleAskContext&, const ArticleAskContext&) = default;
};

struct FocusBlockFraming {
  // The block cut to `budget` characters: the centre block first (its beginning when it alone
  // is longer); what is left is shared evenly between the end of the previous block and the
  // beginning of the next, a share one of them does not need going to the other.
  static FocusBlockContext trim(const FocusBlockContext& block, std::size_t budget);
};

struct AskContextBudget {
  static constexpr std::size_t articleTextLimit = 200000;
  static constexpr std::size_t focusBlockContextCharBudget = 6000;

  enum class ContextBadgeMode { focusBlock, truncatedArticle, fullArticle };

  // "基于前 200000 字回答" for a text of more than articleTextLimit characters; else nothing.
  static std::optional<std::string> truncationNotice(std::string_view articleText);
  static ContextBadgeMode badgeMode(std::string_view articleText, const std::optional<FocusBlockContext>& focusBlock);
  static std::string badgeLabel(std::string_view articleText, const std::optional<FocusBlockContext>& focusBlock);
  // The first articleTextLimit characters of the text.
  static std::string limitedArticleText(std::string_view articleText);
};

}  // namespace ls
