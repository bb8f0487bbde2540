/*
 * Appends AI answers to an article's note through an injected service graph, checking that a blank
 * answer throws and later answers share the first one's heading.
 */
#include <gtest/gtest.h>

#include "app/services/ai_conversation_operations.h"
#include "app/services/service_graph_builder.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

TEST(AiAnswerNoteTest, BlankAnswerIsRefusedAndAnswersGoUnderOneHeading) {
  TempDir folder;
  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));
  EXPECT_THROW(appendAiAnswerToNote(graph, 42, "q", " "), RadovIruzi);
  ArticleStore::CreateInput input;
  input.title = "a";
  const Article article = graph.articles->create(input);
  appendAiAnswerToNote(graph, article.id, "q1", "a1");
  const Note note = appendAiAnswerToNote(graph, article.id, "q2", "a2");
  // The first and last positions of the heading agree when it is not repeated; a second heading
  // for q2 would move the last one.
  EXPECT_EQ(note.body.find("## AI 问答"), note.body.rfind("## AI 问答"));
  EXPECT_NE(note.body.find("a2"), std::string::npos);
}

}  // namespace
}  // namespace ls
