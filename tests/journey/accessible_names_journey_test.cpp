// What a screen reader meets: every control that shows in the window has a name of its own and
// every text that shows is heard, over the library, an open article with its top bar, each
// surface of the reader and what the app answers there.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <string>

#include "app/library/library_sidebar_model.h"
#include "app/services/service_graph.h"
#include "core/storage/highlight_store.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

// The roles a user acts on, which must be named.
bool actedOn(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
      return true;
    default:
      return false;
  }
}

// A text with a mouse area over it is clicked as a link or a button is.
bool clickableText(QQuickItem* item) {
  if (!item->inherits("QQuickText")) return false;
  for (QQuickItem* child : item->childItems()) {
    if (child->inherits("QQuickMouseArea") && child->isVisible() && child->isEnabled()) return true;
  }
  return false;
}

// The showing controls without a name, by their object names (or types). A field that names
// nothing is not even in the tree a screen reader reads.
void collectUnnamed(QQuickItem* item, std::vector<std::string>& unnamed) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
  const bool named = !name.isEmpty();
  const bool control =
      item->isEnabled() && ((accessible && actedOn(accessible->role())) || editableText(item) || clickableText(item));
  if (control && !(named && actedOn(accessible->role()))) {
    unnamed.push_back(item->objectName().isEmpty() ? std::string(item->metaObject()->className())
                                                   : item->objectName().toStdString());
  }
  for (QQuickItem* child : item->childItems()) collectUnnamed(child, unnamed);
}

// The names of the showing list items under `item`, as a screen reader lists them.
void collectListItems(QQuickItem* item, QStringList& names) {
  if (!item->isVisible() || item->opacity() <= 0) return;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item);
  if (accessible && accessible->role() == QAccessible::ListItem && !accessible->state().invisible)
    names << accessible->text(QAccessible::Name);
  for (QQuickItem* child : item->childItems()) collectListItems(child, names);
}

class AccessibleNames : public Journey {
 protected:
  void SetUp() override {
    QAccessible::setActive(true);
    Journey::SetUp();
  }
  void TearDown() override {
    Journey::TearDown();
    QAccessible::setActive(false);
  }
  // Two articles from a site, as imports make them; the first, which the journeys open.
  Article importTwo() {
    const Article first = runTask(services().importPastedHtml(
        QStringLiteral("灯塔"), QStringLiteral("<p>灯塔建在岬角最高处，守夜人每天傍晚上去擦亮透镜。</p>"),
        QStringLiteral("http://127.0.0.1:9/keeper")));
    runTask(services().importPastedHtml(QStringLiteral("渡船"), QStringLiteral("<p>河边的渡船每天清晨六点开出。</p>"),
                                        QStringLiteral("http://127.0.0.1:9/ferry")));
    EXPECT_TRUE(waitUntilShown(QStringLiteral("渡船")));
    return first;
  }
  // Opening a sheet from the reader's menu, or from the window's menu bar.
  std::function<void()> fromReaderMenu(const char* entry) {
    return [this, entry] { click("readerOverflowButton") && click(entry); };
  }
  std::function<void()> fromMenuBar(const char* action) {
    return [this, action] { QMetaObject::invokeMethod(window().findChild<QObject*>(action), "trigger"); };
  }
  std::vector<std::string> unnamed() {
    std::vector<std::string> found;
    collectUnnamed(window().contentItem(), found);
    return found;
  }
};

// Over the library, the reader and each sheet a user opens there, every control that shows is
// named and every text that shows is heard.
TEST_F(AccessibleNames, AccessibleNamesJourneyEveryShowingControlIsNamed) {
  const Article article = importTwo();
  EXPECT_EQ(unnamed(), std::vector<std::string>{}) << "in the library";
  EXPECT_EQ(unheardTexts(window().contentItem()), "") << "in the library";
  ASSERT_TRUE(openArticle(article));
  ASSERT_NE(restingItem("readerSourceLink"), nullptr);
  EXPECT_EQ(unnamed(), std::vector<std::string>{}) << "with an article open";
  EXPECT_EQ(unheardTexts(window().contentItem()), "") << "with an article open";
  EXPECT_EQ(heardTexts(item("readerTitle")), QStringList{QStringLiteral("灯塔")}) << "the open article's title";

  const struct {
    const char* name;
    std::function<void()> open;
    const char* shows;
  } surfaces[] = {
      {"the Ask-AI drawer", [&] { click("readerAskAiButton"); }, "questionField"},
      {"the notes drawer", [&] { click("readerNotesButton"); }, "notesDrawerSheet"},
      {"the global search", [&] { press(Qt::Key_K, Qt::ControlModifier); }, "globalSearchField"},
      {"the knowledge export", [&] { press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); }, "exportButton"},
      {"the highlight library", [&] { click("highlightLibraryButton"); }, "highlightLibrarySheet"},
      {"the recently removed list", fromReaderMenu("readerRecentlyRemovedMenuItem"), "recentlyRemovedSheet"},
      {"the reading statistics", fromReaderMenu("readerReadingStatsMenuItem"), "readingStatsSheet"},
      {"the import records", fromReaderMenu("readerImportRecordsMenuItem"), "importDiagnosticsSheet"},
      {"the diagnostic report", fromMenuBar("diagnosticReportAction"), "reportBox"},
      {"the paste repair", [&] { openRowMenu(QStringLiteral("渡船")) && click("pasteRepairMenuItem"); }, "pasteRepairCancel"},
  };
  for (const auto& surface : surfaces) {
    surface.open();
    ASSERT_NE(restingItem(surface.shows), nullptr) << surface.name;
    for (int frame = 0; frame < 3; ++frame) settleFrame();
    EXPECT_EQ(unnamed(), std::vector<std::string>{}) << "with " << surface.name << " open";
    EXPECT_EQ(unheardTexts(window().contentItem()), "") << "with " << surface.name << " open";
    for (int closing = 0; closing < 3 && shownItem(surface.shows); ++closing) {
      press(Qt::Key_Escape);
      waitUntil([&] { return shownItem(surface.shows) == nullptr; }, 2000);
    }
    ASSERT_EQ(shownItem(surface.shows), nullptr) << surface.name;
  }
}

// An empty library and reader say so to a screen reader, not only with their buttons.
TEST_F(AccessibleNames, AccessibleNamesJourneyAnEmptyLibraryIsHeardAsSuch) {
  QQuickItem* library = restingItem("libraryEmptyState");
  ASSERT_NE(library, nullptr);
  EXPECT_TRUE(heardTexts(library).contains(QStringLiteral("收件箱是空的"))) << heardTexts(library).join(" | ").toStdString();
  QQuickItem* reader = restingItem("readerImportButton");
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(heardTexts(reader->parentItem()).contains(QStringLiteral("准备开始深读")))
      << heardTexts(reader->parentItem()).join(" | ").toStdString();
}

// A question the app asks is heard with what it asks, not as a dialog without a name that holds
// its buttons alone.
TEST_F(AccessibleNames, AccessibleNamesJourneyEveryQuestionIsHeardWithWhatItAsks) {
  // The dialog round the control of that objectName shows and is heard with `text`.
  const auto heardWith = [this](const char* control, const QString& text) -> ::testing::AssertionResult {
    QQuickItem* inside = restingItem(control);
    if (!inside) return ::testing::AssertionFailure() << "no " << control << " shows";
    const QStringList heard = heardDialog(inside);
    if (heard.contains(text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "heard: " << heard.join(" | ").toStdString();
  };
  const auto dismissed = [this](const char* control) {
    press(Qt::Key_Escape);
    return waitUntil([&] { return shownItem(control) == nullptr; });
  };
  press(Qt::Key_F10);
  ASSERT_TRUE(waitUntil([this] { return shownPopupTexts().join(" ").contains(QStringLiteral("检查更新")); }));
  press(Qt::Key_U);
  // (A dialog's title names it only where the bridge was on when it was made, which it is not here.)
  EXPECT_TRUE(heardWith("updateAlertOk", QStringLiteral("这个版本不能在应用内更新，请通过系统的软件包管理器更新。")));
  ASSERT_TRUE(dismissed("updateAlertOk"));

  // Removing for good, from its row in 已移除, an article that holds a highlight.
  const Article article = runTask(services().importPastedHtml(
      QStringLiteral("灯塔"), QStringLiteral("<p>灯塔建在岬角最高处，守夜人每天傍晚上去擦亮透镜。</p>"), QString()));
  HighlightStore::Input highlight;
  highlight.articleId = article.id;
  highlight.excerpt = "守夜人每天傍晚上去擦亮透镜";
  services().graph().highlights->create(highlight);
  root().library()->removeArticles({QVariant::fromValue<qint64>(article.id)});
  ASSERT_TRUE(click("libraryTab_已移除"));
  ASSERT_TRUE(openRowMenu(QStringLiteral("灯塔")));
  ASSERT_TRUE(click("removeMenuItem"));
  EXPECT_TRUE(heardWith("confirmRemoval", QStringLiteral("1 篇文章带有摘抄、笔记或阅读记录，彻底移除后无法恢复。")));
  ASSERT_TRUE(dismissed("confirmRemoval"));

  // Exporting an article again, over the file of its first export.
  const Article exported = runTask(services().importPastedHtml(
      QStringLiteral("渡船"), QStringLiteral("<p>河边的渡船每天清晨六点开出，傍晚最后一班七点靠岸。</p>"), QString()));
  ASSERT_TRUE(click("libraryTab_收件箱"));
  ASSERT_TRUE(openArticle(exported));
  const std::filesystem::path file = exportFromThePanel(exported);
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(dismissed("exportButton"));
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(click("exportButton"));
  EXPECT_TRUE(heardWith("overwriteConfirm", QString::fromStdString(file.string())));
  ASSERT_TRUE(click("overwriteCancel"));
  ASSERT_TRUE(dismissed("exportButton"));

  // Clearing the article's conversation with the assistant.
  LoopbackAiServer provider;
  useOwnAiProvider(provider, {"六点开出。"});
  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_TRUE(type("questionField", QStringLiteral("渡船几点开？")));
  ASSERT_TRUE(click("sendButton"));
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* answer = shownItem("answerMarkdown");
    return answer && answer->property("text").toString().contains(QStringLiteral("六点开出"));
  }));
  ASSERT_TRUE(click("overflowButton"));
  ASSERT_TRUE(click("clearItem"));
  EXPECT_TRUE(heardWith("clearConfirmMessage", QStringLiteral("已保存的问答会被删除，无法恢复。")));
}

// A search that narrows the list leaves the rows it kept for reuse out of what a screen reader
// lists.
TEST_F(AccessibleNames, AccessibleNamesJourneyANarrowedListOffersOnlyItsOwnRows) {
  // The newest eight match, so that the rows after them are taken out where they are.
  for (int i = 1; i <= 24; ++i) {
    const QString title = (i > 16 ? QStringLiteral("甲乙 ") : QStringLiteral("甲 ")) + QString::number(i);
    runTask(services().importPastedHtml(title, QStringLiteral("<p>%1 的正文：灯塔建在岬角最高处。</p>").arg(title),
                                        QStringLiteral("http://127.0.0.1:9/page-%1").arg(i)));
  }
  ASSERT_TRUE(waitUntilShown(QStringLiteral("甲乙 24")));
  const auto listed = [this] {
    QStringList names;
    collectListItems(item("libraryList"), names);
    names.sort();
    return names;
  };
  ASSERT_GT(listed().size(), 8);
  ASSERT_TRUE(type("librarySearch", QStringLiteral("甲乙")));
  QStringList expected;
  for (int i = 17; i <= 24; ++i) expected << QStringLiteral("甲乙 %1").arg(i);
  expected.sort();
  EXPECT_TRUE(waitUntil([&] { return listed() == expected; })) << listed().join(", ").toStdString();
  for (int frame = 0; frame < 3; ++frame) settleFrame();
  EXPECT_EQ(listed(), expected);
}

// What the app answers a user with is heard, as it shows.
TEST_F(AccessibleNames, AccessibleNamesJourneyWhatTheAppAnswersIsHeard) {
  const Article article = importTwo();
  ASSERT_TRUE(openArticle(article));
  // What the app answers a user with: a saved excerpt, a provider that refuses the key, a report,
  // a removal and the list it went to.
  LoopbackAiServer provider;
  useOwnAiProvider(provider, [](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    res.set_content(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
                    "application/json");
  });
  const struct {
    const char* name;
    std::function<bool()> act;
    const char* shows;
    const char* closes;
  } outcomes[] = {
      {"a saved excerpt",
       [&] {
         return waitUntilPageShown() && selectInPage(QStringLiteral("守夜人每天傍晚上去擦亮透镜")) &&
                click("saveHighlightButton");
       },
       "readerSaveFeedback", nullptr},
      {"a refused question",
       [&] {
         return click("readerAskAiButton") && type("questionField", QStringLiteral("渡船几点开？")) && click("sendButton");
       },
       "statusMessage", "questionField"},
      {"a diagnostic report", [&] { fromMenuBar("diagnosticReportAction")(); return click("generateButton"); },
       "reportText", "reportBox"},
      {"a removal", [&] { return openRowMenu(QStringLiteral("渡船")) && click("removeMenuItem"); }, "undoToast", nullptr},
      {"the recently removed list", [&] { fromReaderMenu("readerRecentlyRemovedMenuItem")(); return true; },
       "recentlyRemovedSheet", "recentlyRemovedSheet"},
  };
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome.act()) << outcome.name;
    ASSERT_NE(restingItem(outcome.shows), nullptr) << outcome.name;
    for (int frame = 0; frame < 3; ++frame) settleFrame();
    EXPECT_EQ(unheardTexts(window().contentItem()), "") << "after " << outcome.name;
    for (int closing = 0; outcome.closes && closing < 3 && shownItem(outcome.closes); ++closing) {
      press(Qt::Key_Escape);
      waitUntil([&] { return shownItem(outcome.closes) == nullptr; }, 2000);
    }
  }
}

TEST_F(AccessibleNames, AccessibleNamesJourneyEverySettingIsNamed) {
  QObject* action = window().findChild<QObject*>(QStringLiteral("settingsAction"));
  ASSERT_NE(action, nullptr);
  QMetaObject::invokeMethod(action, "trigger");
  QQuickWindow* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWindow* shown : QGuiApplication::topLevelWindows()) {
      if (shown->isVisible() && shown->title().endsWith(QStringLiteral("设置"))) settings = qobject_cast<QQuickWindow*>(shown);
    }
    return settings != nullptr;
  }));
  std::vector<std::string> found;
  collectUnnamed(settings->contentItem(), found);
  EXPECT_EQ(found, std::vector<std::string>{});
  EXPECT_EQ(unheardTexts(settings->contentItem()), "");
}

}  // namespace
}  // namespace ls::test
