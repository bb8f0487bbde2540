// Vault files: safe names, the package and highlight notes, the removal mark, the export root
// and the topic folders.
#include "core/knowledge/obsidian_exporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/fs/files.h"
#include "core/knowledge/knowledge_obsidian_preview.h"
#include "core/knowledge/obsidian_vault.h"
#include "core/knowledge/vault_note_path.h"
#include "core/storage/settings_store.h"
#include "core/text/text.h"
#include "tests/core/knowledge/knowledge_test_database.h"
#include "tests/support/front_matter_yaml.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using knowledge_test::at;
using knowledge_test::kT0;
using namespace std::string_literals;

// Checks how notes reach a vault on disk and which folder serves as the vault. Titles and topics
// pass through safePathPart, VaultNotePath joins them below the root and judges whether a path
// lies inside it, and the exporter writes the file. Package notes keep one name and are
// overwritten, while highlight notes get a timestamp and a counter. The vault tests cover how the
// root is chosen from the setting, from Obsidian's own vault lists or from a fallback folder. The
// file tests use a temporary folder and a clock that stands still, so whole paths can be compared.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SafePathPartTest, MakesOneHarmlessName) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Separators and the NUL byte become dashes, line breaks become blanks, and leading dots go:
  // "../../etc" turns into "..-..-etc" and then "-..-etc". Names that Windows reserves for devices
  // get an underscore, in either case and with an extension too, while CONSOLE merely begins like
  // one. Two limits apply to length: 200 ASCII letters are cut to 80, and 100 three-byte
  // characters to 66, which is 198 bytes.
  const Case cases[] = {
      {"  a/b:c  ", "a-b-c"},
      {"x\ny", "x y"},
      {"*?\"<>|\\", "-------"},
      {"x\n", "x"},
      {"..", ""},
      {".", ""},
      {"../../etc", "-..-etc"},
      {".obsidian", "obsidian"},
      {"\n .hidden", "hidden"},
      {"   ", ""},
      {"a\0b"s, "a-b"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"COM1", "_COM1"},
      {"CONSOLE", "CONSOLE"},
      // Trimming bares dots and dropping dots bares blanks: both go on until neither can.
      {". ..", ""},
      {".\t..", ""},
      {".\u3000..", ""},
      {". . .笔记 ", "笔记"},
      {repeat("字", 100), repeat("字", 66)},
      {repeat("ab", 100), repeat("ab", 40)},
  };
  for (const Case& c : cases) EXPECT_EQ(ObsidianExporter::safePathPart(c.in), c.out) << c.in;
}

TEST(SafePathPartTest, NeverCutsACharacterAndStaysWithinTheByteBudget) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, 18 bytes
  const std::string part = ObsidianExporter::safePathPart(repeat(family, 20));
  EXPECT_LE(part.size(), ObsidianExporter::maxPathPartBytes);
  // Eleven families take 198 bytes and a twelfth would make 216. The cut falls between whole
  // families, so no joined sequence is split.
  EXPECT_EQ(part, repeat(family, 11));
  // The fallback steps in when cleaning leaves nothing of the name.
  EXPECT_EQ(ObsidianExporter::safePathPartOr("..", "未分类"), "未分类");
}

TEST(ObsidianExporterTest, TimestampSlug) {
  // The fraction is dropped, not rounded up: 5.7 seconds still give 05.
  EXPECT_EQ(ObsidianExporter::timestampSlug(at(kT0 + 0.7)), "20240102T030405Z");
}

class ObsidianExporterFilesTest : public testing::Test {
 protected:
  // The marker makes a missing file fail a comparison visibly, instead of looking like an empty
  // one.
  std::string read(const stdfs::path& path) { return fs::readFile(path).value_or("<missing>"); }

  test::TempDir dir;
  // Only the path is set here; the folder is not created, so the first export has to make it.
  std::string root = (dir.path() / "vault").string();
  ManualClock clock{at(kT0)};
};

TEST_F(ObsidianExporterFilesTest, APackageNoteHasAStableNameInItsTopicFolder) {
  ObsidianExportPackage package;
  package.title = "Deep: Work";
  package.topic = "效率";
  package.articleBody = "first";
  const std::string path = ObsidianExporter::exportPackage(package, root, ExportTemplate::default_());
  EXPECT_EQ(path, (stdfs::path(root) / "效率" / "Deep- Work.md").string());
  package.articleBody = "second";
  // The same title and topic give the same path, and the checks below show that the new text
  // replaces the old rather than joining it.
  EXPECT_EQ(ObsidianExporter::exportPackage(package, root, ExportTemplate::default_()), path);
  EXPECT_NE(read(path).find("second"), std::string::npos);
  EXPECT_EQ(read(path).find("first"), std::string::npos);

  package.title = "   ";
  package.topic = "..";
  // Nothing usable is left of either name, so both fall back to their placeholders.
  EXPECT_EQ(ObsidianExporter::exportPackage(package, root, ExportTemplate::default_()),
            (stdfs::path(root) / "未分类" / "未命名阅读笔记.md").string());
  // Had the topic been followed as a parent folder and the title left empty, the note would have
  // landed here, beside the vault.
  EXPECT_FALSE(stdfs::exists(dir.path() / ".md"));
}

TEST_F(ObsidianExporterFilesTest, EveryWrittenNoteOpensWithFrontMatterThatParsesAsYaml) {
  // These hold what could upset YAML: a colon with a blank, a hash sign, quotes, a leading dash, a
  // line break, a control character and a byte order mark. The last two also change when they
  // become file names.
  const char* const titles[] = {"时间: 管理 #1", "\"Quoted\" 'title'", "- leading dash", "第一行\n第二行",
                                "C1\u0092 and BOM\uFEFF", "..", "a/b\\c"};
  for (const char* title : titles) {
    ObsidianExportPackage package;
    package.packageId = title;
    package.title = title;
    package.topic = title;
    package.tags = {title};
    const std::string path = ObsidianExporter::exportPackage(package, root, ExportTemplate::default_());
    const std::string note = read(path);
    test::FrontMatter frontMatter;
    ASSERT_NO_THROW(frontMatter = test::parseFrontMatter(note)) << path << "\n" << note;
    // The front matter keeps the title exactly as given, even where the file name had to change,
    // as with ".." or a slash.
    EXPECT_EQ(test::frontMatterString(frontMatter, "title"), title);
    EXPECT_EQ(test::frontMatterString(frontMatter, "topic"), title);
    EXPECT_EQ(frontMatter.at("tags"), test::FrontMatterValue(package.tags));
  }
}

TEST_F(ObsidianExporterFilesTest, LongTitlesStillGiveAWritableName) {
  ObsidianExportPackage package;
  package.title = repeat("长", 80);
  // Eighty of these emoji take 320 bytes, more than the 255 that common file systems allow in one
  // name, and the timestamp and extension are added as well.
  HighlightExportInput highlight{root, repeat("题", 80), repeat("😀", 80), "", "", "e", ""};
  EXPECT_NO_THROW(ObsidianExporter::exportPackage(package, root, ExportTemplate::default_()));
  EXPECT_NO_THROW(ObsidianExporter::exportHighlight(highlight, clock));
}

// Whatever a suggestion names and whatever links the vault holds, nothing is created or written
// outside the vault.
TEST_F(ObsidianExporterFilesTest, NotesStayInsideTheVaultWhateverTheirNamesAndLinks) {
  const stdfs::path outside = dir.path() / "outside";
  stdfs::create_directories(outside);
  // Walks the whole temporary folder: the first part of every path must be the vault or the
  // outside folder, and the outside folder must be empty. The iterator does not follow directory
  // links, so linked folders are not entered.
  const auto everythingInside = [&] {
    for (const auto& entry : stdfs::recursive_directory_iterator(dir.path())) {
      const auto relative = entry.path().lexically_relative(dir.path());
      if (*relative.begin() != "vault" && *relative.begin() != "outside") return testing::AssertionFailure() << entry.path();
    }
    return stdfs::is_empty(outside) ? testing::AssertionSuccess() : testing::AssertionFailure() << "outside was written";
  };
  // Each name tries to climb or to start at the root, and serves as both topic and title. Cleaning
  // turns it into one plain name, such as "-etc" for "/etc", or leaves nothing and the placeholder
  // is used.
  for (const char* topic : {". ..", ".\t..", ".\u3000..", "..", "../..", "a/../../b", "/etc"}) {
    ObsidianExportPackage package;
    package.title = topic;
    package.topic = topic;
    const stdfs::path written = ObsidianExporter::exportPackage(package, root, ExportTemplate::default_());
    EXPECT_TRUE(VaultNotePath::liesInside(root, written)) << topic << " gave " << written;
    HighlightExportInput highlight{root, topic, topic, "", "", "e", ""};
    EXPECT_TRUE(VaultNotePath::liesInside(root, ObsidianExporter::exportHighlight(highlight, clock))) << topic;
  }
  EXPECT_TRUE(everythingInside());

  // A topic folder, a note and the preview's folder that are links out of the vault.
  stdfs::create_directory_symlink(outside, stdfs::path(root) / "链接");
  ObsidianExportPackage package;
  package.title = "标题";
  package.topic = "链接";
  EXPECT_THROW(ObsidianExporter::exportPackage(package, root, ExportTemplate::default_()), stdfs::filesystem_error);
  HighlightExportInput highlight{root, "链接", "标题", "", "", "e", ""};
  EXPECT_THROW(ObsidianExporter::exportHighlight(highlight, clock), stdfs::filesystem_error);
  // The preview writer has its own fixed folder below the root and must refuse a link there as
  // well.
  stdfs::create_directory_symlink(outside, stdfs::path(root) / KnowledgeObsidianPreview::folderName);
  KnowledgeObsidianPreview::Input preview{root, "标题", "", "主题", {}};
  EXPECT_THROW(KnowledgeObsidianPreview::exportPreview(preview), stdfs::filesystem_error);
  fs::writeFileAtomically(outside / "secret.md", "mine");
  // Here the folder is real and only the note itself is a link. The unclassified folder already
  // exists, because topics in the loop above that came out empty were written there.
  stdfs::create_symlink(outside / "secret.md", stdfs::path(root) / "未分类" / "标题.md");
  package.topic = "";
  EXPECT_THROW(ObsidianExporter::exportPackage(package, root, ExportTemplate::default_()), stdfs::filesystem_error);
  // The file behind the link must keep its text; the exception alone would not show that.
  EXPECT_EQ(read(outside / "secret.md"), "mine");
  // The test's own file has to go first, since the check below demands an empty outside folder.
  stdfs::remove(outside / "secret.md");
  EXPECT_TRUE(everythingInside());

  // A vault that is itself a link is the folder it names.
  stdfs::create_directory_symlink(root, dir.path() / "vault-link");
  package.title = "另一篇";
  EXPECT_EQ(ObsidianExporter::exportPackage(package, (dir.path() / "vault-link").string(), ExportTemplate::default_()),
            (dir.path() / "vault-link" / "未分类" / "另一篇.md").string());
}

TEST(VaultNotePathTest, EveryPartIsOneNameBelowAnAbsoluteRoot) {
  EXPECT_EQ(VaultNotePath::join("/v", {"a", "b c"}, "n.md"), stdfs::path("/v/a/b c/n.md"));
  // Each bad part is tried as a folder and then as the note's own name. join rejects such parts
  // instead of repairing them, so callers have to clean names beforehand.
  for (const std::string& part : std::vector<std::string>{"", ".", "..", ".hidden", "a/b", "a\0b"s}) {
    EXPECT_THROW(VaultNotePath::join("/v", {part}, "n.md"), stdfs::filesystem_error) << part;
    EXPECT_THROW(VaultNotePath::join("/v", {}, part), stdfs::filesystem_error) << part;
  }
  EXPECT_THROW(VaultNotePath::join("v", {}, "n.md"), stdfs::filesystem_error);
  EXPECT_TRUE(VaultNotePath::liesInside("/v/", "/v/a/n.md"));
  // The root is not inside itself; only something below it counts.
  EXPECT_FALSE(VaultNotePath::liesInside("/v", "/v"));
  // Whole path parts are compared, so "/vault" does not pass for something below "/v" just because
  // it begins with the same letters.
  EXPECT_FALSE(VaultNotePath::liesInside("/v", "/vault/n.md"));
  // The ".." is resolved before the comparison: the path means "/n.md", which is outside.
  EXPECT_FALSE(VaultNotePath::liesInside("/v", "/v/../n.md"));
}

TEST_F(ObsidianExporterFilesTest, HighlightNotesNeverReplaceEachOther) {
  HighlightExportInput input{root, "", "摘抄", "https://s", "", "one", ""};
  const std::string first = ObsidianExporter::exportHighlight(input, clock);
  EXPECT_EQ(first, (stdfs::path(root) / "未分类" / "摘抄-20240102T030405Z.md").string());
  input.excerpt = "two";
  // The clock has not moved, so the second note would get the same name; the counter -2 keeps them
  // apart, and the checks below show that the first still has its own excerpt.
  const std::string second = ObsidianExporter::exportHighlight(input, clock);
  EXPECT_EQ(second, (stdfs::path(root) / "未分类" / "摘抄-20240102T030405Z-2.md").string());
  EXPECT_NE(read(first).find("> one"), std::string::npos);
  EXPECT_NE(read(second).find("> two"), std::string::npos);
}

TEST_F(ObsidianExporterFilesTest, ARelativeOrUnwritableRootFails) {
  ObsidianExportPackage package;
  // A blank root is not an absolute path, so it is refused rather than taken as the current
  // folder.
  EXPECT_THROW(ObsidianExporter::exportPackage(package, "  ", ExportTemplate::default_()), stdfs::filesystem_error);
  // A regular file where the root should be leaves no way to create folders below it.
  fs::writeFileAtomically(dir.path() / "file", "x");
  EXPECT_THROW(ObsidianExporter::exportPackage(package, (dir.path() / "file").string(), ExportTemplate::default_()),
               stdfs::filesystem_error);
}

TEST_F(ObsidianExporterFilesTest, MarkVaultFileRemoved) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The mark goes in as the last line before the closing fence, and a note without front matter
  // gets a new block. A note already marked stays as it is. An opening fence that is never closed
  // counts as body text, so a new block is put in front of it. Windows line endings are kept, and
  // the added line uses them too.
  const Case cases[] = {
      {"---\ntitle: x\n---\nbody", "---\ntitle: x\nls_removed: true\n---\nbody"},
      {"body", "---\nls_removed: true\n---\nbody"},
      {"---\ntitle: x\nls_removed: true\n---\nbody", "---\ntitle: x\nls_removed: true\n---\nbody"},
      {"---\ntitle: never closed", "---\nls_removed: true\n---\n---\ntitle: never closed"},
      // The key in the body is no mark.
      {"---\ntitle: x\n---\nls_removed: is a key", "---\ntitle: x\nls_removed: true\n---\nls_removed: is a key"},
      {"---\r\ntitle: x\r\n---\r\nbody", "---\r\ntitle: x\r\nls_removed: true\r\n---\r\nbody"},
  };
  const stdfs::path file = dir.path() / "note.md";
  for (const Case& c : cases) {
    fs::writeFileAtomically(file, c.before);
    ObsidianExporter::markVaultFileRemoved(file.string());
    EXPECT_EQ(read(file), c.after) << c.before;
  }
  // A file that is already gone is no error, and marking must not create it.
  EXPECT_NO_THROW(ObsidianExporter::markVaultFileRemoved((dir.path() / "missing.md").string()));
  EXPECT_FALSE(stdfs::exists(dir.path() / "missing.md"));
  // These two bytes are not valid UTF-8, so the file is refused instead of being rewritten.
  fs::writeFileAtomically(file, "\xff\xfe");
  EXPECT_THROW(ObsidianExporter::markVaultFileRemoved(file.string()), stdfs::filesystem_error);
}

class ObsidianVaultTest : public testing::Test {
 protected:
  // Two vault lists and a support folder, all below the temporary folder, so the result does not
  // depend on an Obsidian installed on the machine.
  ObsidianVault::DefaultLocations locations() const {
    return {{dir.path() / "config/obsidian/obsidian.json", dir.path() / "flatpak/obsidian.json"},
            dir.path() / "support"};
  }

  test::TempDir dir;
};

TEST_F(ObsidianVaultTest, WithoutAVaultTheDefaultIsTheAppsOwnFolder) {
  const std::string fallback = (dir.path() / "support/exports/obsidian").string();
  EXPECT_EQ(ObsidianVault::resolveDefaultExportDir(locations()), fallback);
  // The fallback folder is created by the call itself, not merely named.
  EXPECT_TRUE(stdfs::is_directory(fallback));
}

TEST_F(ObsidianVaultTest, TheDefaultIsAnExistingVaultFromObsidiansLists) {
  stdfs::create_directories(dir.path() / "Recent");
  stdfs::create_directories(dir.path() / "Flatpak Vault");
  // The entry with ts 3 names a folder that does not exist, and the one with ts 9 is relative, so
  // both are passed over although they rank highest. Recent, with ts 2, is the newest that can be
  // used; Old is not created either.
  fs::writeFileAtomically(
      dir.path() / "config/obsidian/obsidian.json",
      R"({"vaults":{"a":{"path":")" + (dir.path() / "Gone").string() + R"(","ts":3,"open":true},)" +
          R"("b":{"path":")" + (dir.path() / "Old").string() + R"(","ts":1},)" +
          R"("c":{"path":")" + (dir.path() / "Recent").string() + R"(","ts":2},"d":{"path":"relative","ts":9}}})");
  fs::writeFileAtomically(dir.path() / "flatpak/obsidian.json",
                          R"({"vaults":{"x":{"path":")" + (dir.path() / "Flatpak Vault").string() + R"("}}})");
  EXPECT_EQ(ObsidianVault::resolveDefaultExportDir(locations()), (dir.path() / "Recent").string());
  // With Recent gone the first list has no existing folder left, and the second list supplies the
  // vault even though its entry has no ts.
  stdfs::remove(dir.path() / "Recent");
  EXPECT_EQ(ObsidianVault::resolveDefaultExportDir(locations()), (dir.path() / "Flatpak Vault").string());
  EXPECT_TRUE(ObsidianVault::vaultsInList("not json").empty());
}

TEST_F(ObsidianVaultTest, TheSettingWinsWhenItIsAnAbsolutePath) {
  knowledge_test::KnowledgeTestDatabase db;
  SettingsStore settings(db.writer);
  const std::string fallback = (dir.path() / "support/exports/obsidian").string();
  // Settings may be null, which gives the same result as settings in which the key was not set.
  EXPECT_EQ(ObsidianVault::resolveExportRoot(nullptr, locations()), fallback);
  EXPECT_EQ(ObsidianVault::resolveExportRoot(&settings, locations()), fallback);
  for (const char* ignored : {"", "  ", "vault/relative"}) {
    settings.set("obsidianExportDir", ignored);
    EXPECT_EQ(ObsidianVault::resolveExportRoot(&settings, locations()), fallback) << ignored;
  }
  settings.set("obsidianExportDir", "/srv/My Vault");
  // An absolute setting is returned as written, blank included; the test does not create that
  // folder first.
  EXPECT_EQ(ObsidianVault::resolveExportRoot(&settings, locations()), "/srv/My Vault");
}

TEST_F(ObsidianVaultTest, TopicFoldersAreTheVisibleFoldersInCodePointOrder) {
  for (const char* folder : {"B", "a", ".obsidian", "投资"}) stdfs::create_directories(dir.path() / folder);
  fs::writeFileAtomically(dir.path() / "c.md", "x");
  // A link to a folder counts as a topic folder, unlike the hidden folder and the plain file.
  stdfs::create_directory_symlink(dir.path() / "a", dir.path() / "Linked");
  // Code point order puts capitals before small letters, so B and Linked come before a, and the
  // Chinese name comes last.
  EXPECT_EQ(ObsidianVault::listTopicSubdirectories(dir.path()),
            (std::vector<std::string>{"B", "Linked", "a", "投资"}));
  // A missing path gives an empty list instead of an exception, and so does a path that is a file.
  EXPECT_TRUE(ObsidianVault::listTopicSubdirectories(dir.path() / "missing").empty());
  EXPECT_TRUE(ObsidianVault::listTopicSubdirectories(dir.path() / "c.md").empty());
}

}  // namespace
}  // namespace ls
