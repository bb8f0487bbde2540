// What the export files hold and where they go: the note written in the drawer is in the automatic
// export of a finished article, a conversation is written as the user read it, the panel's
// confirmation names the folder it wrote to, what an AI sends stays inside the vault as text, and
// a re-export keeps what the user chose in the panel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/services/ai_settings.h"
#include "app/services/service_graph.h"
#include "core/ai/secret_store.h"
#include "core/json/json.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/storage/settings_store.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/journey/journey.h"
#include "tests/support/front_matter_yaml.h"
#include "tests/support/test_paths.h"

namespace ls::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPassage = "渡口的船每天清晨六点开出，船夫姓周，撑了三十年船。";

Article importReadable(AppServices& services, const QString& title) {
  return runTask(services.importPastedHtml(
      title,
      QStringLiteral("<p>%1他说河水每年都在变，涨水的时候要绕开北岸的浅滩，枯水的时候又得贴着北岸走。</p>"
                     "<p>镇上的孩子都坐他的船去对岸上学，下雨天他会把船篷放下来，让孩子们挤在里面，自己披着蓑衣"
                     "站在船尾。</p>")
          .arg(QString::fromUtf8(kPassage)),
      QString()));
}

std::optional<AutoExportStatus> autoExport(AppServices& services, std::int64_t articleId) {
  const auto& statuses = services.autoExportStatuses();
  const auto found = statuses.find(articleId);
  if (found == statuses.end() || found->second.kind == AutoExportStatus::Kind::inProgress) return std::nullopt;
  return found->second;
}

class Export : public Journey {
 protected:
  // Finishes the article while no vault is chosen, so that its automatic export goes to the
  // default folder, and passes the tour's Obsidian page a first finished article brings.
  void finishBeforeAVaultIsChosen(const Article& article, std::filesystem::path& exported) {
    ASSERT_TRUE(openArticle(article));
    ASSERT_TRUE(click("readerCompleteButton"));
    std::optional<AutoExportStatus> status;
    ASSERT_TRUE(waitUntil([&] { return (status = autoExport(services(), article.id)).has_value(); }));
    ASSERT_EQ(status->kind, AutoExportStatus::Kind::succeeded) << status->reason;
    exported = status->path;
    ASSERT_TRUE(click("skipButton"));
  }
};

TEST_F(Export, ExportJourneyTheAutomaticExportOfAFinishedArticleHoldsTheNoteLeftInTheDrawer) {
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  ASSERT_TRUE(openArticle(article));
  openNotes();
  ASSERT_TRUE(type("noteEditor", QStringLiteral("周师傅的船篷是孩子们的雨伞")));
  // Closed without saving: the drawer keeps the text for the article.
  ASSERT_TRUE(click("notesCloseButton"));

  ASSERT_TRUE(click("readerCompleteButton"));
  std::optional<AutoExportStatus> status;
  ASSERT_TRUE(waitUntil([&] { return (status = autoExport(services(), article.id)).has_value(); }));
  ASSERT_EQ(status->kind, AutoExportStatus::Kind::succeeded) << status->reason;
  EXPECT_THAT(fileBytes(status->path), HasSubstr("周师傅的船篷是孩子们的雨伞"));

  // The note holds it too: the drawer shows it as stored, not as an edit.
  ASSERT_TRUE(click("skipButton"));  // the tour's Obsidian page, which a first finished article brings
  openNotes();
  EXPECT_THAT(shownItem("noteEditor")->property("text").toString().toStdString(), HasSubstr("周师傅的船篷是孩子们的雨伞"));
  EXPECT_EQ(shownItem("noteStatus"), nullptr) << "the note is still an unsaved edit";
}

// An answer stopped while it is written, about a passage chosen in the page: the answer is
// dropped and the question waits to be asked again; the file quotes the passage as a block of its
// own, holds the question and nothing of the stopped answer, and no file carries the app's marker.
TEST_F(Export, ExportJourneyAConversationIsWrittenAsTheUserReadIt) {
  // The question's answer stays open after its first words, as a long answer still being written,
  // until the test ends; the scoring and suggestions behind the window are answered at once.
  LoopbackAiServer provider;
  auto released = std::make_shared<std::atomic<bool>>(false);
  useOwnAiProvider(provider, [released](const httplib::Request& request, httplib::Response& response) {
    const bool asked = request.body.find("\"stream\":true") != std::string::npos;
    std::vector<std::string> pieces{claude_sse::kStart, claude_sse::delta("周师傅撑船三十年，")};
    if (!asked) pieces.push_back(claude_sse::kStop);
    LoopbackAiServer::streamPieces(response, pieces, [asked, released] {
      while (asked && !*released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
  });
  // Released before the server stops, however the test ends.
  struct Release {
    std::shared_ptr<std::atomic<bool>> flag;
    ~Release() { *flag = true; }
  } release{released};

  const Article article = importReadable(services(), QStringLiteral("渡口"));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(waitUntilPageShown());
  ASSERT_TRUE(selectInPage(QString::fromUtf8(kPassage)));
  ASSERT_TRUE(click("askAiButton"));
  ASSERT_TRUE(type("questionField", QStringLiteral("他为什么一直撑船？")));
  ASSERT_TRUE(click("sendButton"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("streamingText") != nullptr; }));  // the first words came
  ASSERT_TRUE(click("stopButton"));
  ASSERT_NE(restingItem("unansweredBlock"), nullptr);
  EXPECT_EQ(shownItem("answerMarkdown"), nullptr);
  EXPECT_EQ(shownItem("streamingText"), nullptr);
  ASSERT_TRUE(click("closeButton"));

  const std::string file = fileBytes(exportFromThePanel(article));
  EXPECT_THAT(file, HasSubstr(std::string("> ") + kPassage + "\n\n**❓ 问：** 他为什么一直撑船？"));
  EXPECT_THAT(file, Not(HasSubstr("周师傅撑船三十年")));
  // The app's own marker is in no file of the export folder, the knowledge preview among them.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(services().graph().exportRoot())) {
    if (entry.is_regular_file()) {
      EXPECT_THAT(fileBytes(entry.path()), Not(HasSubstr("[[LS_"))) << entry.path();
    }
  }
}

TEST_F(Export, ExportJourneyThePanelsConfirmationNamesTheFolderItWroteToAndOpensIt) {
  FileManagerRequests fileManager;
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  ASSERT_TRUE(openArticle(article));
  const std::filesystem::path written = exportFromThePanel(article);
  ASSERT_FALSE(written.empty());
  const QString folder = QString::fromStdString(written.parent_path().string());
  EXPECT_EQ(shownItem("exportStatusBannerText")->property("text").toString(), "已沉淀到 Obsidian：" + folder);

  ASSERT_TRUE(click("exportStatusBannerOpenFolder"));
  ASSERT_TRUE(waitUntil([&] { return !fileManager.folders().isEmpty(); }));
  ASSERT_EQ(fileManager.folders().size(), 1);
  EXPECT_EQ(fileManager.folders().front().toLocalFile(), folder);
  EXPECT_EQ(shownItem("unopenedFolderBanner"), nullptr) << "the desktop opened it";

  // And by the keyboard: Tab reaches the banner's button, and Space opens the folder again.
  QQuickItem* open = shownItem("exportStatusBannerOpenFolder");
  for (int tab = 0; window().activeFocusItem() != open && tab < 30; ++tab) press(Qt::Key_Tab);
  ASSERT_EQ(window().activeFocusItem(), open) << "Tab never reached 打开文件夹";
  press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return fileManager.folders().size() == 2; }));
  EXPECT_EQ(fileManager.folders().back().toLocalFile(), folder);
}

// An article finished before a vault was chosen is exported to the default folder. Once a vault
// is chosen, the panel says where that note really is, and its button moves the note into the
// vault, where the knowledge base then finds it.
TEST_F(Export, ExportJourneyANoteExportedBeforeTheVaultWasChosenIsMovedIntoIt) {
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  std::filesystem::path before;
  ASSERT_NO_FATAL_FAILURE(finishBeforeAVaultIsChosen(article, before));

  const ServiceGraph& graph = services().graph();
  const std::filesystem::path vault = std::filesystem::path(qEnvironmentVariable("HOME").toStdString()) / "我的库";
  std::filesystem::create_directories(vault);
  graph.settings->set("obsidianExportDir", vault.string());
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  QQuickItem* banner = restingItem("autoExportBannerText");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->property("text").toString(),
            QString::fromStdString("已无感导出到此前的位置（当时还没有选定现在的库）：" + before.parent_path().string()));
  ASSERT_TRUE(click("autoExportBannerAction"));
  const std::filesystem::path moved = vault / before.parent_path().filename() / before.filename();
  ASSERT_TRUE(waitUntil([&] {
    return banner->property("text").toString() == QString::fromStdString("已无感导出到 Obsidian：" + moved.parent_path().string());
  }));
  EXPECT_FALSE(std::filesystem::exists(before));
  EXPECT_THAT(fileBytes(moved), HasSubstr("渡口"));
  EXPECT_EQ(graph.knowledgeBase->latestArticleExportPath(article.id), moved.string());
}

// The same note met in the settings: choosing the vault there says that a note still lies in the
// default folder, and 移到这个目录 moves it in.
TEST_F(Export, ExportJourneyChoosingTheVaultOffersToMoveWhatWasExportedBefore) {
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  std::filesystem::path before;
  ASSERT_NO_FATAL_FAILURE(finishBeforeAVaultIsChosen(article, before));

  QMetaObject::invokeMethod(window().findChild<QObject*>(QStringLiteral("settingsAction")), "trigger");
  QQuickWindow* settings = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWindow* shown : QGuiApplication::topLevelWindows())
      if (shown->isVisible() && shown->title().endsWith(QStringLiteral("设置"))) settings = qobject_cast<QQuickWindow*>(shown);
    return settings != nullptr;
  }));
  const auto named = [&](const char* name) { return settings->findChild<QObject*>(QString::fromUtf8(name)); };
  // The folder picked in the dialog.
  const std::filesystem::path vault = std::filesystem::path(qEnvironmentVariable("HOME").toStdString()) / "库";
  std::filesystem::create_directories(vault);
  // The folder the dialog hands back (the desktop's own dialog cannot be driven here).
  auto* section = named("sectionObsidian")->property("section").value<QObject*>();
  ASSERT_NE(section, nullptr);
  QMetaObject::invokeMethod(section, "folderChosen", Q_ARG(QUrl, QUrl::fromLocalFile(QString::fromStdString(vault.string()))));
  ASSERT_TRUE(waitUntil([&] {
    auto* caption = qobject_cast<QQuickItem*>(named("obsidianExportsOutside"));
    return caption && caption->isVisible();
  }));
  EXPECT_EQ(named("obsidianExportsOutside")->property("text").toString(),
            "有 1 篇笔记是选定这个目录之前导出的，仍在此前的位置（如栖铃默认目录）。");
  QMetaObject::invokeMethod(named("obsidianMoveExportsIn"), "clicked");
  ASSERT_TRUE(waitUntil([&] { return named("obsidianMoveOutcome")->property("text").toString() == "已移入 1 篇笔记。"; }));
  // Counted again: nothing is left outside.
  EXPECT_TRUE(waitUntil([&] { return !qobject_cast<QQuickItem*>(named("obsidianExportsOutside"))->isVisible(); }));
  EXPECT_FALSE(std::filesystem::exists(before));
  EXPECT_TRUE(std::filesystem::exists(vault / before.parent_path().filename() / before.filename()));
  settings->close();
}

// What an AI provider sends goes into the vault as text in the vault: a suggested topic of dots
// and blanks names no folder outside it, and markup in an answer or a suggestion is written
// escaped, its code block closed, so no Markdown renderer runs it.
TEST_F(Export, ExportJourneyAHostileAiStaysInsideTheVaultAndWritesNoMarkup) {
  LoopbackAiServer provider;
  useOwnAiProvider(provider, {"<script>alert(1)</script>\\n<img src=x onerror=alert(2)>\\n\\n```html\\n<b>代码</b>"});
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(click("readerAskAiButton"));
  ASSERT_TRUE(type("questionField", QStringLiteral("说了什么？")));
  ASSERT_TRUE(click("sendButton"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("answerMarkdown") != nullptr; }));
  ASSERT_TRUE(click("closeButton"));

  // The export suggestion comes from the relay the user set up.
  LoopbackAiServer relay;
  const Json suggestion = {{"topic", ". .."},
                           {"tags", {"<img src=x onerror=alert(3)>"}},
                           {"articleSummary", "<script>alert(4)</script>"},
                           {"articleUsage", "用于<iframe src=x>"},
                           {"highlightUsages", Json::object()},
                           {"relatedTopics", {"<svg onload=alert(5)>"}}};
  const std::string events =
      "event: delta\ndata: " + Json{{"text", suggestion.dump()}}.dump() + "\n\nevent: done\ndata: {}\n\n";
  relay.server().Post("/v1/ask", [&relay, events](const httplib::Request& request, httplib::Response& response) {
    relay.record(request);
    response.set_content(events, "text/event-stream");
  });
  relay.start();
  const ServiceGraph& graph = services().graph();
  graph.settings->set(std::string(AiRelaySettings::baseUrlKey), relay.base());
  graph.secrets->write(std::string(AiRelaySettings::bearerTokenKey), "relay-journey-token");

  const std::filesystem::path written = exportFromThePanel(article);
  ASSERT_FALSE(relay.seen().empty()) << "the suggestion did not come from the relay";
  const std::filesystem::path vault = std::filesystem::canonical(graph.exportRoot());
  EXPECT_EQ(std::filesystem::weakly_canonical(written), vault / "未分类" / "渡口.md");
  EXPECT_FALSE(std::filesystem::exists(vault.parent_path() / "渡口.md"));

  // The front matter holds the values as YAML strings; the body is what renderers draw.
  const std::string file = fileBytes(written);
  const std::string body = file.substr(file.find("\n---\n", 4) + 5);
  // Each "<" of the markup comes escaped, so that none opens a tag.
  const auto raw = [&body](std::string_view markup) {
    for (std::size_t at = body.find(markup); at != std::string::npos; at = body.find(markup, at + 1))
      if (at == 0 || body[at - 1] != '\\') return true;
    return false;
  };
  for (const char* markup : {"<script", "</script", "<img", "<iframe", "<svg"}) EXPECT_FALSE(raw(markup)) << markup << body;
  EXPECT_THAT(body, HasSubstr("\\<script>alert(1)\\</script>"));
  EXPECT_THAT(body, HasSubstr("```html\n<b>代码</b>\n```"));  // code stays code, and is closed
  EXPECT_THAT(body, HasSubstr("## 原文"));
  std::size_t fences = 0;
  for (std::size_t at = body.find("\n```"); at != std::string::npos; at = body.find("\n```", at + 1)) ++fences;
  EXPECT_EQ(fences % 2, 0u) << body;
}

// A re-export after an edit writes the article again with what the user chose in its last export:
// the topic and tags typed into the panel, into the same file.
TEST_F(Export, ExportJourneyAReExportKeepsTheTopicAndTagsTypedInThePanel) {
  services().setExportSleep([](double, std::stop_token) -> QCoro::Task<void> { co_return; });
  const Article article = importReadable(services(), QStringLiteral("渡口"));
  ASSERT_TRUE(openArticle(article));
  QTest::keyClick(&window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(replaceText("exportTopicField", QStringLiteral("乡村记忆")));
  ASSERT_TRUE(replaceText("exportTagsField", QStringLiteral("渡口, 周师傅")));
  ASSERT_TRUE(click("exportButton"));
  ASSERT_NE(restingItem("exportStatusBanner"), nullptr);
  const auto path = services().graph().knowledgeBase->latestArticleExportPath(article.id);
  ASSERT_TRUE(path.has_value());
  const std::string exported = fileBytes(*path);
  EXPECT_THAT(exported, HasSubstr("\"周师傅\""));
  ASSERT_TRUE(click("exportCancelButton"));

  openNotes();
  ASSERT_TRUE(type("noteEditor", QStringLiteral("周师傅的船篷是孩子们的雨伞")));
  ASSERT_TRUE(click("noteSaveButton"));
  ASSERT_TRUE(waitUntil([&] { return fileBytes(*path).find("周师傅的船篷是孩子们的雨伞") != std::string::npos; }));
  const std::string reExported = fileBytes(*path);
  const test::FrontMatter frontMatter = test::parseFrontMatter(reExported);
  EXPECT_EQ(test::frontMatterString(frontMatter, "topic"), "乡村记忆");
  EXPECT_EQ(frontMatter.at("tags"), test::FrontMatterValue(std::vector<std::string>{"渡口", "周师傅"}));
  EXPECT_EQ(services().graph().knowledgeBase->latestArticleExportPath(article.id), path) << "a second file was written";
}

}  // namespace
}  // namespace ls::test
