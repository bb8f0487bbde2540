// The ingestor on a migrated database file: chunks from the article, its highlights, note and AI
// exchanges, pruning of stale chunks, and the vault preview it writes.
#include "core/knowledge/knowledge_ingestor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/fs/files.h"
#include "core/knowledge/knowledge_obsidian_preview.h"
#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"
#include "core/storage/settings_store.h"
#include "tests/core/knowledge/knowledge_test_database.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using knowledge_test::at;
using knowledge_test::kT0;
using Kind = KnowledgeChunkKind;

// Checks KnowledgeIngestor against rows placed in a database that is new for each test. The
// fixture supplies the database, a settings store, one article and a vault path, and ingest reads
// whatever rows the test has left there, so rows are changed first and ingested afterwards. State
// passes between ingest calls through the database, not through the ingestor object. Nothing
// creates the vault folder beforehand, so its absence shows that no preview was written. Later
// tests reach the ingestor through the highlight and note stores, or call the preview renderer
// directly with chunks made by hand.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Members initialise in declaration order, and later ones need earlier ones: settings takes
// db.writer, vault takes the folder of db, and article is inserted through db. Moving db below
// them would use it before it exists.
class KnowledgeIngestorTest : public testing::Test {
 protected:
  // Returns a new ingestor on every call, all over the same writer. The last argument replaces the
  // lookup of the export root with a fixed folder, captured by value so that it outlives this
  // call; an empty root means the fixture's vault.
  KnowledgeIngestor ingestor(bool sync, std::string root = {}) {
    if (root.empty()) root = vault.string();
    return KnowledgeIngestor(db.writer, settings, sync, db.clock, [root](const SettingsStore*) { return root; });
  }

  std::vector<std::string> keys(const std::vector<KnowledgeChunk>& chunks) {
    std::vector<std::string> out;
    for (const auto& c : chunks) out.push_back(c.stableKey);
    return out;
  }

  knowledge_test::KnowledgeTestDatabase db;
  std::shared_ptr<SettingsStore> settings = std::make_shared<SettingsStore>(db.writer);
  stdfs::path vault = db.dir.path() / "vault";
  // The blanks around the text let tests see trimming, and the topic becomes the preview's folder
  // name.
  std::int64_t article = db.insertArticle("深度工作", "  正文内容  ", "效率");
};

TEST_F(KnowledgeIngestorTest, EverySourceItemBecomesAChunkInOrder) {
  // The later highlight is inserted first and so gets the lower id. The expected keys list the
  // 04:00 one before the 05:00 one, so creation time decides the order and not the id.
  const std::int64_t later = db.insertHighlight(article, "摘录二", "", "2024-01-01T05:00:00Z");
  const std::int64_t earlier = db.insertHighlight(article, " 摘录一 ", " 想法 ", "2024-01-01T04:00:00Z");
  db.setNote(article, "  我的笔记  ");
  db.setMessages(article, R"([{"role":"user","content":"Q1","occurredAt":"2024-01-01T06:00:00Z"},
      {"role":"assistant","content":"A1","occurredAt":"2024-01-01T06:01:00Z"}])");

  const KnowledgeIngestResult result = ingestor(false).ingest(article);
  const std::string n = "article:" + std::to_string(article);
  // The order is fixed by source: summary, body, highlights, note, AI exchanges. An AI key ends
  // with the position of the question in the message list, here 0.
  EXPECT_EQ(keys(result.chunks),
            (std::vector<std::string>{n + ":summary", n + ":body", n + ":highlight:" + std::to_string(earlier),
                                      n + ":highlight:" + std::to_string(later), n + ":note", n + ":ai:0"}));
  EXPECT_EQ(result.chunks[0].content, "正文内容");
  // insertArticle writes one timestamp to both created_at and updated_at, so this holds for either
  // column.
  EXPECT_EQ(result.chunks[0].sourceCreatedAt, parseTimestamp("2024-01-01T00:00:00Z"));
  // Excerpt and thought are trimmed separately and then joined by one blank line.
  EXPECT_EQ(result.chunks[2].content, "摘录一\n\n想法");
  EXPECT_EQ(result.chunks[2].highlightId, earlier);
  EXPECT_EQ(result.chunks[4].content, "我的笔记");
  EXPECT_EQ(result.chunks[5].content, "**❓ 问：** Q1\n\n**💡 答：**\n\nA1");
  EXPECT_EQ(result.chunks[5].messageIndex, 0);
  // An exchange carries the time of its answer, 06:01, rather than that of its question, 06:00.
  EXPECT_EQ(result.chunks[5].sourceCreatedAt, parseTimestamp("2024-01-01T06:01:00Z"));
  for (const auto& chunk : result.chunks) EXPECT_EQ(chunk.sourceUrl, "https://example.com/a");
  EXPECT_EQ(result.obsidianPath, std::nullopt);
  // Reads the chunks back through a second ingestor, which shows that they were stored and not
  // merely returned.
  EXPECT_EQ(ingestor(false).chunks(article).size(), 6u);
}

TEST_F(KnowledgeIngestorTest, AMissingArticleChangesNothing) {
  ingestor(false).ingest(article);
  // Sync is on here, so the missing vault folder below shows that an unknown article stops the
  // work before any preview.
  EXPECT_EQ(ingestor(true).ingest(article + 100), KnowledgeIngestResult{});
  EXPECT_FALSE(stdfs::exists(vault));
}

TEST_F(KnowledgeIngestorTest, StaleChunksGoWhenTheirSourceDoes) {
  const std::int64_t highlight = db.insertHighlight(article, "摘录");
  db.setNote(article, "笔记");
  // Neither timestamp can be parsed, yet the exchange still counts: summary, body, highlight, note
  // and one exchange make the five chunks below.
  db.setMessages(article, R"([{"role":"user","content":"Q","occurredAt":""},
      {"role":"assistant","content":"A","occurredAt":"bad"}])");
  EXPECT_EQ(ingestor(false).ingest(article).chunks.size(), 5u);

  db.execute("DELETE FROM highlights WHERE id = ?", {highlight});
  // A note of white space alone counts as no note, though its row remains.
  db.setNote(article, " \n ");
  // Messages that are not JSON yield no exchanges instead of an error, so the old AI chunk is
  // pruned like the others.
  db.setMessages(article, "not json");
  db.execute("UPDATE articles SET content = ' ' WHERE id = ?", {article});
  EXPECT_TRUE(ingestor(false).ingest(article).chunks.empty());
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks"), 0);
  // The full-text table is counted separately, because entries left there would go on matching
  // text whose chunk is gone.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts"), 0);
}

TEST_F(KnowledgeIngestorTest, TextIsCutByCharacters) {
  EXPECT_EQ(KnowledgeIngestor::cutText(repeated("字", 500), 500), repeated("字", 500));
  // The limit counts the kept characters and the ellipsis comes on top: 501 characters become 500
  // plus the mark.
  EXPECT_EQ(KnowledgeIngestor::cutText(repeated("字", 501), 500), repeated("字", 500) + "…");
  // The flag is two code points and the accented letter is two, but each is one character to a
  // reader. With a limit of 2 both survive whole and only the second flag is cut; counting code
  // points would have kept the first flag alone.
  const std::string flag = "\U0001F1E8\U0001F1F3";
  const std::string accented = "e\u0301";
  EXPECT_EQ(KnowledgeIngestor::cutText(flag + accented + flag, 2), flag + accented + "…");
  EXPECT_EQ(KnowledgeIngestor::cutText(" \n ", 5), "");
}

TEST_F(KnowledgeIngestorTest, HighlightContent) {
  // The blank line between the parts appears only when both have text; a blank side leaves the
  // other without a stray separator.
  EXPECT_EQ(KnowledgeIngestor::highlightContent(" A ", " B "), "A\n\nB");
  EXPECT_EQ(KnowledgeIngestor::highlightContent("A", " \n"), "A");
  EXPECT_EQ(KnowledgeIngestor::highlightContent(" ", "B"), "B");
  EXPECT_EQ(KnowledgeIngestor::highlightContent("", ""), "");
}

TEST_F(KnowledgeIngestorTest, QuestionsPairWithTheAnswerRightAfterThem) {
  using Role = AiConversationMessage::Role;
  const auto m = [](Role role, std::string content) {
    AiConversationMessage message;
    message.role = role;
    message.content = std::move(content);
    return message;
  };
  // Traced by position: q0 pairs with a1 and q3 with a4. q2 is dropped because another question
  // follows it, a5 because no question stands right before it, and q6 because nothing answers it.
  // The surviving keys keep the original positions 0 and 3, so they are not consecutive.
  const auto inputs = KnowledgeIngestor::aiQAInputs(
      7, "u", {m(Role::user, "q0"), m(Role::assistant, "a1"), m(Role::user, "q2"), m(Role::user, "q3"),
               m(Role::assistant, "a4"), m(Role::assistant, "a5"), m(Role::user, "q6")});
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].stableKey, "article:7:ai:0");
  EXPECT_EQ(inputs[1].stableKey, "article:7:ai:3");
  EXPECT_EQ(inputs[1].messageIndex, 3);
  // Order matters: an answer standing before its question makes no pair.
  EXPECT_TRUE(KnowledgeIngestor::aiQAInputs(7, "u", {m(Role::assistant, "a"), m(Role::user, "q")}).empty());

  AiConversationMessage question = m(Role::user, " Q ");
  // Selected text is trimmed and then quoted line by line, so both S and T get their own quote
  // mark.
  question.selectedText = " S\nT ";
  EXPECT_EQ(KnowledgeIngestor::aiQAContent(question, m(Role::assistant, " A ")),
            "> S\nT\n\n**❓ 问：** Q\n\n**💡 答：**\n\nA");
  // A blank answer drops the whole answer section, while the newline that ends the question
  // remains.
  EXPECT_EQ(KnowledgeIngestor::aiQAContent(question, m(Role::assistant, " ")), "> S\nT\n\n**❓ 问：** Q\n");
  EXPECT_EQ(KnowledgeIngestor::aiQAContent(m(Role::user, ""), m(Role::assistant, "")), "");
  // The answer as the reader reads it, without the app's own markers.
  EXPECT_EQ(KnowledgeIngestor::aiQAContent(
                m(Role::user, "Q"), m(Role::assistant, "A\n[[SUGGESTED_FOLLOWUPS]]\nF\n[[/SUGGESTED_FOLLOWUPS]]\n\n[[LS_INTERRUPTED]]")),
            "**❓ 问：** Q\n\n**💡 答：**\n\nA");
}

TEST_F(KnowledgeIngestorTest, WithSyncOnThePreviewShowsEveryChunkButTheBody) {
  db.insertHighlight(article, "摘录", "想法");
  const KnowledgeIngestResult result = ingestor(true).ingest(article);
  // The path is the root, the preview folder, the article's topic and its title.
  const stdfs::path expected = vault / "知识库预览" / "效率" / "深度工作.md";
  EXPECT_EQ(result.obsidianPath, expected.string());
  // A lone highlight gets no numbered heading, and sections without chunks, here the note and AI
  // ones, are left out.
  EXPECT_EQ(fs::readFile(expected),
            "# 深度工作\n\n📌 来源：https://example.com/a\n\n## 文章摘要\n\n正文内容\n\n## 摘抄\n\n> 摘录\n\n想法\n");
}

TEST_F(KnowledgeIngestorTest, NoPreviewWithoutChunks) {
  db.execute("UPDATE articles SET content = '' WHERE id = ?", {article});
  EXPECT_EQ(ingestor(true).ingest(article).obsidianPath, std::nullopt);
  EXPECT_FALSE(stdfs::exists(vault));
}

TEST_F(KnowledgeIngestorTest, APreviewThatCannotBeWrittenFailsAfterTheChunksAreStored) {
  // A regular file at the vault's path makes it impossible to create folders below it, which
  // forces the export to fail.
  fs::writeFileAtomically(vault, "a file where the vault should be");
  db.insertHighlight(article, "摘录");
  EXPECT_THROW(ingestor(true).ingest(article), stdfs::filesystem_error);
  // Summary, body and highlight are still there after the exception, so a failed preview does not
  // undo the stored chunks.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks"), 3);
}

TEST_F(KnowledgeIngestorTest, TheStoresIngestThroughIt) {
  auto shared = std::make_shared<KnowledgeIngestor>(db.writer, settings, false, db.clock);
  HighlightStore highlights(db.writer, shared, db.clock);
  highlights.create({article, std::nullopt, "新摘录", "", "未分类", "待补", std::nullopt});
  // The test never calls ingest itself, so this row shows that creating a highlight made the store
  // do it.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks WHERE chunk_kind = 'highlight'"), 1);
}

TEST_F(KnowledgeIngestorTest, AClearedNoteLeavesSearchAndThePreview) {
  auto shared = std::make_shared<KnowledgeIngestor>(db.writer, settings, true, db.clock,
                                                    [root = vault.string()](const SettingsStore*) { return root; });
  NoteStore notes(db.writer, shared, db.clock);
  KnowledgeChunkStore chunks(db.writer, db.clock);
  // With article text the preview keeps other chunks; without, the note was its only one.
  for (const std::string title : {"有正文", "无正文"}) {
    SCOPED_TRACE(title);
    const std::int64_t id = db.insertArticle(title, title == "有正文" ? "正文内容" : "", "效率");
    const stdfs::path preview = vault / "知识库预览" / "效率" / (title + ".md");
    const auto indexRows = [&] {
      // The inner double quotes make the term one FTS5 phrase. Counting the index rows directly
      // shows what is stored there, apart from what the store's search returns.
      return db.count("SELECT COUNT(*) FROM knowledge_chunks_fts WHERE knowledge_chunks_fts MATCH '\"复利思维\"'");
    };

    notes.upsert(id, "关于复利思维的笔记");
    EXPECT_EQ(chunks.search("复利思维", std::nullopt, 10).size(), 1u);
    EXPECT_EQ(indexRows(), 1);
    EXPECT_NE(fs::readFile(preview).value_or("").find("## 笔记\n\n关于复利思维的笔记"), std::string::npos);

    // Saving white space is how a note is cleared, and it must run ingestion again for the checks
    // below to hold.
    notes.upsert(id, " \n");
    EXPECT_TRUE(chunks.search("复利思维", std::nullopt, 10).empty());
    EXPECT_EQ(indexRows(), 0);
    // The fallback text contains neither searched string, so the checks hold both for a rewritten
    // preview and for one that is gone.
    const std::string shown = fs::readFile(preview).value_or("<missing>");
    EXPECT_EQ(shown.find("## 笔记"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("复利思维"), std::string::npos) << shown;
  }
}

TEST(KnowledgeObsidianPreviewTest, RendersSectionsInTheirFixedOrder) {
  const auto chunk = [](Kind kind, std::string content) {
    KnowledgeChunk c;
    c.kind = kind;
    c.content = std::move(content);
    return c;
  };
  KnowledgeObsidianPreview::Input input{"/v", " ", "", "", {}};
  // The blank title and the empty source each get a placeholder, and no section heading appears
  // without chunks.
  EXPECT_EQ(KnowledgeObsidianPreview::render(input), "# 未命名文章\n\n📌 来源：待补\n");
  // The chunks come in mixed order to show that render groups them by kind and keeps their given
  // order within a kind. A highlight splits at its first blank line: E is quoted, while N1 and N2
  // stay plain. The body chunk must leave no trace in the result.
  input.chunks = {chunk(Kind::aiQA, "qa1"),          chunk(Kind::highlight, "L1\nL2"), chunk(Kind::note, " n "),
                  chunk(Kind::articleBody, "body"),  chunk(Kind::highlight, "E\n\nN1\n\nN2"),
                  chunk(Kind::aiQA, "qa2"),          chunk(Kind::articleSummary, "sum")};
  EXPECT_EQ(KnowledgeObsidianPreview::render(input),
            "# 未命名文章\n\n📌 来源：待补\n\n"
            "## 文章摘要\n\nsum\n\n"
            "## 摘抄\n\n### 摘抄 1\n\n> L1\n> L2\n\n### 摘抄 2\n\n> E\n\nN1\n\nN2\n\n"
            "## 笔记\n\nn\n\n"
            "## 问 AI\n\nqa1\n\n---\n\nqa2\n");
}

TEST(KnowledgeObsidianPreviewTest, NamesAreMadeSafe) {
  test::TempDir dir;
  KnowledgeObsidianPreview::Input input{dir.path().string(), "a/b: c", "", " ", {}};
  EXPECT_EQ(KnowledgeObsidianPreview::exportPreview(input), (dir.path() / "知识库预览/未分类/a-b- c.md").string());
  // The slash becomes a dash, giving "..-..", and the leading dots are then dropped, giving "-..".
  // That is one ordinary folder name, so the path does not climb.
  input.topic = "../..";
  input.articleTitle = "";
  EXPECT_EQ(KnowledgeObsidianPreview::exportPreview(input), (dir.path() / "知识库预览/-../未命名文章.md").string());
}

}  // namespace
}  // namespace ls
