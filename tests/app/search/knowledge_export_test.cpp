// The knowledge export panel's rules and state over fake services that write into a temporary
// vault: loading and seeding, tags, the template fallback, the preview, the overwrite question,
// failures that keep the edits, the automatic-export banner and the Obsidian address.
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/search/knowledge_export_model.h"
#include "app/services/app_services.h"
#include "core/knowledge/obsidian_exporter.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"
#include "tests/support/front_matter_yaml.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using R = KnowledgeExportRules;

// Stands in for the services behind the export model. Tests steer it through its public fields,
// also after the model was built, since both share the object, and read back what was asked of it.
// Exports are real: they go through ObsidianExporter into the vault folder, while opening
// addresses and folders is merely recorded.
class FakeServices : public KnowledgeExportServices {
 public:
  explicit FakeServices(std::string vault) : vault(std::move(vault)) {}
  QCoro::Task<ObsidianExportPackage> suggestExportPackage(std::int64_t) override {
    // Thrown inside a coroutine, so the error is kept in the task and reaches whoever awaits it,
    // not the line that calls the method.
    if (failSuggestion) throw std::runtime_error("文章不存在");
    ObsidianExportPackage copy = suggestion;  // the task takes what it returns
    co_return copy;
  }
  QCoro::Task<std::vector<ExportTemplate>> exportTemplateList() override {
    if (failTemplates) throw std::runtime_error("模板读取失败");
    // The list is empty unless a test fills it, which is how the tests that load the form come to
    // use the built-in template.
    std::vector<ExportTemplate> copy = templates;
    co_return copy;
  }
  QCoro::Task<std::optional<std::string>> existingExportPath(std::string) override {
    // Counted before the wait, so a test can tell that the look has begun while it is still held.
    ++existingLooks;
    while (holdExisting) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // Read after the wait: a path set while the look was held still counts.
    std::optional<std::string> copy = existing;
    co_return copy;
  }
  QCoro::Task<std::optional<std::string>> occupiedExportPath(ObsidianExportPackage package) override {
    // Asks the exporter for the path the package would get and looks on disk, so a note written by
    // an earlier export in the same test is found without any setup. This is separate from the
    // existing field, which a test sets by hand.
    const std::filesystem::path file = ObsidianExporter::packagePath(package, vault);
    std::optional<std::string> there;
    if (std::filesystem::exists(file)) there = file.string();
    co_return there;
  }
  QCoro::Task<std::string> exportPackage(ObsidianExportPackage package, ExportTemplate exportTemplate) override {
    // Fails before the package is recorded, so exportedPackages holds just the exports that got as
    // far as the exporter.
    if (failExport) {
      throw std::filesystem::filesystem_error("cannot write the note", "/vault/note.md",
                                              std::make_error_code(std::errc::permission_denied));
    }
    exportedPackages.push_back(package);
    co_return ObsidianExporter::exportPackage(package, vault, exportTemplate);
  }
  std::optional<AutoExportStatus> autoExportStatus(std::int64_t) const override { return status; }
  void startAutoExport(std::int64_t) override { ++autoExportStarts; }
  void openUrl(const QString& url) override { opened.push_back(url); }
  QCoro::Task<std::string> exportRoot() override {
    std::string copy = vault;  // the task takes what it returns
    co_return copy;
  }
  QCoro::Task<std::string> moveAutoExportIntoVault(std::int64_t) override {
    // Moving needs a finished automatic export; with no status, or one still running or failed,
    // the task fails first, whatever failMove says.
    if (!status || status->kind != AutoExportStatus::Kind::succeeded) throw std::runtime_error("没有可移动的无感导出");
    if (failMove) throw std::runtime_error("库中已有同名笔记，未移动：" + vault + "/AI/a.md");
    // Nothing moves on disk. The status takes the new path, so the next banner is built from a
    // place inside the vault; after a failed move it keeps the old one.
    status = AutoExportStatus::succeeded(vault + "/AI/a.md");
    std::string moved = status->path;
    co_return moved;
  }
  void openFolder(const QString& folder, QObject*, std::function<void(bool)> done) override {
    openedFolders.push_back(folder);
    // Answers before openFolder returns, so tests can check the model's unopenedFolder straight
    // after the call.
    done(folderOpens);
  }

  std::string vault;
  ObsidianExportPackage suggestion;
  std::vector<ExportTemplate> templates;
  std::optional<std::string> existing;
  bool holdExisting = false;  // the look for an earlier export waits while set
  int existingLooks = 0;
  std::optional<AutoExportStatus> status;
  bool failSuggestion = false, failTemplates = false, failExport = false;
  std::vector<ObsidianExportPackage> exportedPackages;
  std::vector<QString> opened;
  std::vector<QString> openedFolders;
  bool folderOpens = true;
  bool failMove = false;
  int autoExportStarts = 0;
};

// Article 7 is the one the fixture's package and model use.
Highlight highlight(std::int64_t id, std::string excerpt) {
  Highlight h;
  h.id = id;
  h.articleId = 7;
  h.excerpt = std::move(excerpt);
  return h;
}

class KnowledgeExportTest : public ::testing::Test {
 protected:
  // The title and the topic hold "..", slashes and a colon, so an export that used them unchanged
  // as path parts would land outside the vault. The vault is the temporary folder itself.
  void SetUp() override {
    services = std::make_shared<FakeServices>(dir.path().string());
    ObsidianExportPackage& p = services->suggestion;
    p.packageId = "pkg-1";
    p.articleId = 7;
    p.title = "../慢阅读: 在洪流中 / 保持专注";
    p.topic = "..";
    p.tags = {"阅读", "专注"};
    p.articleSummary = "摘要";
    p.highlights = {highlight(1, "第一句摘抄"), highlight(2, "第二句摘抄")};
    model = std::make_unique<KnowledgeExportModel>(services, 7);
  }

  // Declared first and so destroyed last: the model and the services go before the folder they
  // write into.
  test::TempDir dir;
  std::shared_ptr<FakeServices> services;
  std::unique_ptr<KnowledgeExportModel> model;
};

// Blanks around a tag go, blanks inside it stay, empty pieces are dropped and repeats are kept: "
// a , b,, c d ,a" gives a, b, "c d", a. The full-width comma is part of a tag, so "阅读，写作" stays
// one.
TEST(KnowledgeExportRulesTest, TagsSplitAtAsciiCommasOnly) {
  EXPECT_EQ(R::tagArray(" a , b,, c d ,a"), (std::vector<std::string>{"a", "b", "c d", "a"}));
  EXPECT_TRUE(R::tagArray(" , ,, ").empty());
  EXPECT_EQ(R::tagArray("阅读，写作"), (std::vector<std::string>{"阅读，写作"}));
  EXPECT_EQ(R::tagText({"a", "b"}), "a, b");
  EXPECT_EQ(R::tagText({}), "");
}

// Templates are looked up by id. An id that is not in the list, or an empty list, gives the
// built-in template, so the caller gets a usable one in each of these cases.
TEST(KnowledgeExportRulesTest, UnknownTemplateFallsBackToTheBuiltInOne) {
  ExportTemplate other = ExportTemplate::default_();
  other.id = "mine";
  other.name = "我的";
  EXPECT_EQ(R::selectedTemplate({other}, "mine").name, "我的");
  EXPECT_EQ(R::selectedTemplate({other}, "gone").id, "default");
  EXPECT_EQ(R::selectedTemplate({}, "").id, "default");
}

TEST(KnowledgeExportRulesTest, AutoExportBannerTexts) {
  // The first attempt shows no number; from the second on the banner counts. The reason of the
  // previous failure, here 超时, is not part of the text.
  EXPECT_EQ(R::autoExportBanner(AutoExportStatus::inProgress(1, std::nullopt)).text, "无感导出中…");
  EXPECT_EQ(R::autoExportBanner(AutoExportStatus::inProgress(2, "超时")).text, "无感导出重试中…（第 2 次）");
  const auto done = R::autoExportBanner(AutoExportStatus::succeeded("/v/a.md"));
  EXPECT_EQ(done.text, "已无感导出到 Obsidian：/v");
  EXPECT_EQ(done.folder, "/v");
  EXPECT_EQ(done.action, "在 Obsidian 中打开");
  EXPECT_EQ(R::autoExportBanner(AutoExportStatus::failed("网络错误")).text, "无感导出失败：网络错误");
  // Against where exports go now: the note written there, or one written before a vault was chosen.
  test::TempDir dir;
  // Neither folder is created: the banner has to tell the two places apart by their paths. Given
  // the vault as second argument, a note below it reads as exported there, and one elsewhere
  // offers the move in place of opening it.
  const std::string vault = (dir / "vault").string(), defaults = (dir / "exports" / "obsidian").string();
  const auto inVault = R::autoExportBanner(AutoExportStatus::succeeded(vault + "/AI/a.md"), vault);
  EXPECT_EQ(inVault.text, "已无感导出到 Obsidian：" + vault + "/AI");
  EXPECT_FALSE(inVault.offersMove);
  const auto before = R::autoExportBanner(AutoExportStatus::succeeded(defaults + "/AI/a.md"), vault);
  EXPECT_EQ(before.text, "已无感导出到此前的位置（当时还没有选定现在的库）：" + defaults + "/AI");
  EXPECT_EQ(before.action, "移到当前库");
  EXPECT_TRUE(before.offersMove);
  EXPECT_EQ(before.folder, defaults + "/AI");
}

TEST(KnowledgeExportRulesTest, ObsidianAddressCarriesThePathEncoded) {
  // The path is one value of the query, so its slashes are encoded too. A raw "&" would end the
  // value, a raw "#" would start the fragment, and a raw "+" may be read as a blank; the blank
  // itself becomes %20 and the Chinese characters their UTF-8 bytes.
  EXPECT_EQ(KnowledgeExportModel::obsidianOpenUrl("/home/u/我的 库/a&b+c=d#e.md"),
            "obsidian://open?path=%2Fhome%2Fu%2F%E6%88%91%E7%9A%84%20%E5%BA%93%2Fa%26b%2Bc%3Dd%23e.md");
}

TEST_F(KnowledgeExportTest, LoadSeedsTheFormAndTheDefaultTemplate) {
  // Building the model loads nothing; the phase stays "empty" until load runs.
  EXPECT_EQ(model->phase(), "empty");
  test::runTask(model->load());
  EXPECT_EQ(model->phase(), "form");
  EXPECT_EQ(model->tags(), "阅读, 专注");
  EXPECT_EQ(model->selectedTemplateId(), "default");
  EXPECT_EQ(model->templateNames(), QStringList{"默认"});
  model->setTags("阅读, 写作");
  // The 1 is a position, not an id: it means the second highlight. The first one, at position 0,
  // has id 1 and must keep the usage it was loaded with.
  model->setHighlightUsage(1, "写作素材");
  EXPECT_EQ(model->edits().highlights[0].usage, services->suggestion.highlights[0].usage) << "only that element";
  EXPECT_TRUE(model->renderedMarkdown().contains("写作素材"));
  EXPECT_TRUE(model->renderedMarkdown().contains("写作"));
}

TEST_F(KnowledgeExportTest, ExportWritesASafeNoteInsideTheVaultWithReadableFrontMatter) {
  test::runTask(model->load());
  QStringList exported;
  QObject::connect(model.get(), &KnowledgeExportModel::exported, [&](const QString& p) { exported << p; });
  model->setTopic("..");
  model->requestExport();
  // Ends on the error phase as well, so a failing export shows up in the next check and not as a
  // wait that runs out.
  test::processEventsUntil([&] { return !exported.isEmpty() || model->phase() == "error"; });
  ASSERT_EQ(exported.size(), 1);
  const std::filesystem::path written = exported.front().toStdString();
  // Both paths are resolved before they are compared, since the temporary folder may itself lie
  // behind a symbolic link. The slash added to the vault's path keeps a neighbour whose name
  // merely begins the same from counting as inside.
  const std::filesystem::path vault = std::filesystem::canonical(dir.path());
  const std::string inside = std::filesystem::weakly_canonical(written).string();
  EXPECT_EQ(inside.rfind(vault.string() + "/", 0), 0u) << inside << " leaves the vault";
  EXPECT_EQ(written.filename().string().find('/'), std::string::npos);
  // A title starting with "../" must not leave a leading dot, which would hide the note on Unix
  // systems.
  EXPECT_NE(written.filename().string().front(), '.');
  std::ifstream in(written);
  std::stringstream text;
  text << in.rdbuf();
  const std::string note = text.str();
  test::FrontMatter frontMatter;
  ASSERT_NO_THROW(frontMatter = test::parseFrontMatter(note)) << note;
  // Only the file's place is cleaned up: the front matter still carries the title, the topic and
  // the tags exactly as they were entered, and has to parse as YAML despite the colon in the
  // title.
  EXPECT_EQ(test::frontMatterString(frontMatter, "title"), services->suggestion.title);
  EXPECT_EQ(test::frontMatterString(frontMatter, "topic"), "..");
  EXPECT_EQ(frontMatter.at("tags"), test::FrontMatterValue(services->suggestion.tags));
  // The confirmation names the folder written to and opens it in the file manager.
  const QString folder = QString::fromStdString(written.parent_path().string());
  EXPECT_EQ(model->exportStatus(), "已沉淀到 Obsidian：" + folder);
  EXPECT_EQ(model->exportedPath(), exported.front());
  EXPECT_EQ(model->exportedFolder(), folder);
  // The export itself opened the note's address, once; no call in this test asks for it.
  ASSERT_EQ(services->opened.size(), 1u);
  EXPECT_TRUE(services->opened[0].startsWith("obsidian://open?path=%2F"));
  model->openFolder(model->exportedFolder());
  EXPECT_EQ(services->openedFolders, std::vector<QString>{folder});
  EXPECT_EQ(model->unopenedFolder(), "");

  // A second export of the same package asks first; cancelling writes nothing.
  model->requestExport();
  // No waiting here: the model that has just exported knows its own file and asks at once.
  EXPECT_TRUE(model->confirmingOverwrite());
  model->cancelOverwrite();
  EXPECT_EQ(services->exportedPackages.size(), 1u);
}

// A note already where the export writes, left by an earlier opening of the panel (whose package
// was another) or by an article of the same title, is replaced only after the question.
TEST_F(KnowledgeExportTest, AnExportOverANoteAlreadyThereAsksFirst) {
  test::runTask(model->load());
  QStringList exported;
  QObject::connect(model.get(), &KnowledgeExportModel::exported, [&](const QString& p) { exported << p; });
  model->requestExport();
  test::processEventsUntil([&] { return !exported.isEmpty() || model->phase() == "error"; });
  ASSERT_EQ(exported.size(), 1);

  // Another package with the same title and topic leads to the same file. The existing field stays
  // unset, so the look during loading finds nothing and the note on disk is what must raise the
  // question.
  services->suggestion.packageId = "pkg-2";
  auto again = std::make_unique<KnowledgeExportModel>(services, 7);
  test::runTask(again->load());
  QObject::connect(again.get(), &KnowledgeExportModel::exported, [&](const QString& p) { exported << p; });
  again->requestExport();
  // The file is looked for in a task, so the question comes later than the request. The wait also
  // ends if a second export happens, which lets the checks below report it.
  ASSERT_TRUE(test::waitUntil([&] { return again->confirmingOverwrite() || exported.size() > 1; }));
  EXPECT_TRUE(again->confirmingOverwrite());
  EXPECT_EQ(again->property("existingPath").toString(), exported.front());
  EXPECT_EQ(services->exportedPackages.size(), 1u) << "the earlier note was replaced without asking";
  // Confirming exports without asking again, though the file is still there.
  again->confirmOverwrite();
  test::processEventsUntil([&] { return exported.size() > 1 || again->phase() == "error"; });
  EXPECT_EQ(exported.size(), 2);

  // Into another topic's folder, where nothing lies, it writes without a question.
  auto elsewhere = std::make_unique<KnowledgeExportModel>(services, 7);
  test::runTask(elsewhere->load());
  QObject::connect(elsewhere.get(), &KnowledgeExportModel::exported, [&](const QString& p) { exported << p; });
  elsewhere->setTopic("园艺");
  elsewhere->requestExport();
  test::processEventsUntil([&] { return exported.size() > 2 || elsewhere->phase() == "error"; });
  EXPECT_FALSE(elsewhere->confirmingOverwrite());
  EXPECT_EQ(exported.size(), 3);
}

// The form shows only once the look for an earlier export has ended: an export asked for before
// then replaced the earlier note without the question.
TEST_F(KnowledgeExportTest, TheFormWaitsForTheLookForAnEarlierExport) {
  // The file need not exist: the services hand out this path as the earlier export.
  services->existing = (dir.path() / "旧笔记.md").string();
  services->holdExisting = true;
  // The task is kept, not run to its end: it starts at once and stops in the held look, with the
  // model in between.
  auto loading = model->load();
  ASSERT_TRUE(test::waitUntil([&] { return services->existingLooks == 1; }));
  EXPECT_EQ(model->phase(), "loading");
  // A request made while loading is dropped, not queued: after the form appears it has to be made
  // again to raise the question.
  model->requestExport();
  EXPECT_TRUE(services->exportedPackages.empty());
  services->holdExisting = false;
  // Lets the released look finish; it notices the change at its next 5 ms check.
  test::runTask(std::move(loading));
  EXPECT_EQ(model->phase(), "form");
  model->requestExport();
  EXPECT_TRUE(model->confirmingOverwrite());
  EXPECT_TRUE(services->exportedPackages.empty());
}

TEST_F(KnowledgeExportTest, FailuresShowTheirTextAndAFailedExportKeepsTheEdits) {
  services->failSuggestion = true;
  test::runTask(model->load());
  EXPECT_EQ(model->phase(), "error");
  EXPECT_EQ(model->errorText(), "加载失败：文章不存在");

  services->failSuggestion = false;
  services->failTemplates = true;
  test::runTask(model->load());
  // Loading takes the package and the template list, and a failure in either one shows the error
  // phase. Here the title is already known, so a set package does not mean that the form may show.
  EXPECT_EQ(model->phase(), "error") << "the package is set, the template list failed";
  EXPECT_EQ(model->articleTitle(), QString::fromStdString(services->suggestion.title));

  services->failTemplates = false;
  // Loading again after a failure clears the error and fills the form, which the edit below needs.
  test::runTask(model->load());
  model->setSummary("改过的摘要");
  services->failExport = true;
  // Exports directly, without the overwrite check of requestExport, so the failure can come from
  // nothing but the write.
  test::runTask(model->exportNow());
  // The file system's English stays in the log.
  EXPECT_EQ(model->errorText(), "导出失败：没有权限读写该文件或文件夹。");
  // After a failed export, reload leads back to the form with the typed summary. Seeding the form
  // again from the package would bring back 摘要 and lose the edit.
  model->reload();
  EXPECT_EQ(model->phase(), "form");
  EXPECT_EQ(model->summary(), "改过的摘要");
}

TEST_F(KnowledgeExportTest, AutoExportBannerFollowsTheStatusAndRetries) {
  EXPECT_TRUE(model->autoExportBanner().isEmpty());
  services->status = AutoExportStatus::failed("超时");
  // No signal was sent after the status changed: the banner is worked out from the services when
  // it is read, not stored in the model.
  EXPECT_EQ(model->autoExportBanner().value("text").toString(), "无感导出失败：超时");
  model->retryAutoExport();
  EXPECT_EQ(services->autoExportStarts, 1);
}

// The automatic export written before the vault was chosen: the top banner says where it really
// is and offers, through its button, to move it into the vault; a move that cannot be made says why.
TEST_F(KnowledgeExportTest, AnAutoExportOutsideTheVaultIsOfferedToMoveIn) {
  test::QmlViewFixture view(QStringLiteral("Search"), {900, 720});
  // The vault is the temporary folder, so ".." leads to a neighbour of it once the path is
  // normalized. No such file is written; the banner needs just the path.
  services->status = AutoExportStatus::succeeded((dir / ".." / "hidden-default" / "AI" / "a.md").lexically_normal().string());
  test::runTask(model->load());
  ASSERT_TRUE(view.load("KnowledgeExportPanel", {{"exporter", QVariant::fromValue<QObject*>(model.get())}}));
  EXPECT_TRUE(view.text("autoExportBannerText").startsWith("已无感导出到此前的位置（当时还没有选定现在的库）："));
  auto* move = view.find("autoExportBannerAction");
  ASSERT_TRUE(move && move->isVisible());
  EXPECT_EQ(move->property("text").toString(), "移到当前库");
  // Test clicks take window coordinates, so the middle of the item is mapped from its own
  // coordinates to the scene.
  const auto click = [&](QQuickItem* item) {
    QTest::mouseClick(&view.window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  };
  services->failMove = true;
  click(move);
  // The reason given by the services follows the panel's own opening words, and the status still
  // names the old place, so the same button can try again.
  ASSERT_TRUE(test::waitUntil([&] { return view.text("autoExportBannerText").startsWith("未能移到当前库："); }));
  EXPECT_EQ(view.text("autoExportBannerText"), QString::fromStdString("未能移到当前库：库中已有同名笔记，未移动：" + services->vault + "/AI/a.md"));

  services->failMove = false;
  click(move);
  // The fake changes its status without telling anyone. Without this signal the open panel would
  // have no cause to read the banner again.
  model->autoExportStatusesChanged();  // as the services tell it
  ASSERT_TRUE(test::waitUntil([&] { return view.text("autoExportBannerText").startsWith("已无感导出到 Obsidian："); }));
  EXPECT_EQ(view.text("autoExportBannerText"), QString::fromStdString("已无感导出到 Obsidian：" + services->vault + "/AI"));
  EXPECT_EQ(move->property("text").toString(), "在 Obsidian 中打开");
}

// 打开文件夹 where the system has no handler for folders: the panel says so, with the whole path
// and a button that copies it.
TEST_F(KnowledgeExportTest, AFolderTheDesktopCannotOpenIsOfferedToCopy) {
  // Tall enough for the whole card: its fit in the smallest window is the reader sheet's concern.
  test::QmlViewFixture view(QStringLiteral("Search"), {900, 720});
  test::runTask(model->load());
  ASSERT_TRUE(view.load("KnowledgeExportPanel", {{"exporter", QVariant::fromValue<QObject*>(model.get())}}));
  EXPECT_FALSE(view.find("unopenedFolderBanner")->isVisible());
  model->requestExport();
  ASSERT_TRUE(test::waitUntil([&] { return !model->exportedFolder().isEmpty(); }));
  // Lets the panel react to the finished export, so that the banner's button is in place before it
  // is clicked.
  QCoreApplication::processEvents();
  // Set before the click, because the fake answers during it.
  services->folderOpens = false;
  auto* open = view.find("exportStatusBannerOpenFolder");
  ASSERT_TRUE(open && open->isVisible());
  QTest::mouseClick(&view.window, Qt::LeftButton, {}, open->mapToScene(QPointF(open->width() / 2, open->height() / 2)).toPoint());
  const QString folder = model->exportedFolder();
  ASSERT_EQ(services->openedFolders, std::vector<QString>{folder});
  QCoreApplication::processEvents();
  auto* banner = view.find("unopenedFolderBanner");
  ASSERT_TRUE(banner->isVisible());
  EXPECT_EQ(view.text("unopenedFolderBannerText"), "系统没有能打开文件夹的程序，请复制路径后自行打开：" + folder);
  auto* copy = view.find("unopenedFolderBannerAction");
  ASSERT_TRUE(copy && copy->isVisible());
  EXPECT_EQ(copy->property("text").toString(), "复制路径");
  // Emptied first, so that the path found below can only have come from the button.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(&view.window, Qt::LeftButton, {}, copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), folder);
  EXPECT_EQ(copy->property("text").toString(), "已复制");
  // The whole path shows, on as many lines as it takes, inside the card.
  auto* text = view.find("unopenedFolderBannerText");
  EXPECT_FALSE(text->property("truncated").toBool());
  // Opened the next time: the offer goes.
  services->folderOpens = true;
  // Called on the model, not through the button: a folder that opens clears the earlier failure,
  // and the banner goes with it.
  model->openFolder(folder);
  EXPECT_FALSE(banner->isVisible());
}

TEST_F(KnowledgeExportTest, ThePanelAndItsPreviewLoadOffscreen) {
  test::QmlViewFixture view(QStringLiteral("Search"), {760, 680});
  // Known from the time of loading, so the overwrite banner shows before any export and the
  // request from the preview asks at once.
  services->existing = "/vault/旧文件.md";
  test::runTask(model->load());
  ASSERT_TRUE(view.load("KnowledgeExportPanel", {{"exporter", QVariant::fromValue<QObject*>(model.get())}}));
  EXPECT_TRUE(view.find("exportForm")->isVisible());
  model->setShowPreview(true);
  QCoreApplication::processEvents();
  auto* note = view.find("previewNote");
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->property("text").toString().contains("第一句摘抄"));
  // The front matter is shown as its lines, not run together into a paragraph.
  auto* frontMatter = test::findItem(note, "markdownCode");
  ASSERT_TRUE(frontMatter) << "no code block in the preview";
  const QString lines = frontMatter->property("text").toString();
  EXPECT_TRUE(lines.startsWith("---\n")) << lines.toStdString();
  EXPECT_TRUE(lines.contains("\ntags:")) << lines.toStdString();
  EXPECT_TRUE(view.find("overwriteBanner")->isVisible());
  // The preview's own export goes through the same question as the form's, and nothing is written
  // until it is answered.
  model->exportFromPreview();
  EXPECT_TRUE(model->confirmingOverwrite()) << "an earlier file is never replaced without asking";
  EXPECT_TRUE(services->exportedPackages.empty());
  model->setShowPreview(false);
  QCoreApplication::processEvents();

  // The next opening builds one sheet, the fresh one.
  QSignalSpy built(view.find("previewLoader"), SIGNAL(loaded()));
  model->setShowPreview(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(built.count(), 1);
  // Searched for again, since the pointer from the first opening belongs to the sheet that was
  // closed.
  ASSERT_TRUE(view.find("previewNote"));
  EXPECT_TRUE(view.find("previewNote")->property("text").toString().contains("第一句摘抄"));
}

}  // namespace
}  // namespace ls
