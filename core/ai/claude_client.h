#pragma once

// The messages-API client: questions about an article (whole answers and streamed ones),
// relevance scores and translations, sent to the primary provider and, once, to the secondary
// after a failure that allows fallback.
//
// Requests carry the provider's key or token, so they follow no redirect (the HTTP layer would
// carry custom headers to another host) and go over https, or plain http only to this machine.
// Calls block; run them on a worker thread. A stop request ends a call with HttpError Cancelled.
//
// Fallback happens on a transport failure other than a stop request, on a response without an
// HTTP status, and on the statuses 401, 403, 404, 408, 409, 429 and 500 and above; a stream
// falls back only before its first event was handed on. Other failures (a request the provider
// refused as malformed, an answer that does not decode) would fail the same way again.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/ai/ask_context.h"
#include "core/ai/ask_stream_event.h"
#include "core/ai/claude_config.h"
#include "core/ai/investment_relevance_score.h"

namespace ls {

class HttpClient;

struct TranslationResult {
  std::string translatedTitle;
  std::string translatedContent;

  friend bool operator==(const TranslationResult&, const TranslationResult&) = default;
};

using AskStreamHandler = std::function<void(const AskStreamEvent&)>;

class ClaudeClient {
 public:
  struct Options {
    // The longest wait for the next byte of an answer; connecting has the same limit.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
  };

  // The output tokens an answer to a question may take.
  static constexpr int askMaxTokens = 1024;

  ClaudeClient(ClaudeConfig config, std::shared_ptr<HttpClient> session);
  ClaudeClient(ClaudeConfig config, std::shared_ptr<HttpClient> session, Options options);

  const ClaudeConfig& config() const { return config_; }

  // One whole answer (at most 1024 tokens) to the question about the context.
  std::string askQuestion(const ArticleAskContext& context, const std::string& question,
                          std::stop_token stop = {}) const;
  // The same, with the context made of the title, the excerpt as article text and, when a
  // selection is given, the selection and the sentence around it.
  std::string askQuestion(const std::string& articleTitle, const std::string& articleExcerpt,
                          const std::string& selectedText, const std::string& question,
                          std::stop_token stop = {}) const;
  // Streams the answer: delta, usage, truncated and, last, done, each handed to `onEvent` as it
  // arrives, on the calling thread. Returns after done. A stream that ends before the
  // provider's closing event throws AiProxyError::connectionDropped: the answer may be cut off.
  // An exception thrown by `onEvent` ends the stream and comes out unchanged. The event lives only
  // for the call (its storage serves the next one): copy what must outlast it.
  void askStream(const ArticleAskContext& context, const std::string& question, const AskStreamHandler& onEvent,
                 std::stop_token stop = {}) const;
  // The excerpt is cut to 1500 characters; the score is clamped to 0...100 and the reason is
  // "AI：" and the model's reason.
  InvestmentRelevanceScore scoreRelevance(const std::string& title, const std::string& excerpt,
                                          const std::string& sourceDomain, std::stop_token stop = {}) const;
  // The text is cut to 8000 characters; a Chinese title and text come back.
  TranslationResult translate(const std::string& title, const std::string& content, std::stop_token stop = {}) const;

  static std::string buildAskSystemPrompt();
  static std::string buildAskUserMessage(const ArticleAskContext& context, const std::string& question);
  // The sentence of the text that holds the excerpt (see claude_prompts.cpp); nothing for a
  // blank excerpt or one the text does not hold.
  static std::optional<std::string> findSurroundingSentence(std::string_view text, std::string_view excerpt);

  // The base URL trimmed of blanks and trailing "/"; kept when it ends in "/v1/messages",
  // "/messages" added when it ends in "/v1", else "/v1/messages" added.
  static std::string messagesUrl(std::string_view baseUrl);
  static bool allowsFallback(const std::exception& error);

 private:
  template <class Result, class Call>
  Result withFallback(const Call& call) const;
  // `primary` picks the default model for a blank one.
  std::string sendMessage(const ClaudeCredentials& credentials, bool primary, const std::string& system,
                          const std::string& user, int maxTokens, std::stop_token stop) const;
  void streamMessage(const ClaudeCredentials& credentials, bool primary, const std::string& system,
                     const std::string& user, const AskStreamHandler& onEvent, bool& delivered,
                     std::stop_token stop) const;

  ClaudeConfig config_;
  std::shared_ptr<HttpClient> session_;
  Options options_;
};

}  // namespace ls
