#pragma once

// The relay's ask body. Fields are written under their own names; absent optionals are left out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct AskPromptProtocol {
  static constexpr std::string_view currentVersion = "larkspan.ask.2026-07-18.v1";
};

struct FocusBlockPayload {
  std::string previousBlock;
  std::string centerBlock;
  std::string nextBlock;

  friend bool operator==(const FocusBlockPayload&, const FocusBlockPayload&) = default;
};

struct ArticleContextPayload {
  std::optional<std::string> title;
  std::optional<std::string> sourceDomain;
  std::optional<std::string> articleText;
  std::optional<std::string> selectedText;
  std::optional<std::string> surroundingSentence;
  std::optional<std::string> readerNote;
  std::optional<std::vector<std::string>> highlightExcerpts;
  std::optional<FocusBlockPayload> focusBlock;

  friend bool operator==(const ArticleContextPayload&, const ArticleContextPayload&) = default;
};

struct PriorMessagePayload {
  std::string role;  // "user" or "assistant"
  std::string content;

  friend bool operator==(const PriorMessagePayload&, const PriorMessagePayload&) = default;
};

struct AskRequest {
  std::string promptVersion = std::string(AskPromptProtocol::currentVersion);
  std::string question;
  ArticleContextPayload articleContext;
  std::vector<PriorMessagePayload> priorMessages;

  // The JSON body: {"promptVersion", "question", "articleContext": {…}, "priorMessages": [{"role",
  // "content"}]}; invalid UTF-8 is replaced.
  std::string encoded() const;

  friend bool operator==(const AskRequest&, const AskRequest&) = default;
};

}  // namespace ls
