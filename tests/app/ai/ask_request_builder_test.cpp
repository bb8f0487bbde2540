/*
 * Checks how a question, its article context and the earlier conversation are turned into a
 * bounded request. Building drops context that is absent but passes on blank text as it stands.
 * The history is first paired into rounds of question and answer, then taken from the newest
 * backwards until the round limit or the size budget is reached. Texts that are too long are cut
 * by UTF-16 length, and never inside a character.
 */
#include "app/services/askai/ask_request_builder.h"

#include <gtest/gtest.h>

#include "core/text/text.h"

namespace ls {
namespace {

AiConversationMessage message(AiConversationMessage::Role role, std::string content) {
  AiConversationMessage m;
  m.role = role;
  m.content = std::move(content);
  return m;
}
AiConversationMessage user(std::string content) { return message(AiConversationMessage::Role::user, std::move(content)); }
AiConversationMessage assistant(std::string content) {
  return message(AiConversationMessage::Role::assistant, std::move(content));
}

TEST(AskRequestBuilderTest, LeavesOutEmptyFieldsButSendsWhatIsThere) {
  ArticleAskContext context;
  context.title = " ";
  context.articleText = "正文";
  context.readerNote = "";
  // The block has neighbours, but its centre is only white space, and that alone is enough to
  // leave the whole block out.
  context.focusBlock = FocusBlockContext{"前", " \n", "后"};
  const auto request = AskRequestBuilder::build(" 问题 ", context);
  EXPECT_EQ(request.promptVersion, "larkspan.ask.2026-07-18.v1");
  EXPECT_EQ(request.question, " 问题 ");
  // Blank is not the same as absent: the title of one space and the empty note are sent, while
  // fields never set stay nullopt.
  EXPECT_EQ(request.articleContext.title, " ");
  EXPECT_EQ(request.articleContext.sourceDomain, std::nullopt);
  EXPECT_EQ(request.articleContext.selectedText, std::nullopt);
  EXPECT_EQ(request.articleContext.articleText, "正文");
  EXPECT_EQ(request.articleContext.readerNote, "");
  EXPECT_EQ(request.articleContext.highlightExcerpts, std::nullopt);
  EXPECT_EQ(request.articleContext.focusBlock, std::nullopt);
}

TEST(AskRequestBuilderTest, FocusBlockIsCutToItsBudget) {
  const auto payload = AskRequestBuilder::focusPayload(FocusBlockContext{"前", std::string(7000, 'c'), "后"});
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->centerBlock.size(), 6000u);
}

TEST(AskRequestBuilderTest, PairsQuestionsWithAnswersAndKeepsTheFiveNewestRounds) {
  // Only q0 and a0 form a round here. The first answer has no question, the next question is
  // followed by another question, and the last one is blank.
  std::vector<AiConversationMessage> messages = {assistant("孤答"), user("丢弃"), user("q0"), assistant("a0"), user(" ")};
  for (int i = 1; i < 7; ++i) {
    messages.push_back(user("q" + std::to_string(i)));
    messages.push_back(assistant("a" + std::to_string(i)));
  }
  messages.push_back(user("末问"));
  const auto prior = AskRequestBuilder::boundedPriorMessages(messages);
  // Seven complete rounds, 0 to 6, are cut to the five newest, 2 to 6, with two messages each. The
  // unanswered last question is not part of the history.
  ASSERT_EQ(prior.size(), 10u);
  EXPECT_EQ(prior.front(), (PriorMessagePayload{"user", "q2"}));
  EXPECT_EQ(prior[1], (PriorMessagePayload{"assistant", "a2"}));
  EXPECT_EQ(prior.back(), (PriorMessagePayload{"assistant", "a6"}));
}

TEST(AskRequestBuilderTest, CutsARoundBetweenQuestionAndAnswer) {
  struct Case {
    std::size_t question, answer, keptQuestion, keptAnswer;
  };
  // The two sides share 100000 units. A side shorter than half keeps all its text and the other
  // gets the rest, as in 100000 - 10 = 99990; if both reach half, each gets 50000.
  for (const auto& c : {Case{200000, 10, 99990, 10}, Case{80000, 50000, 50000, 50000}, Case{10000, 200000, 10000, 90000}}) {
    const auto prior = AskRequestBuilder::boundedPriorMessages(
        {user("old"), assistant("older answer"), user(std::string(c.question, 'q')), assistant(std::string(c.answer, 'a'))});
    ASSERT_EQ(prior.size(), 2u) << c.question;  // the newest round used the whole budget
    EXPECT_EQ(prior[0].content.size(), c.keptQuestion);
    EXPECT_EQ(prior[1].content.size(), c.keptAnswer);
  }
}

TEST(AskRequestBuilderTest, CutsNeverFallInsideACharacter) {
  // The emoji takes two UTF-16 units, so a limit of 3 would split it and the cut falls back to two
  // letters.
  EXPECT_EQ(AskRequestBuilder::utf16Prefix("ab😀c", 3), "ab");
  // The e and its combining accent are one character of two units, so they are kept or dropped
  // together.
  EXPECT_EQ(AskRequestBuilder::utf16Prefix("abe\u0301f", 3), "ab");
  EXPECT_EQ(AskRequestBuilder::utf16Prefix("😀", 1), "");
  EXPECT_EQ(AskRequestBuilder::utf16Prefix("abc", 0), "");
  EXPECT_EQ(AskRequestBuilder::utf16Prefix("abc", -1), "");
  EXPECT_EQ(AskRequestBuilder::utf16Prefix("abc", 3), "abc");
  // A round whose first characters do not fit is left out, with everything before it.
  EXPECT_EQ(AskRequestBuilder::boundedRound({{"user", "😀"}, {"assistant", "x"}}, 2), std::nullopt);
}

}  // namespace
}  // namespace ls
