// The Ask-AI views loaded offscreen: the drawer opens over the reader with its header and the
// conversation, shows a stored answer's Markdown and its follow-ups, closes by Escape and by a
// click on the article; the selection bubble chooses its layout by width and keeps a thought
// until the reader reports it saved.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app/ai/ai_floating_panel_model.h"
#include "tests/app/ai/ask_ai_test_support.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

class AskAiDrawerViewTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  AskAiDrawerViewTest() : QmlViewFixture(QStringLiteral("AI")) {}
  void SetUp() override {
    services.askAiServices.articles[1] = Article{.id = 1, .title = "标题", .content = "正文。"};
    services.askAiServices.snapshot.decision = {AskAiRequestRoute::byok, AskAiAvailability::ready(), "本机"};
    using Role = AiConversationMessage::Role;
    services.askAiServices.conversations[1] = AiConversation{
        1,
        {AiConversationMessage{.role = Role::user, .content = "讲了什么？"},
         AiConversationMessage{.role = Role::assistant,
                               .content = "## 要点\n\n**第一**，见 [来源](https://example.com)。\n"
                                          "[[SUGGESTED_FOLLOWUPS]]\n还有呢？\n[[/SUGGESTED_FOLLOWUPS]]"}},
        {}};
    panel = std::make_unique<AiFloatingPanelModel>(services);
    panel->setArticleId(1);
  }
  void TearDown() override {
    root.reset();
    panel.reset();
  }

  test::FakeAskAiPanelServices services;
  std::unique_ptr<AiFloatingPanelModel> panel;
};

TEST_F(AskAiDrawerViewTest, TheDrawerShowsTheConversationAndClosesByEscapeAndTheArticleArea) {
  load("AskAiDrawer", {{"panel", QVariant::fromValue<QObject*>(panel.get())}}, {1200, 760});
  EXPECT_DOUBLE_EQ(panel->readerColumnWidth(), 1200);
  EXPECT_FALSE(shown(find("askAiColumn")));
  panel->openAiPanel(QString());
  QCoreApplication::processEvents();
  auto* column = find("askAiColumn");
  ASSERT_TRUE(shown(column));
  EXPECT_DOUBLE_EQ(column->width(), 540);
  EXPECT_EQ(find("badgeLabel")->property("text").toString(), "基于：全文");
  EXPECT_TRUE(find("overflowButton")->isEnabled()) << "the conversation can be exported";
  auto* rows = find<QObject>("messageRows");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->property("count").toInt(), 2);
  QQuickItem* answer = nullptr;
  QMetaObject::invokeMethod(rows, "itemAt", Q_RETURN_ARG(QQuickItem*, answer), Q_ARG(int, 1));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->objectName(), "msg-1");
  EXPECT_EQ(answer->property("followUps").toStringList(), QStringList{"还有呢？"});
  // The answer is drawn as Markdown blocks without its follow-up block.
  auto* markdown = answer->findChild<QQuickItem*>("answerMarkdown");
  ASSERT_TRUE(shown(markdown));
  EXPECT_EQ(markdown->property("text").toString(), "## 要点\n\n**第一**，见 [来源](https://example.com)。");
  EXPECT_EQ(markdown->childItems().size(), 3);  // the heading and the paragraph, beside their repeater
  EXPECT_GT(markdown->height(), 40);
  std::vector<QQuickItem*> parts{markdown};
  for (std::size_t n = 0; n < parts.size(); ++n) {
    for (QQuickItem* child : parts[n]->childItems()) parts.push_back(child);
  }
  EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](QQuickItem* part) {
    return part->isVisible() && part->property("selectByMouse").toBool() &&
           part->property("text").toString().contains("第一");
  }));  // the answer can be selected and copied
  EXPECT_FALSE(shown(find("turnRail")));
  EXPECT_FALSE(shown(find("quickStart")));
  EXPECT_FALSE(shown(find("unansweredBlock")));  // the question has its answer

  // Escape closes the open drawer and is not handed on.
  QTest::keyClick(&window, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel->isOpen());

  panel->openAiPanel(QString());
  QCoreApplication::processEvents();
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(100, 300));
  EXPECT_FALSE(panel->isOpen());
}

// A long stored answer, its Markdown laid out after its row is made: opened, and opened again,
// the drawer shows the end of the last answer with its star, and the rail marks that turn.
TEST_F(AskAiDrawerViewTest, TheDrawerOpensOnTheEndOfTheLastAnswer) {
  using Role = AiConversationMessage::Role;
  std::string longAnswer;
  for (int paragraph = 1; paragraph <= 14; ++paragraph)
    longAnswer += "## 第 " + std::to_string(paragraph) + " 点\n\n潮水每天涨落两次，因为月亮和太阳的引力，海边的人按潮水出海、下滩。\n\n";
  auto& messages = services.askAiServices.conversations[1].messages;
  messages.push_back(AiConversationMessage{.role = Role::user, .content = "再讲细一点？"});
  messages.push_back(AiConversationMessage{.role = Role::assistant, .content = longAnswer + "最后一句。"});
  load("AskAiDrawer", {{"panel", QVariant::fromValue<QObject*>(panel.get())}}, {900, 600});
  auto* transcript = find("transcript");
  ASSERT_NE(transcript, nullptr);
  const auto lastStarShown = [&] {
    QObject* rows = find<QObject>("messageRows");
    QQuickItem* answer = nullptr;
    QMetaObject::invokeMethod(rows, "itemAt", Q_RETURN_ARG(QQuickItem*, answer), Q_ARG(int, 3));
    if (!answer) return false;
    auto* star = test::findItem(answer, "starButton");
    if (!shown(star)) return false;
    const QRectF rect = star->mapRectToItem(transcript, QRectF(0, 0, star->width(), star->height()));
    return rect.top() >= 0 && rect.bottom() <= transcript->height();
  };
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    panel->openAiPanel(QString());
    // Once the long answer is laid out, its end is in view.
    ASSERT_TRUE(test::waitUntil([&] {
      return transcript->property("contentHeight").toDouble() > 2 * transcript->height() && lastStarShown();
    }));
    EXPECT_EQ(panel->view()->activeTurnId(), 2);
    // The reader's own scrolling lets go of the end.
    EXPECT_TRUE(find("askAiView")->property("followsEnd").toBool());
    if (opening == 1) {
      const QPointF middle = transcript->mapToScene(QPointF(transcript->width() / 2, transcript->height() / 2));
      QWheelEvent wheel(middle, middle, {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(&window, &wheel);
      EXPECT_TRUE(test::waitUntil([&] { return !find("askAiView")->property("followsEnd").toBool(); }));
    }
    // The transcript is left at its top before the drawer closes.
    transcript->setProperty("contentY", 0);
    panel->close();
    QCoreApplication::processEvents();
  }
}

// Made by the reader's loader, the closed drawer takes the reader's width after it is made: it
// stays hidden, never sliding out across the reader (as it did at every start), and slides in
// only when opened.
TEST_F(AskAiDrawerViewTest, TheClosedDrawerStaysHiddenWhileTheReaderTakesItsWidth) {
  tokens.setReduceMotion(false);
  ASSERT_TRUE(loadSource(R"(
import QtQuick
Item {
    id: reader
    required property var panel
    Loader {
        objectName: "askAiDrawerLoader"
        width: reader.width
        height: reader.height
        Component.onCompleted: setSource("qrc:/Tindrel/AI/AskAiDrawer.qml", { panel: reader.panel })
    }
}
)",
                         QUrl(QStringLiteral("qrc:/tests/Reader.qml")), {{"panel", QVariant::fromValue<QObject*>(panel.get())}},
                         {1200, 760}));
  auto* drawer = find("askAiDrawer");
  ASSERT_NE(drawer, nullptr);
  // Laid out at the reader's width with the column already beyond its edge: nothing moves in sight.
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(drawer->width(), 1200);
  EXPECT_DOUBLE_EQ(find("askAiColumn")->x(), 1200);
  EXPECT_FALSE(drawer->isVisible());

  panel->openAiPanel(QString());
  auto* column = find("askAiColumn");
  ASSERT_TRUE(test::waitUntil([&] { return column->x() == 1200 - column->width(); }));
  EXPECT_TRUE(drawer->isVisible());
  panel->close();
  ASSERT_TRUE(test::waitUntil([&] { return !drawer->isVisible(); }));
  tokens.setReduceMotion(true);
}

TEST_F(AskAiDrawerViewTest, AnEmptyConversationOffersTheQuickStartAndAnErrorItsAction) {
  services.askAiServices.conversations.clear();
  load("AskAiDrawer", {{"panel", QVariant::fromValue<QObject*>(panel.get())}}, {1200, 760});
  panel->openAiPanel(QStringLiteral("一段选中的文字"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown(find("selectedContext")));
  EXPECT_TRUE(shown(find("quickStart")));
  EXPECT_EQ(find("emptyHint")->property("text").toString(), "针对选中文字提问。");
  // No quota line and nothing to export or clear: "⋯" does not open an empty menu.
  EXPECT_EQ(panel->quotaLine(), "");
  EXPECT_FALSE(find("overflowButton")->isEnabled());

  // A route that closed meanwhile: the question is refused with the way to the settings.
  services.askAiServices.snapshot.decision = {
      AskAiRequestRoute::unavailable,
      AskAiAvailability::notReady("AI 未配置", "请在设置里配置。", AskAiAvailabilityAction::openSettings()), std::nullopt};
  panel->view()->ask(QStringLiteral("问"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(shown(find("errorBlock")));
  EXPECT_EQ(find("errorBlock")->property("message").toString(), "请在设置里配置。");
  EXPECT_EQ(find("errorBlock")->property("actionLabel").toString(), "打开设置");
  EXPECT_TRUE(shown(find("availabilityBlock")));
}

TEST_F(AskAiDrawerViewTest, TheBubbleFitsItsChipsByWidthAndKeepsAThoughtUntilSaved) {
  load("AiSelectionBubble",
       {{"panel", QVariant::fromValue<QObject*>(panel.get())}, {"selectedText", "中文的选择"}, {"availableWidth", 421}},
       {600, 120});
  EXPECT_FALSE(shown(find("quickAskChips")));
  EXPECT_TRUE(shown(find("quickAskMenuButton")));
  root->setProperty("availableWidth", 422);
  EXPECT_TRUE(shown(find("quickAskChips")));
  EXPECT_DOUBLE_EQ(root->property("radius").toDouble(), 8);

  QSignalSpy saves(root.get(), SIGNAL(saveHighlight(QString)));
  root->setProperty("isWritingThought", true);
  root->setProperty("thought", "一个想法 ");
  QMetaObject::invokeMethod(find("saveThoughtButton"), "clicked");
  ASSERT_EQ(saves.count(), 1);
  EXPECT_EQ(saves.at(0).at(0).toString(), "一个想法 ");
  EXPECT_EQ(root->property("thought").toString(), "一个想法 ");  // kept until the reader says it is saved
  QMetaObject::invokeMethod(root.get(), "thoughtSaved");
  EXPECT_EQ(root->property("thought").toString(), "");
}

// A conversation that ends with a question nobody answered (the answer was stopped, or the app
// quit while it was written) offers the question again; the retry asks it with what came before,
// without recording it a second time.
TEST_F(AskAiDrawerViewTest, AnUnansweredQuestionIsOfferedAgain) {
  using Role = AiConversationMessage::Role;
  services.askAiServices.conversations[1].messages.push_back(
      AiConversationMessage{.role = Role::user, .content = "为什么？", .selectedText = "正文"});
  load("AskAiDrawer", {{"panel", QVariant::fromValue<QObject*>(panel.get())}}, {1200, 760});
  panel->openAiPanel(QString());
  QCoreApplication::processEvents();
  auto* block = find("unansweredBlock");
  ASSERT_TRUE(shown(block));
  EXPECT_EQ(block->property("message").toString(), "这个问题还没有回答。");
  auto* retry = test::findItem(block, "statusAction");
  ASSERT_TRUE(shown(retry));
  EXPECT_EQ(retry->property("text").toString(), "重试");
  QTest::mouseClick(&window, Qt::LeftButton, {}, retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
  // Asked: the route here has no keys, so the answer fails and says how to recover.
  ASSERT_TRUE(test::waitUntil([&] { return shown(find("errorBlock")); }));
  EXPECT_FALSE(shown(find("unansweredBlock")));
  EXPECT_EQ(services.askAiServices.conversations[1].messages.size(), 3u) << "the question was recorded again";
}

// Clearing ends after the reader moved on to another article: the drawer shows that article's
// conversation, not the cleared one, and says nothing about a clearing it does not show.
TEST_F(AskAiDrawerViewTest, ClearingReloadsTheArticleTheDrawerShowsWhenTheDeleteEnds) {
  using Role = AiConversationMessage::Role;
  services.askAiServices.articles[2] = Article{.id = 2, .title = "另一篇", .content = "另一篇正文。"};
  services.askAiServices.conversations[2] = AiConversation{
      2, {AiConversationMessage{.role = Role::user, .content = "另一问"}, AiConversationMessage{.role = Role::assistant, .content = "另一答"}}, {}};
  load("AskAiDrawer", {{"panel", QVariant::fromValue<QObject*>(panel.get())}}, {1200, 760});
  panel->openAiPanel(QString());
  QCoreApplication::processEvents();
  services.holdClearing = true;
  QMetaObject::invokeMethod(find<QObject>("clearConfirm"), "accept");
  panel->setArticleId(2);
  QCoreApplication::processEvents();
  services.holdClearing = false;
  ASSERT_TRUE(test::waitUntil([&] { return !services.askAiServices.conversations.contains(1); }));
  QCoreApplication::processEvents();

  EXPECT_EQ(services.controller().articleId(), 2);
  ASSERT_TRUE(services.controller().conversation().has_value());
  EXPECT_EQ(services.controller().conversation()->messages.size(), 2u);
  EXPECT_EQ(find<QObject>("messageRows")->property("count").toInt(), 2);
  EXPECT_NE(services.controller().notice(), "对话已清空");
}

}  // namespace
}  // namespace ls
