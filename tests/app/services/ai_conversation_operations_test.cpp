/*
 * Runs the AI conversation operations against a service graph built over a temporary folder.
 * Questions and answers are recorded on an article, then the stored conversation is read back,
 * exported to a file and cleared. Refusals are compared by their message text, which also shows
 * which check came first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/services/ai_conversation_operations.h"
#include "app/services/service_graph_builder.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

// Gives the message of the exception, or an empty string when nothing was thrown, so comparing
// with an expected message also fails if the operation succeeds.
std::string failure(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

class AiConversationOperationsTest : public ::testing::Test {
 protected:
  // Members are initialised in this order: the graph needs the folder, and the time comes from the
  // graph's clock.
  TempDir folder;
  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));
  Timestamp now = graph.clock->now();

  Article add(const std::string& title) {
    ArticleStore::CreateInput input;
    input.title = title;
    input.sourceUrl = "https://example.com/a";
    return graph.articles->create(input);
  }
};

TEST_F(AiConversationOperationsTest, BlankTextIsRefusedBeforeTheArticleIsLookedUp) {
  // No article 42 exists, yet the blank texts are reported first; only the third call, with real
  // text, gets as far as the missing article.
  EXPECT_EQ(failure([&] { recordAiUserQuestion(graph, 42, " \n ", std::nullopt, now); }), "AI 问题为空，无法记录");
  EXPECT_EQ(failure([&] { recordAiAssistantAnswer(graph, 42, "\t", now, std::nullopt); }), "AI 回答为空，无法记录");
  EXPECT_EQ(failure([&] { recordAiUserQuestion(graph, 42, "q", std::nullopt, now); }), "article 42");
}

TEST_F(AiConversationOperationsTest, QuestionsAndAnswersAreTrimmedAndABlankSelectionIsDropped) {
  const Article article = add("Chip supply");
  recordAiUserQuestion(graph, article.id, "  为什么？ \n", std::string("   "), now);
  const AiConversation conversation = recordAiAssistantAnswer(graph, article.id, " 因为 ", now, 12);
  ASSERT_EQ(conversation.messages.size(), 2u);
  EXPECT_EQ(conversation.messages[0].content, "为什么？");
  EXPECT_EQ(conversation.messages[0].selectedText, std::nullopt);
  EXPECT_EQ(conversation.messages[1].content, "因为");
  EXPECT_EQ(conversation.messages[1].usageTokens, 12);
  // Two messages are stored, so 0 and 1 are the valid indexes and 5 is refused.
  EXPECT_EQ(failure([&] { setAiMessageFeedback(graph, article.id, 5, AiMessageFeedback{true, std::nullopt}); }),
            "feedback index 5 out of range");
}

TEST_F(AiConversationOperationsTest, ExportWritesANamedFileIntoTheAiFolderOfTheVault) {
  const Article untitled = add("");
  // With nothing recorded yet, export throws rather than writing an empty file.
  EXPECT_EQ(failure([&] { exportAiConversation(graph, untitled.id); }),
            "ai_conversation for article " + std::to_string(untitled.id));
  recordAiUserQuestion(graph, untitled.id, "q", std::nullopt, now);
  const std::filesystem::path file = exportAiConversation(graph, untitled.id);
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(file.parent_path().filename(), "AI对话");
  // A result of 0 from rfind with start 0 means the name begins with this text, which stands in
  // for the empty title.
  EXPECT_EQ(file.filename().string().rfind("未命名文章-AI对话-", 0), 0u);
  // The first call has a conversation to clear and says so; the second finds none left.
  EXPECT_TRUE(clearAiConversation(graph, untitled.id));
  EXPECT_FALSE(clearAiConversation(graph, untitled.id));
}

}  // namespace
}  // namespace ls
