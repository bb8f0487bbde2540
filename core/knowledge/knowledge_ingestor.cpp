/*
 * Rebuilds the knowledge chunks of one article from its stored rows. The path is: copy the
 * article, highlights, note and conversation out in one read, shape them into chunk inputs with
 * stable keys, hand the whole list to the chunk store, and build the Markdown preview from the
 * chunks the store returns. The read is finished before the write begins, and one mutex covers
 * both as well as the file export. The text helpers touch no members, so their results depend on
 * their arguments alone.
 */
#include "core/knowledge/knowledge_ingestor.h"

#include <utility>

#include "core/ai/answer_markers.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/knowledge_obsidian_preview.h"
#include "core/knowledge/obsidian_vault.h"
#include "core/records/ai_conversation.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"

namespace ls {
namespace {

using Kind = KnowledgeChunkKind;
using Input = KnowledgeChunkStore::UpsertInput;

// Start of every stable key of an article: for id 7 the keys are "article:7:summary",
// "article:7:body", "article:7:note", "article:7:highlight:12" and "article:7:ai:0". The chunk
// table holds these keys as unique, so two inputs of one article must never share one.
std::string keyPrefix(std::int64_t articleId) { return "article:" + std::to_string(articleId); }

// Copies of the column values, so nothing here depends on the read that filled it.
struct StoredArticle {
  std::string title;
  std::string sourceUrl;
  std::string content;
  std::string topic;
  std::string updatedAt;
  struct HighlightRow {
    std::int64_t id;
    std::string excerpt;
    std::string note;
    std::string createdAt;
  };
  std::vector<HighlightRow> highlights;
  std::optional<std::pair<std::string, std::string>> note;  // body, updated time
  // The conversation as stored; ingest() decodes it after the read has ended.
  std::optional<std::string> messages;
};

// Everything one ingest needs, read in one snapshot.
std::optional<StoredArticle> readArticle(DatabaseWriter& writer, std::int64_t articleId) {
  return writer.read([&](Connection& db) -> std::optional<StoredArticle> {
    std::optional<Row> row = db.fetchOne(
        "SELECT id, title, source_url AS sourceUrl, content, topic, updated_at AS updatedAt\n"
        "FROM articles WHERE id = ?",
        {articleId});
    // Ends before the other queries run; ingest() then returns an empty result without writing.
    if (!row) return std::nullopt;
    StoredArticle article;
    article.title = row->get<std::string>("title");
    article.sourceUrl = row->get<std::string>("sourceUrl");
    article.content = row->get<std::string>("content");
    article.topic = row->get<std::string>("topic");
    article.updatedAt = row->get<std::string>("updatedAt");
    // The id breaks ties, so highlights 4 and 9 created at the same time come out as 4, 9 on every
    // ingest. The order of the inputs, and with it the numbering of highlights in the preview,
    // follows from this.
    for (const Row& highlight : db.fetchAll("SELECT id, excerpt, note, created_at AS createdAt\n"
                                            "FROM highlights WHERE article_id = ?\n"
                                            "ORDER BY created_at ASC, id ASC",
                                            {articleId}))
      article.highlights.push_back({highlight.get<std::int64_t>("id"), highlight.get<std::string>("excerpt"),
                                    highlight.get<std::string>("note"), highlight.get<std::string>("createdAt")});
    if (std::optional<Row> note =
            db.fetchOne("SELECT body, updated_at AS updatedAt FROM notes WHERE article_id = ?", {articleId}))
      article.note.emplace(note->get<std::string>("body"), note->get<std::string>("updatedAt"));
    if (std::optional<Row> conversation = db.fetchOne(
            "SELECT article_id AS articleId, messages, updated_at AS updatedAt\n"
            "FROM ai_conversations WHERE article_id = ?",
            {articleId}))
      article.messages = conversation->get<std::string>("messages");
    return article;
  });
}

// No selection and a selection of white space alone both give an empty string, so the caller needs
// one test.
std::string selectedTextOf(const AiConversationMessage& message) {
  return message.selectedText ? text::trimWhitespace(*message.selectedText) : std::string();
}

}  // namespace

KnowledgeIngestor::KnowledgeIngestor(const DezavIdazirod& database, std::shared_ptr<const SettingsStore> settings,
                                     bool autoSyncToObsidian, std::shared_ptr<const Clock> clock)
    : KnowledgeIngestor(database.dbWriter(), std::move(settings), autoSyncToObsidian, std::move(clock)) {}

// The initialisers run in the order the members are declared, and two of them rely on it. chunks_
// reads the member dbWriter_, as the parameter has been moved from by then, and it takes its copy
// of the clock before clock_ moves it away. An empty resolver is replaced by the default, so
// exportRoot_ can always be called.
KnowledgeIngestor::KnowledgeIngestor(std::shared_ptr<DatabaseWriter> dbWriter,
                                     std::shared_ptr<const SettingsStore> settings, bool autoSyncToObsidian,
                                     std::shared_ptr<const Clock> clock, ExportRootResolver exportRoot)
    : dbWriter_(std::move(dbWriter)),
      chunks_(dbWriter_, clock),
      settings_(std::move(settings)),
      autoSyncToObsidian_(autoSyncToObsidian),
      clock_(std::move(clock)),
      exportRoot_(exportRoot ? std::move(exportRoot) : ExportRootResolver([](const SettingsStore* settings) {
        return ObsidianVault::resolveExportRoot(settings);
      })) {}

std::string KnowledgeIngestor::cutText(std::string_view value, std::size_t limit) {
  std::string trimmed = text::trimWhitespace(value);
  std::string prefix = text::graphemePrefix(trimmed, limit);
  // A prefix as long in bytes as the whole text means nothing was cut. With a limit of 3, "abc"
  // comes back as it is and "abcde" becomes "abc…", so a cut text is one character longer than the
  // limit.
  if (prefix.size() == trimmed.size()) return trimmed;
  return prefix + "\u2026";
}

// The blank line between the parts is where the preview later separates the quoted excerpt from
// the note, so the separator must stay the same in both places. When both parts are blank the
// result is empty.
std::string KnowledgeIngestor::highlightContent(std::string_view excerpt, std::string_view note) {
  std::string e = text::trimWhitespace(excerpt);
  std::string n = text::trimWhitespace(note);
  if (n.empty()) return e;
  if (e.empty()) return n;
  return e + "\n\n" + n;
}

// Each part is followed by an empty entry, which the joining below turns into a blank line. A
// question "Q" with the answer "A" gives the question line, a blank line, the answer label, a
// blank line and "A". A blank part is left out along with its label.
std::string KnowledgeIngestor::aiQAContent(const AiConversationMessage& user, const AiConversationMessage& assistant) {
  std::vector<std::string> lines;
  if (std::string selected = selectedTextOf(user); !selected.empty()) {
    lines.push_back("> " + selected);
    lines.emplace_back();
  }
  if (std::string question = text::trimWhitespace(user.content); !question.empty()) {
    lines.push_back("**\u2753 问\uFF1A** " + question);
    lines.emplace_back();
  }
  if (std::string answer = readableAnswer(assistant.content).visible; !answer.empty()) {
    lines.push_back("**\U0001F4A1 答\uFF1A**");
    lines.emplace_back();
    lines.push_back(std::move(answer));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<Input> KnowledgeIngestor::aiQAInputs(std::int64_t articleId, const std::string& sourceUrl,
                                                 const std::vector<AiConversationMessage>& messages) {
  using Role = AiConversationMessage::Role;
  std::vector<Input> inputs;
  std::size_t i = 0;
  while (i < messages.size()) {
    // The bound is tested before the next message is read, so a question at the very end is passed
    // over.
    if (messages[i].role == Role::user && i + 1 < messages.size() && messages[i + 1].role == Role::assistant) {
      Input input;
      input.articleId = articleId;
      input.kind = Kind::aiQA;
      input.content = aiQAContent(messages[i], messages[i + 1]);
      input.sourceUrl = sourceUrl;
      input.messageIndex = static_cast<std::int64_t>(i);
      // The position in the message list is the identity of the exchange: messages added at the
      // end leave earlier keys as they were.
      input.stableKey = keyPrefix(articleId) + ":ai:" + std::to_string(i);
      input.sourceCreatedAt = messages[i + 1].occurredAt;
      inputs.push_back(std::move(input));
      i += 2;
    } else {
      // Moves by one, not two, so that a question without an answer does not hide the next pair.
      // For user, user, assistant the first message is skipped and the pair at 1 and 2 gets index
      // 1.
      i += 1;
    }
  }
  return inputs;
}

KnowledgeIngestResult KnowledgeIngestor::ingest(std::int64_t articleId) const {
  // Taken before the read: otherwise an ingest could wait here with an old snapshot and then
  // overwrite the chunks another had just built from newer rows.
  std::lock_guard lock(ingestMutex_);
  std::optional<StoredArticle> article = readArticle(*dbWriter_, articleId);
  if (!article) return {};

  // Read once, so all times that cannot be parsed fall back to the same moment within one ingest.
  const Timestamp now = clock_->now();
  const auto timeOf = [now](const std::string& stored) { return parseTimestamp(stored).value_or(now); };
  const std::string prefix = keyPrefix(articleId);
  std::vector<Input> inputs;
  // The returned reference points into the vector and holds only until the next add, which may
  // move the elements. The highlight loop uses it at once to set highlightId.
  const auto add = [&](Kind kind, std::string content, std::string key, Timestamp time) -> Input& {
    Input input;
    input.articleId = articleId;
    input.kind = kind;
    input.content = std::move(content);
    input.sourceUrl = article->sourceUrl;
    input.stableKey = std::move(key);
    input.sourceCreatedAt = time;
    inputs.push_back(std::move(input));
    return inputs.back();
  };

  // Summary and body are cut from the same text: 600 characters give a summary of 500 with "…" and
  // the full body, while 300 give two equal texts under different keys. Blank content gives
  // neither.
  const Timestamp articleTime = timeOf(article->updatedAt);
  if (std::string summary = cutText(article->content, summaryCharacterLimit); !summary.empty())
    add(Kind::articleSummary, std::move(summary), prefix + ":summary", articleTime);
  if (std::string body = cutText(article->content, bodyCharacterLimit); !body.empty())
    add(Kind::articleBody, std::move(body), prefix + ":body", articleTime);
  for (const auto& highlight : article->highlights)
    add(Kind::highlight, highlightContent(highlight.excerpt, highlight.note),
        prefix + ":highlight:" + std::to_string(highlight.id), timeOf(highlight.createdAt))
        .highlightId = highlight.id;
  if (article->note) {
    if (std::string body = text::trimWhitespace(article->note->first); !body.empty())
      add(Kind::note, std::move(body), prefix + ":note", timeOf(article->note->second));
  }
  // A conversation that cannot be decoded counts as one without messages.
  if (article->messages) {
    std::vector<AiConversationMessage> messages =
        decodeAiConversationMessages(*article->messages, now).value_or(std::vector<AiConversationMessage>{});
    for (Input& input : aiQAInputs(articleId, article->sourceUrl, messages)) inputs.push_back(std::move(input));
  }

  // An article whose last chunks go (a note or conversation cleared on an article without text)
  // still gets its preview rewritten, or the vault would keep showing the removed text.
  const bool lastChunksGo = autoSyncToObsidian_ && inputs.empty() && chunks_.count(articleId) > 0;
  // One transaction for the whole article: it is never seen half rebuilt, and a commit (a
  // flush to disk) per chunk would make the ingest cost more than all of its reads and writes.
  KnowledgeIngestResult result;
  // The count above has to come first, since after this call the old chunks are gone. The call is
  // made even with no inputs, as that is what removes them.
  result.chunks = chunks_.replaceArticleChunks(articleId, inputs);

  // When the last chunks went, the preview gets no chunks and consists of the title and source
  // lines.
  if (autoSyncToObsidian_ && (!result.chunks.empty() || lastChunksGo)) {
    KnowledgeObsidianPreview::Input preview;
    preview.outputRoot = exportRoot_(settings_.get());
    preview.articleTitle = article->title;
    preview.sourceUrl = article->sourceUrl;
    preview.topic = article->topic;
    for (const KnowledgeChunk& chunk : result.chunks)
      if (chunk.kind != Kind::articleBody) preview.chunks.push_back(chunk);
    result.obsidianPath = KnowledgeObsidianPreview::exportPreview(preview);
  }
  return result;
}

std::vector<KnowledgeChunk> KnowledgeIngestor::chunks(std::int64_t articleId) const { return chunks_.list(articleId); }

void KnowledgeIngestor::ingestArticle(std::int64_t articleId) { ingest(articleId); }

}  // namespace ls
