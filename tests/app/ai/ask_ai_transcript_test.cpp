// The conversation view's pure rules: turns, follow-up blocks, the question an answer replies to,
// the rail's jumps, answer sizes, the drawer's width, the bubble's quick asks and their fit, the
// answer's Markdown (escaped, links http and https only) and the streaming paragraphs.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

#include <cmath>
#include <limits>

#include "app/ai/ai_panel_presentation.h"
#include "app/ai/ask_ai_message_list.h"
#include "app/ai/ask_ai_streaming_text.h"
#include "app/ai/ask_ai_transcript.h"
#include "app/ui/markdown_renderer.h"

namespace ls {
namespace {

using Role = AiConversationMessage::Role;

AiConversationMessage message(Role role, std::string content) {
  AiConversationMessage m;
  m.role = role;
  m.content = std::move(content);
  return m;
}

TEST(AskAiTurnJumpTest, QuestionsAreNumberedAndTitled) {
  const std::vector<AiConversationMessage> messages = {
      message(Role::user, "  一二三四五六七八九十一二三四五六七八  "),  // 18 characters
      message(Role::assistant, "答"),
      message(Role::user, "一二三四五六七八九十一二三四五六七八九"),  // 19
      message(Role::user, " \n "),
  };
  const auto turns = AskAiTurnJump::turns(messages);
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_EQ(turns[0], (AskAiTurnJump{0, 1, "一二三四五六七八九十一二三四五六七八"}));
  EXPECT_EQ(turns[1], (AskAiTurnJump{2, 2, "一二三四五六七八九十一二三四五六七八…"}));
  EXPECT_EQ(turns[2], (AskAiTurnJump{3, 3, "问题 3"}));

  // Steps are clamped; an unknown current turn goes to the last one.
  EXPECT_EQ(AskAiTurnJump::relativeTarget(turns, std::nullopt, -1), 2);
  EXPECT_EQ(AskAiTurnJump::relativeTarget(turns, 0, -1), 0);
  EXPECT_EQ(AskAiTurnJump::relativeTarget(turns, 3, 1), 3);
  EXPECT_EQ(AskAiTurnJump::relativeTarget(turns, 1, -1), 3);
  EXPECT_EQ(AskAiTurnJump::relativeTarget({}, 0, 1), std::nullopt);
}

TEST(FollowUpExtractorTest, SplitsTheFirstBlockOff) {
  struct Case {
    const char* name;
    std::string answer;
    ParsedAnswer parsed;
  };
  const std::vector<Case> cases = {
      {"no block keeps the text untrimmed", "  答案 \n", {"  答案 \n", {}}},
      {"block between paragraphs",
       "第一段\n[[SUGGESTED_FOLLOWUPS]]\n  问一？ \n\n问二？\n[[/SUGGESTED_FOLLOWUPS]]\n最后一段",
       {"第一段\n\n最后一段", {"问一？", "问二？"}}},
      {"no closing marker", "前文\n[[SUGGESTED_FOLLOWUPS]]\n甲\n乙", {"前文", {"甲", "乙"}}},
      {"only the first block counts",
       "a[[SUGGESTED_FOLLOWUPS]]x[[/SUGGESTED_FOLLOWUPS]]b[[SUGGESTED_FOLLOWUPS]]y[[/SUGGESTED_FOLLOWUPS]]",
       {"ab[[SUGGESTED_FOLLOWUPS]]y[[/SUGGESTED_FOLLOWUPS]]", {"x"}}},
      {"carriage returns do not split", "a[[SUGGESTED_FOLLOWUPS]]甲\r乙[[/SUGGESTED_FOLLOWUPS]]", {"a", {"甲\r乙"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(FollowUpExtractor::parse(c.answer), c.parsed) << c.name;
}

TEST(AskAiTranscriptTest, OnlyTheNearestQuestionCounts) {
  const std::vector<AiConversationMessage> messages = {
      message(Role::user, " 第一问 "), message(Role::assistant, "答一"), message(Role::user, "  "),
      message(Role::assistant, "答二")};
  EXPECT_EQ(AskAiTranscript::precedingUserQuestion(1, messages), "第一问");
  EXPECT_EQ(AskAiTranscript::precedingUserQuestion(3, messages), std::nullopt);
  EXPECT_EQ(AskAiTranscript::precedingUserQuestion(0, messages), std::nullopt);
}

TEST(AskAiTranscriptTest, SizesIconsAndPrompts) {
  const auto answer = AskAiAnswerMarkdownTypography::forAnswer({19, 1.88});
  EXPECT_DOUBLE_EQ(answer.bodySize, 18);
  EXPECT_NEAR(answer.lineSpacing, 13.14, 1e-9);
  EXPECT_DOUBLE_EQ(AskAiAnswerMarkdownTypography::forAnswer({14, 1.0}).bodySize, 15);
  EXPECT_DOUBLE_EQ(AskAiAnswerMarkdownTypography::forAnswer({14, 1.0}).lineSpacing, 4);
  EXPECT_NEAR(AskAiStreamingTypography::lineSpacing({19, 1.88}), 13.87, 1e-9);
  EXPECT_DOUBLE_EQ(AskAiStreamingTypography::lineSpacing({19, 1.0}), 0);

  EXPECT_EQ(AskAiPromptIcon::icon("补背景"), "books.vertical");
  EXPECT_EQ(AskAiPromptIcon::icon("别的"), AskAiPromptIcon::generic);
  EXPECT_EQ(AskAiArticlePrompts::quickStart(" \n ").size(), 4u);
  EXPECT_EQ(AskAiArticlePrompts::heading(" \n "), "试试这样问");
  EXPECT_EQ(AskAiArticlePrompts::quickStart("一段").front().label, "解释");
  EXPECT_EQ(AskAiArticlePrompts::heading("一段"), "针对选中文本");
}

TEST(AiPanelPresentationTest, DrawerWidthStaysWithinTheColumnsBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double stored, column, width;
  };
  const std::vector<Case> cases = {
      {0, 1000, 520}, {0, 1200, 540}, {0, 1400, 630}, {0, 2000, 760}, {0, 400, 520}, {0, 0, 520},
      {900, 1400, 760}, {900, 1000, 580}, {300, 1400, 520}, {-5, 1400, 630}, {nan, 1400, 630},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(AiPanelPresentation::resolvedDrawerWidth(c.stored, c.column), c.width)
        << c.stored << " on " << c.column;
  EXPECT_DOUBLE_EQ(AiPanelPresentation::maximumDrawerWidth(1200), 696);
  // Leftwards widens, within 520 … maximum.
  EXPECT_DOUBLE_EQ(AiPanelPresentation::draggedDrawerWidth(600, -100, 1400), 700);
  EXPECT_DOUBLE_EQ(AiPanelPresentation::draggedDrawerWidth(600, -400, 1400), 760);
  EXPECT_DOUBLE_EQ(AiPanelPresentation::draggedDrawerWidth(600, 300, 1400), 520);
}

TEST(AiSelectionQuickAskPresentationTest, EnglishSelectionsAndTheChipRowsFit) {
  struct Case {
    const char* text;
    bool english;
  };
  const std::vector<Case> cases = {
      {"plain English words", true}, {"mixed 中文 words", false}, {"ends with a stop。", false},
      {"a、b", false},                {"a，b", true},              {"123 ...", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AiSelectionQuickAskPresentation::isEnglishSelection(c.text), c.english) << c.text;

  EXPECT_DOUBLE_EQ(AiSelectionQuickAskPresentation::estimatedChipWidth("ab"), 20 + 2 * (12 * 0.55));
  EXPECT_NEAR(AiSelectionQuickAskPresentation::estimatedChipWidth("ab"), 33.2, 1e-9);
  EXPECT_DOUBLE_EQ(AiSelectionQuickAskPresentation::estimatedRowWidth(AiSelectionQuickAskPresentation::baseChips()), 374);
  EXPECT_FALSE(AiSelectionQuickAskPresentation::chipRowFits("中文", 421));
  EXPECT_TRUE(AiSelectionQuickAskPresentation::chipRowFits("中文", 422));
  const auto english = AiSelectionQuickAskPresentation::chips("some words");
  ASSERT_EQ(english.size(), 5u);
  EXPECT_EQ(english.back().label, "翻译并解释");
  EXPECT_FALSE(AiSelectionQuickAskPresentation::chipRowFits("some words", 507));
  EXPECT_TRUE(AiSelectionQuickAskPresentation::chipRowFits("some words", 508));
}

// A stored answer goes through the notes' Markdown view: what the model wrote can add no markup of
// its own, and only web links stay links.
TEST(AskAiAnswerMarkdownTest, AnswersAreEscapedAndLinkOnlyToTheWeb) {
  const auto blocks = markdownViewBlocks(
      "## 标题\n\n**重点** 和 *强调*，见 [文档](https://example.com/a?b=1&c=2)。\n\n"
      "<img src=x onerror=alert(1)> [点我](javascript:alert(1)) [本地](file:///etc/passwd)\n\n"
      "- 一\n- `a<b`\n\n```\nif (a < b) {}\n```");
  ASSERT_EQ(blocks.size(), 5);
  auto field = [&](int n, const char* key) { return blocks[n].toMap().value(key); };
  EXPECT_EQ(field(0, "kind").toString(), "heading");
  EXPECT_EQ(field(0, "level").toInt(), 2);
  const QString body = field(1, "rich").toString();
  EXPECT_TRUE(body.contains("<b>重点</b>") || body.contains("<strong>重点</strong>")) << body.toStdString();
  EXPECT_TRUE(body.contains("href=\"https://example.com/a?b=1&amp;c=2\"")) << body.toStdString();
  const QString hostile = field(2, "rich").toString();
  EXPECT_TRUE(hostile.contains("&lt;img")) << hostile.toStdString();
  EXPECT_FALSE(hostile.contains("<img")) << hostile.toStdString();
  EXPECT_FALSE(hostile.contains("href")) << hostile.toStdString();
  EXPECT_TRUE(hostile.contains("点我") && hostile.contains("本地")) << hostile.toStdString();
  EXPECT_EQ(field(3, "kind").toString(), "bulletList");
  EXPECT_TRUE(field(3, "items").toList().at(1).toString().contains("a&lt;b"));
  // A code block stays its own text; the view shows it as plain text.
  EXPECT_EQ(field(4, "code").toString(), "if (a < b) {}");
}

// A new question or a finished answer adds its row; the answers already drawn are not rebuilt.
TEST(AskAiMessageListTest, AppendedMessagesAddRowsAndOtherChangesRebuild) {
  AskAiMessageList list;
  QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
  std::vector<AiConversationMessage> messages{{.role = Role::user, .content = "问"},
                                              {.role = Role::assistant, .content = "答"}};
  list.setMessages(messages);
  messages.push_back({.role = Role::user, .content = "再问"});
  list.setMessages(messages);
  list.setMessages(messages);
  EXPECT_EQ(inserted.count(), 2);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.data(list.index(2), AskAiMessageList::LabelRole).toString(), "问 2");

  // A cleared or other article's conversation is a new list.
  list.setMessages({{.role = Role::user, .content = "别的"}});
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(list.count(), 1);
}

TEST(AskAiStreamingTextTest, AnAppendChangesOnlyTheLastParagraph) {
  AskAiStreamingText text;
  QSignalSpy changed(&text, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&text, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&text, &QAbstractItemModel::modelReset);
  auto rows = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < text.rowCount(); ++i) out.push_back(text.data(text.index(i), AskAiStreamingText::TextRole).toString().toStdString());
    return out;
  };

  text.setText("第一段");
  text.setText("第一段继续\n");
  EXPECT_EQ(rows(), (std::vector<std::string>{"第一段继续\n"}));
  text.setText("第一段继续\n\n第二");  // the break straddles two publications
  EXPECT_EQ(rows(), (std::vector<std::string>{"第一段继续", "第二"}));
  text.setText("第一段继续\n\n第二段\n\n\n第三\n\n第四");
  EXPECT_EQ(rows(), (std::vector<std::string>{"第一段继续", "第二段", "第三", "第四"}));
  EXPECT_EQ(reset.count(), 0);
  for (const auto& args : changed) {
    // Only ever the paragraph that was last when the delta came.
    EXPECT_EQ(args[0].value<QModelIndex>().row(), args[1].value<QModelIndex>().row());
  }
  EXPECT_EQ(changed.last()[0].value<QModelIndex>().row(), 1);

  text.setText("另一个回答");  // not an extension: replaced
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"另一个回答"}));
  text.setText("");
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(text.rowCount(), 0);
}

// One paragraph that never ends goes on in rows of bounded length, so a delta lays out at most one
// row and what arrived: split after a blank or a sentence mark when there is one, else between
// characters; the rows hold the whole text and say that they go on with the paragraph.
TEST(AskAiStreamingTextTest, AnEndlessParagraphGoesOnInRowsOfBoundedLength) {
  const struct {
    const char* name;
    std::string piece;
  } cases[] = {
      {"sentences", "潮水涨了又落。"},
      {"words", "tide "},
      {"one character over and over", "潮"},
      {"letters without end", "a"},
  };
  for (const auto& c : cases) {
    AskAiStreamingText text;
    QSignalSpy changed(&text, &QAbstractItemModel::dataChanged);
    std::string whole;
    while (whole.size() < 16 * 1024) {
      whole += c.piece;
      // Only ever the row that was last when the delta came.
      const int last = std::max(text.rowCount() - 1, 0);
      text.setText(whole);
      for (const auto& args : changed) EXPECT_EQ(args[0].value<QModelIndex>().row(), last) << c.name;
      changed.clear();
    }
    EXPECT_GE(text.rowCount(), 8) << c.name;
    std::string joined;
    for (int i = 0; i < text.rowCount(); ++i) {
      const std::string row = text.data(text.index(i), AskAiStreamingText::TextRole).toString().toStdString();
      EXPECT_LE(row.size(), 2048u) << c.name << " row " << i;
      EXPECT_EQ(text.data(text.index(i), AskAiStreamingText::ContinuesRole).toBool(), i > 0) << c.name;
      joined += row;
    }
    EXPECT_EQ(joined, whole) << c.name;
  }

  // A line break is where a row ends, as a line would; a blank line still starts a paragraph.
  AskAiStreamingText lines;
  std::string whole;
  while (whole.size() < 6 * 1024) whole += "一行字\n";
  whole += "\n下一段";
  lines.setText(whole);
  const int last = lines.rowCount() - 1;
  EXPECT_EQ(lines.data(lines.index(last), AskAiStreamingText::TextRole).toString(), "下一段");
  EXPECT_FALSE(lines.data(lines.index(last), AskAiStreamingText::ContinuesRole).toBool());
  for (int i = 1; i < last; ++i) {
    EXPECT_TRUE(lines.data(lines.index(i), AskAiStreamingText::ContinuesRole).toBool());
    EXPECT_TRUE(lines.data(lines.index(i), AskAiStreamingText::TextRole).toString().startsWith("一行字"));
  }
}

}  // namespace
}  // namespace ls
