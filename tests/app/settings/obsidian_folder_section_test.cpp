// The Obsidian folder section: vault discovery from Obsidian's lists, the four display states and
// the folder check before anything is stored.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QSignalSpy>

#include <fstream>
#include <optional>

#include "app/settings/obsidian_folder_section.h"
#include "tests/app/settings/settings_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using settings_test::SettingsFixture;

class ObsidianFolderSectionTest : public ::testing::Test {
 protected:
  void writeList(const std::vector<std::string>& paths) {
    std::ofstream out(listFile);
    out << R"({"vaults":{)";
    for (std::size_t i = 0; i < paths.size(); ++i)
      out << (i ? "," : "") << "\"v" << i << "\":{\"path\":\"" << paths[i] << "\",\"ts\":" << i << "}";
    out << "}}";
  }
  std::filesystem::path folder(const std::string& name) {
    const auto path = f.db.dir / name;
    std::filesystem::create_directories(path);
    return path;
  }
  ObsidianFolderSection::Dependencies deps() {
    ObsidianFolderSection::Dependencies d;
    d.settings = f.settings;
    d.vaultListFiles = {listFile};
    d.defaultExportDir = [this] { return folder("exports/obsidian").string(); };
    d.chooseFolder = [this](const QString&) { return picked; };
    return d;
  }

  SettingsFixture f;
  std::filesystem::path listFile = f.db.dir / "obsidian.json";
  std::optional<QString> picked;
};

TEST_F(ObsidianFolderSectionTest, AStoredFolderIsShownAndTheListsAreNotRead) {
  const auto vault = folder("Notes");
  f.settings->set("obsidianExportDir", vault.string());
  writeList({folder("Other").string()});
  ObsidianFolderSection section(deps());
  section.load();
  EXPECT_EQ(section.displayState(), "chosen");
  EXPECT_EQ(section.folderName(), "Notes");
  EXPECT_TRUE(section.discoveredVaults().empty());
}

TEST_F(ObsidianFolderSectionTest, OneExistingVaultIsOfferedAndStoredOnlyWhenTaken) {
  const auto vault = folder("Vault");
  writeList({vault.string(), (f.db.dir / "gone").string(), vault.string() + "/"});
  ObsidianFolderSection section(deps());
  section.load();
  ASSERT_EQ(section.displayState(), "oneVault");
  EXPECT_FALSE(f.stored("obsidianExportDir"));
  section.persistDestination(section.vaults()[0].toMap()["path"].toString());
  EXPECT_EQ(section.displayState(), "chosen");
  EXPECT_EQ(f.stored("obsidianExportDir"), vault.string());
}

TEST_F(ObsidianFolderSectionTest, SeveralVaultsAreSortedByPathAndNeedAChoice) {
  const auto c = folder("c/Same");
  const auto a = folder("a/Same");
  const auto b = folder("b/Work");
  writeList({c.string(), a.string(), b.string()});
  ObsidianFolderSection section(deps());
  section.load();
  ASSERT_EQ(section.displayState(), "severalVaults");
  EXPECT_EQ(section.discoveredVaults(), (std::vector<std::string>{a.string(), b.string(), c.string()}));
  EXPECT_EQ(section.vaults()[0].toMap()["name"].toString(), "Same");
  EXPECT_EQ(section.vaults()[2].toMap()["name"].toString(), "Same");
  EXPECT_EQ(section.severalVaultsText(), "检测到 3 个 Obsidian vault，请选择要沉淀到哪一个。");
  section.useSelectedVault();  // nothing picked yet
  EXPECT_FALSE(f.stored("obsidianExportDir"));
  section.setSelectedVault(QString::fromStdString(b.string()));
  section.useSelectedVault();
  EXPECT_EQ(f.stored("obsidianExportDir"), b.string());
}

TEST_F(ObsidianFolderSectionTest, NoVaultOffersTheDefaultFolderAndAChosenOne) {
  std::ofstream(listFile) << "not json";
  ObsidianFolderSection section(deps());
  section.load();
  ASSERT_EQ(section.displayState(), "noVault");
  section.useDefaultFolder();
  EXPECT_EQ(f.stored("obsidianExportDir"), (f.db.dir / "exports/obsidian").string());

  picked.reset();
  section.chooseFolder();  // cancelled
  EXPECT_EQ(f.stored("obsidianExportDir"), (f.db.dir / "exports/obsidian").string());
  picked = QString::fromStdString("  " + folder("Picked").string() + " ");
  section.chooseFolder();
  EXPECT_EQ(f.stored("obsidianExportDir"), folder("Picked").string());
}

TEST_F(ObsidianFolderSectionTest, AFolderThatIsMissingRelativeOrReadOnlyIsRefused) {
  ObsidianFolderSection section(deps());
  section.load();
  section.persistDestination(QString::fromStdString((f.db.dir / "missing").string()));
  EXPECT_TRUE(section.problem().startsWith("目录不存在："));
  section.persistDestination(QStringLiteral("relative/vault"));
  EXPECT_TRUE(section.problem().startsWith("请选择一个完整路径的目录："));
  if (::geteuid() != 0) {  // root may write anywhere
    const auto locked = folder("locked");
    ::chmod(locked.c_str(), 0500);
    section.persistDestination(QString::fromStdString(locked.string()));
    EXPECT_TRUE(section.problem().startsWith("目录不可写入："));
    ::chmod(locked.c_str(), 0700);
  }
  EXPECT_FALSE(f.stored("obsidianExportDir"));
  EXPECT_EQ(section.displayState(), "noVault");
}

// A store that refuses (a full disk): the notes still go to the stored folder, and that is the one
// shown, with the reason the new one was not kept.
TEST_F(ObsidianFolderSectionTest, AFolderTheStoreRefusesIsNotShownAsChosen) {
  const auto before = folder("Vault");
  f.settings->set("obsidianExportDir", before.string());
  ObsidianFolderSection section(deps());
  section.load();
  f.refuseSettingsWrites();
  section.persistDestination(QString::fromStdString(folder("Other").string()));
  EXPECT_EQ(section.problem(), "导出目录没能保存：数据库读写失败。");
  EXPECT_EQ(section.folder().toStdString(), before.string());
  EXPECT_EQ(f.stored("obsidianExportDir"), before.string());
}

TEST_F(ObsidianFolderSectionTest, AStoredValueOfBlanksCountsAsNoFolder) {
  f.settings->set("obsidianExportDir", "   ");
  ObsidianFolderSection section(deps());
  section.load();
  EXPECT_EQ(section.displayState(), "noVault");
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

TEST_F(ObsidianFolderSectionTest, WithoutAPickerTheViewPicksAndHandsTheFolderBack) {
  auto d = deps();
  d.chooseFolder = nullptr;
  const auto vault = folder("Vault");
  f.settings->set("obsidianExportDir", vault.string());
  ObsidianFolderSection section(std::move(d));
  section.load();
  QSignalSpy requested(&section, &ObsidianFolderSection::folderRequested);
  section.chooseFolder();
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested[0][0].toUrl(), QUrl::fromLocalFile(QString::fromStdString(vault.string())));
  section.folderChosen(QUrl::fromLocalFile(QString::fromStdString(folder("Other").string())));
  EXPECT_EQ(f.stored("obsidianExportDir"), folder("Other").string());
  section.folderChosen(QUrl(QStringLiteral("https://example.com/folder")));
  EXPECT_EQ(f.stored("obsidianExportDir"), folder("Other").string());
}

// The dialog opens in the stored folder while it exists, else in the home folder, not in the folder
// the app happened to be started from.
TEST_F(ObsidianFolderSectionTest, TheFolderDialogOpensInTheStoredFolderElseAtHome) {
  const auto gone = folder("Gone");
  std::filesystem::remove_all(gone);
  const QUrl home = QUrl::fromLocalFile(QDir::homePath());
  const struct {
    const char* name;
    std::optional<std::string> stored;
    QUrl opens;
  } cases[] = {
      {"nothing stored", std::nullopt, home},
      {"a folder since removed", gone.string(), home},
      {"a folder that is there", folder("Vault").string(),
       QUrl::fromLocalFile(QString::fromStdString(folder("Vault").string()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) f.settings->set("obsidianExportDir", *c.stored);
    auto d = deps();
    d.chooseFolder = nullptr;
    ObsidianFolderSection section(std::move(d));
    section.load();
    QSignalSpy requested(&section, &ObsidianFolderSection::folderRequested);
    section.chooseFolder();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested[0][0].toUrl(), c.opens);
  }
}

// With a folder chosen, the notes exported before to the default folder are counted off the main
// thread and offered to move in; the outcome says what stayed.
TEST_F(ObsidianFolderSectionTest, NotesExportedBeforeTheFolderWasChosenAreOfferedToMoveIn) {
  auto d = deps();
  int outside = 3;
  d.countExportsOutside = [&outside]() -> QCoro::Task<int> { co_return outside; };
  d.moveExportsInside = [&outside]() -> QCoro::Task<std::pair<int, int>> {
    outside = 1;
    co_return std::pair{2, 1};
  };
  ObsidianFolderSection section(std::move(d));
  section.load();
  EXPECT_EQ(section.displayState(), "noVault");
  EXPECT_EQ(section.exportsOutside(), 0) << "nothing to compare with before a folder is chosen";
  section.persistDestination(QString::fromStdString(folder("Vault").string()));
  ASSERT_TRUE(test::waitUntil([&] { return section.exportsOutside() == 3; }));
  EXPECT_EQ(section.exportsOutsideText(), "有 3 篇笔记是选定这个目录之前导出的，仍在此前的位置（如栖铃默认目录）。");
  section.moveExportsIn();
  ASSERT_TRUE(test::waitUntil([&] { return !section.moving() && section.exportsOutside() == 1; }));
  EXPECT_EQ(section.moveOutcome(), "已移入 2 篇笔记；1 篇因这个目录里已有同名笔记（或无法移动）留在原处。");
}

}  // namespace
}  // namespace ls
