/*
 * Checks what is put before the model when a reader asks about an article, and how a failed answer
 * is named to the reader. The first suites cover the budgets: trimming a focus block, limiting the
 * article text, and finding the sentence around a selection. The prompt tests then check that
 * these parts reach the user message and that follow-up markers are asked for but not repeated
 * from history. The last test maps thrown errors to one terminal state.
 */
#include "core/ai/ask_context.h"

#include <gtest/gtest.h>

#include "core/ai/ask_stream_event.h"
#include "core/ai/claude_client.h"
#include "core/net/http_client.h"
#include "core/text/text.h"

namespace ls {
namespace {

TEST(FocusBlockFramingTest, CentreFirstThenNeighboursNearestToIt) {
  const FocusBlockContext block{"0123456789", "中心", "abcdefghij"};
  EXPECT_EQ(FocusBlockFraming::trim(block, 100), block);
  // The centre takes 2 of the 8 characters and each neighbour gets 3. The text before keeps its
  // end and the text after keeps its start, since those touch the centre.
  EXPECT_EQ(FocusBlockFraming::trim(block, 8), (FocusBlockContext{"789", "中心", "abc"}));
  // When even the centre does not fit, it is cut from its end and the neighbours get nothing.
  EXPECT_EQ(FocusBlockFraming::trim(block, 1), (FocusBlockContext{"", "中", ""}));
  // A short neighbour leaves its share to the other.
  EXPECT_EQ(FocusBlockFraming::trim({"x", "c", "abcdefghij"}, 6), (FocusBlockContext{"x", "c", "abcd"}));
  // The centre leaves 5 characters, and as nothing follows it, all 5 go to the text before.
  EXPECT_EQ(FocusBlockFraming::trim({"0123456789", "c", ""}, 6), (FocusBlockContext{"56789", "c", ""}));
}

TEST(AskContextBudgetTest, NoticeBadgeAndLabelAtTheLimit) {
  const std::string atLimit(AskContextBudget::articleTextLimit, 'a');
  // One character past the limit, which is the smallest text that must be cut.
  const std::string over = atLimit + "字";
  EXPECT_FALSE(AskContextBudget::truncationNotice(atLimit));
  EXPECT_EQ(AskContextBudget::truncationNotice(over), "基于前 200000 字回答");
  EXPECT_EQ(AskContextBudget::badgeMode(atLimit, std::nullopt), AskContextBudget::ContextBadgeMode::fullArticle);
  EXPECT_EQ(AskContextBudget::badgeMode(over, std::nullopt), AskContextBudget::ContextBadgeMode::truncatedArticle);
  // A focus block decides the badge even when it is empty and the article is too long.
  EXPECT_EQ(AskContextBudget::badgeMode(over, FocusBlockContext{}), AskContextBudget::ContextBadgeMode::focusBlock);
  EXPECT_EQ(AskContextBudget::badgeLabel(atLimit, std::nullopt), "基于：全文");
  EXPECT_EQ(AskContextBudget::badgeLabel(over, std::nullopt), "基于：前 200000 字");
  EXPECT_EQ(AskContextBudget::badgeLabel("", FocusBlockContext{}), "基于：聚焦块±1");
  // Characters, not bytes: 200000 Chinese characters are within the limit.
  std::string chinese;
  // Each of these characters takes three bytes in UTF-8, so a limit counted in bytes would already
  // be passed at a third of this text.
  for (std::size_t i = 0; i < AskContextBudget::articleTextLimit; ++i) chinese += "字";
  EXPECT_FALSE(AskContextBudget::truncationNotice(chinese));
  EXPECT_EQ(AskContextBudget::limitedArticleText(over), atLimit);
}

TEST(FindSurroundingSentenceTest, Cases) {
  // The second sentence holds a double space and a line break, which the expected results show as
  // single spaces. Sentences end at both Chinese and Latin marks.
  const std::string text = "第一句话。 这是  包含关键词的\n第二句！Short one. Another sentence here?";
  struct Row {
    std::string excerpt;
    std::optional<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"关键词", "这是 包含关键词的 第二句！"},
      {"  关键词\n", "这是 包含关键词的 第二句！"},
      {"   ", std::nullopt},
      {"不存在", std::nullopt},
      {"第一句话。", std::nullopt},        // the sentence is the excerpt
      {"第一句话", std::nullopt},          // only one character longer
      {"Short", "Short one."},
      {"sentence", "Another sentence here?"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ClaudeClient::findSurroundingSentence(text, row.excerpt), row.expected) << row.excerpt;
  }
  // A sentence longer than 400 characters gives the excerpt itself.
  const std::string longSentence = std::string(500, 'x') + " needle " + std::string(10, 'y') + ".";
  // The sentence has 519 characters, counting 500, 8, 10 and the full stop. The excerpt comes back
  // without its outer spaces.
  EXPECT_EQ(ClaudeClient::findSurroundingSentence(longSentence, " needle "), "needle");
}

TEST(AskPromptTest, TheSystemPromptAsksForFollowUpsBetweenMarkers) {
  const std::string prompt = ClaudeClient::buildAskSystemPrompt();
  EXPECT_NE(prompt.find("## 追问建议"), std::string::npos);
  // The newlines in the search require each marker to stand on a line of its own.
  EXPECT_NE(prompt.find("\n[[SUGGESTED_FOLLOWUPS]]\n"), std::string::npos);
  EXPECT_NE(prompt.find("\n[[/SUGGESTED_FOLLOWUPS]]\n"), std::string::npos);
}

TEST(AskPromptTest, TheUserMessageCarriesTheContextAndTheQuestion) {
  ArticleAskContext context;
  context.title = "标题";
  context.sourceDomain = "example.com";
  // TAIL starts exactly where the limit ends, so any part of it in the message would show that the
  // cut came too late.
  context.articleText = std::string(AskContextBudget::articleTextLimit, 'a') + "TAIL";
  context.selectedText = "选中";
  context.surroundingSentence = "包含选中的句子。";
  context.readerNote = "我的笔记";
  context.highlightExcerpts = {"摘抄一", " "};
  context.focusBlock = FocusBlockContext{"前", "中", "后"};
  AiConversationMessage earlier;
  earlier.role = AiConversationMessage::Role::assistant;
  // An earlier answer still carries its block of follow-ups. The message must keep the answer's
  // text but drop the block, or the model would be shown old suggestions as conversation.
  earlier.content = "旧回答\n[[SUGGESTED_FOLLOWUPS]]\n追问\n[[/SUGGESTED_FOLLOWUPS]]";
  context.priorMessages = {earlier};
  const std::string message = ClaudeClient::buildAskUserMessage(context, "问题？");
  for (const char* part : {"标题", "example.com", "选中", "包含选中的句子。", "我的笔记", "- 摘抄一", "【聚焦段】\n中",
                           "助手：旧回答", "## 问题\n问题？", "前 200000 字"}) {
    EXPECT_NE(message.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(message.find("TAIL"), std::string::npos);
  EXPECT_EQ(message.find("[[SUGGESTED_FOLLOWUPS]]"), std::string::npos);
}

TEST(AskStreamTerminalStateTest, Classify) {
  using S = AskStreamTerminalState;
  using K = S::Kind;
  // Each row throws from a function because classify takes an exception pointer and the rows use
  // unrelated error types.
  struct Row {
    std::function<void()> raise;
    S expected;
  };
  // A timeout is recognised in three ways: by kind, by status (408 and 504), and by text, where a
  // 500 saying 请求超时 counts but one saying boom does not. A status is kept only for errors that
  // have one; unauthorized gives none. An exception of an unrelated type falls back to its own
  // message.
  const std::vector<Row> rows = {
      {[] { throw HttpError(HttpErrorKind::Cancelled, "x"); }, S::of(K::cancelled)},
      {[] { throw HttpError(HttpErrorKind::Timeout, "x"); }, S::of(K::timeout)},
      {[] { throw HttpError(HttpErrorKind::Connection, "could not connect"); }, S::proxyError(std::nullopt, "网络连接失败，无法连接到服务器。")},
      {[] { throw HttpError(HttpErrorKind::Other, "Operation timed out"); }, S::of(K::timeout)},
      {[] { throw AiProxyError::upgradeRequired("3.0", "u"); },
       S::proxyError(426, "需要升级到 3.0 或更高版本后才能继续使用 AI")},
      {[] { throw AiProxyError::proxyError(504, "gw"); }, S::of(K::timeout)},
      {[] { throw AiProxyError::proxyError(500, "请求超时"); }, S::of(K::timeout)},
      {[] { throw AiProxyError::proxyError(500, "boom"); }, S::proxyError(500, "boom")},
      {[] { throw AiProxyError::streamingFailed("Timeout was reached"); }, S::of(K::timeout)},
      {[] { throw AiProxyError::streamingFailed("reset"); }, S::proxyError(std::nullopt, "reset")},
      {[] { throw AiProxyError::connectionDropped("x"); }, S::of(K::streamInterrupted)},
      {[] { throw AiProxyError::decodingFailed(); }, S::proxyError(std::nullopt, "无法解析代理响应")},
      {[] { throw AiProxyError::unauthorized("no"); }, S::proxyError(std::nullopt, "no")},
      {[] { throw ClaudeError::requestFailed(408, "x"); }, S::of(K::timeout)},
      {[] { throw ClaudeError::requestFailed(401, "bad key"); }, S::proxyError(401, "bad key")},
      {[] { throw ClaudeError::notConfigured(); }, S::proxyError(std::nullopt, "Claude API key 未配置")},
      {[] { throw std::runtime_error("odd"); }, S::proxyError(std::nullopt, "odd")},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    try {
      rows[i].raise();
    } catch (...) {
      // current_exception gives the thrown error only while it is being handled, so the check has
      // to stand inside the catch block.
      EXPECT_EQ(S::classify(std::current_exception()), rows[i].expected) << "row " << i;
    }
  }
  EXPECT_EQ(S::of(K::modelTruncated).code(), "model_truncated");
  EXPECT_EQ(S::proxyError(1, "x").code(), "proxy_error");
}

}  // namespace
}  // namespace ls
