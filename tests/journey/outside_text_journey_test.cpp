// Text from outside is text: an article, its highlights, its note, an AI's answers and the search
// over them, all written as markup that names an address of a loopback server, shown in every
// view the user opens through its controls. Each view shows the strings as they were written, and
// nothing the views draw asks that server for anything.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/notes/notes_services.h"
#include "app/reader/reader_pane_model.h"
#include "app/shell/shell_services.h"
#include "core/json/json.h"
#include "tests/app/support/loopback_http_server.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

// How a text item of the window holds one of the hostile strings.
struct Holding {
  int literal = 0;        // drawn as the very characters written
  QStringList asMarkup;   // drawn as markup: the fault
};

class OutsideTextJourney : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    image = QStringLiteral("<img src=\"%1\">").arg(QString::fromStdString(watcher.url("/picture.png")));
    link = QStringLiteral("<a href=\"%1\">链接</a>").arg(QString::fromStdString(watcher.url("/page")));
    entity = QStringLiteral("&lt;b&gt;粗体&lt;/b&gt;");
  }

  // A hostile string: every kind of markup, then a word of its own.
  QString hostile(const QString& word) const { return image + link + entity + tag + word; }

  // Every showing text item at or below `from` that holds a piece of the hostile strings. A text
  // drawn as plain text holds it literally; rich text the app made itself holds it escaped.
  Holding holding(QQuickItem* from) const {
    Holding found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      const QVariant format = item->property("textFormat");
      const QString text = item->property("text").toString();
      const bool plain = format.isValid() ? format.toInt() == Qt::PlainText : item->inherits("QQuickTextInput");
      if ((format.isValid() || plain) && !text.isEmpty()) {
        if (plain && (text.contains(image) || text.contains(tag))) {
          ++found.literal;
        } else if (!plain && (text.contains(image) || text.contains(link) || text.contains(entity) ||
                              text.contains(tag))) {
          found.asMarkup << text;
        } else if (!plain && (text.contains(image.toHtmlEscaped()) || text.contains(tag.toHtmlEscaped()))) {
          ++found.literal;
        }
      }
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    if (from) walk(from);
    return found;
  }

  // Waits until the view of that objectName shows at least `count` of the strings literally, and
  // fails for every text of the window (popups included) that draws one as markup.
  void expectShownLiterally(const char* view, int count) {
    SCOPED_TRACE(view);
    EXPECT_TRUE(waitUntil([&] { return holding(shownItem(view)).literal >= count; }))
        << view << " shows " << holding(shownItem(view)).literal << " of the strings literally";
    expectNothingDrawnAsMarkup();
  }

  void expectNothingDrawnAsMarkup() const {
    for (const QString& text : holding(window().contentItem()).asMarkup) {
      ADD_FAILURE() << "drawn as markup: " << text.toStdString();
    }
  }

  int shownCount(const char* name) const {
    int count = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item->isVisible()) return;
      if (item->objectName() == QLatin1String(name)) ++count;
      for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(window().contentItem());
    return count;
  }

  // Asks the watcher for one more picture through the window's engine, as a view would, and waits
  // until that has been answered or refused. The engine's loader took the views' pictures before.
  void loadOneMorePicture() {
    QQmlComponent component(&app().engine());
    component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }")
                          .arg(QString::fromStdString(watcher.url("/last.png")))
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/journey/last-picture.qml")));
    std::unique_ptr<QObject> picture(component.create());
    ASSERT_NE(picture, nullptr) << component.errorString().toStdString();
    EXPECT_TRUE(waitUntil([&] {
      const int status = picture->property("status").toInt();
      return status == 1 || status == 3;  // ready or failed
    }));
  }

  // The text as a JSON string carries it, without the quotes.
  static std::string jsonText(const QString& text) {
    const std::string quoted = Json(text.toStdString()).dump();
    return quoted.substr(1, quoted.size() - 2);
  }

  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWindow*>(&window()), key, modifiers);
  }

  LoopbackHttpServer watcher;
  QString image, link, entity;
  const QString tag = QStringLiteral("<i>斜体</i>");
};

TEST_F(OutsideTextJourney, EveryViewShowsOutsideTextAsWrittenAndFetchesNothing) {
  // The user's own AI provider answers every question with markup, and suggests a follow-up
  // question written the same way; a question about errors it refuses with a message of markup.
  LoopbackAiServer provider;
  const std::string answer = jsonText(hostile(QStringLiteral("答案")) + QStringLiteral("\n[[SUGGESTED_FOLLOWUPS]]\n") +
                                      hostile(QStringLiteral("追问")) + QStringLiteral("\n[[/SUGGESTED_FOLLOWUPS]]"));
  const std::string refusal = R"({"type":"error","error":{"type":"rate_limit_error","message":")" +
                              jsonText(hostile(QStringLiteral("错误"))) + "\"}}";
  useOwnAiProvider(provider, [&](const httplib::Request& request, httplib::Response& response) {
    if (request.body.find("出错") != std::string::npos) {
      response.status = 429;
      response.set_content(refusal, "application/json");
    } else {
      LoopbackAiServer::streamPieces(response, {claude_sse::kStart, claude_sse::delta(answer), claude_sse::kStop});
    }
  });

  const QString title = hostile(QStringLiteral("标题"));
  const QString excerpt = hostile(QStringLiteral("摘抄"));
  const QString opening = hostile(QStringLiteral("开头"));
  const Article article = runTask(services().importPastedHtml(
      title,
      QStringLiteral("<p>%1正文：海边的人都知道，潮水一天涨两次、落两次，每天比前一天晚大约五十分钟。渔民按潮水出海，"
                     "赶海的人按潮水下滩，谁也不会在涨潮时走到礁石外面去。</p><p>%2</p>")
          .arg(opening.toHtmlEscaped(), excerpt.toHtmlEscaped()),
      QString()));

  // The library row and the reader's top bar.
  ASSERT_TRUE(waitUntilShown(title));
  expectShownLiterally("libraryList", 1);
  ASSERT_TRUE(openArticle(article));
  expectShownLiterally("readerTopBar", 1);

  root().reader()->saveHighlight(excerpt, hostile(QStringLiteral("想法")));
  const std::shared_ptr<NotesServices> notes = app().main().services()->notesServices();
  ASSERT_NE(notes, nullptr);
  runTask(notes->saveNote(article.id, hostile(QStringLiteral("笔记")).toStdString()));

  // The notes drawer: the note, then the article's highlights.
  ASSERT_TRUE(click("readerNotesButton"));
  ASSERT_TRUE(restingItem("notesDrawerSheet"));
  expectShownLiterally("notesDrawerSheet", 1);
  ASSERT_TRUE(click("notesHighlightsTab"));
  expectShownLiterally("notesHighlightList", 2);
  ASSERT_TRUE(click("notesCloseButton"));

  // The highlight library, by time, then by article.
  ASSERT_TRUE(click("highlightLibraryButton"));
  ASSERT_TRUE(restingItem("highlightLibrarySheet"));
  expectShownLiterally("highlightLibrarySheet", 3);
  ASSERT_TRUE(click("highlightByArticleTab"));
  expectShownLiterally("highlightCards", 2);
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shownItem("highlightLibrarySheet"); }));

  // The global search, over the article's text.
  press(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(type("globalSearchField", QStringLiteral("摘抄")));
  expectShownLiterally("globalSearchLoader", 2);
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shownItem("globalSearchResults"); }));

  // The export card.
  ASSERT_TRUE(click("readerOverflowButton"));
  ASSERT_TRUE(click("readerExportMenuItem"));
  ASSERT_TRUE(restingItem("knowledgeExportSheet"));
  expectShownLiterally("knowledgeExportSheet", 2);
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !shownItem("knowledgeExportSheet"); }));

  // The AI drawer, asked about words chosen in the page: the chosen words, two questions, their
  // answers and the follow-ups they suggest, the provider's refusal of a third, and the questions'
  // chips with their tooltips (which show a question's first words).
  ASSERT_TRUE(waitUntilPageShown());
  ASSERT_TRUE(selectInPage(opening));
  ASSERT_TRUE(click("askAiButton"));
  expectShownLiterally("askAiSelectedContext", 1);
  int asked = 0;
  for (const QString& question : {tag + QStringLiteral("问一"), hostile(QStringLiteral("问二"))}) {
    ASSERT_TRUE(type("questionField", question));
    ASSERT_TRUE(click("sendButton"));
    ++asked;
    ASSERT_TRUE(waitUntil([&] { return shownCount("answerMarkdown") == asked; }));
  }
  ASSERT_TRUE(type("questionField", QStringLiteral("出错了吗")));
  ASSERT_TRUE(click("sendButton"));
  expectShownLiterally("errorBlock", 1);
  ASSERT_TRUE(restingItem("turnRail"));
  // The chosen words and each question's quote of them, two questions, their answers and follow-ups,
  // and the refusal.
  expectShownLiterally("askAiDrawerLoader", 1 + 3 + 2 + 2 + 2 + 1);
  ASSERT_TRUE(hover("turnChip"));
  EXPECT_TRUE(waitUntil([&] {
    const QStringList popups = shownPopupTexts();
    return std::any_of(popups.begin(), popups.end(), [&](const QString& text) { return text.contains(tag); });
  })) << shownPopupTexts().join(" | ").toStdString();
  expectNothingDrawnAsMarkup();

  loadOneMorePicture();
  EXPECT_EQ(watcher.connections(), 0) << "the views asked the watcher for an address";
}

}  // namespace
}  // namespace ls::test
