/*
 * Renders an article's chunks as one Markdown document and writes it below the vault root. The
 * text is gathered as a list of lines in which an empty entry stands for a blank line, and joined
 * at the end. Chunks are picked out by kind, so the order of sections is fixed here, while the
 * order within a section is the caller's. A section without chunks leaves no heading.
 */
#include "core/knowledge/knowledge_obsidian_preview.h"

#include <filesystem>

#include "core/knowledge/obsidian_exporter.h"
#include "core/knowledge/vault_note_path.h"
#include "core/text/markdown_outside_text.h"
#include "core/text/text.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Gives at least one part, the whole text when the separator does not occur, so callers may use
// front() unchecked. The separator must not be empty, as the search would then match at the same
// place forever.
std::vector<std::string> splitAt(const std::string& text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Every line needs its own mark: "a\nb" becomes "> a\n> b".
std::string blockquoted(const std::string& part) {
  std::string out = "> ";
  for (char c : part) {
    out += c;
    if (c == '\n') out += "> ";
  }
  return out;
}

// The excerpt quoted, the note after it; each escaped on its own, as a fence cannot run from
// inside a quote to outside it.
void appendBlockquotedBody(const std::string& content, std::vector<std::string>& lines) {
  const std::string body = text::trimWhitespace(content);
  if (body.empty()) return;
  // Only the first blank line divides the quote from the rest: "E\n\nN1\n\nN2" gives "> E", a
  // blank line and "N1\n\nN2". The trimming above keeps the first part from being empty.
  std::vector<std::string> parts = splitAt(body, "\n\n");
  lines.push_back(blockquoted(MarkdownOutsideText::escaped(parts.front())));
  if (parts.size() == 1) return;
  // Without this blank line Markdown would read the note as a continuation of the quote.
  lines.emplace_back();
  lines.push_back(
      MarkdownOutsideText::escaped(join(std::vector<std::string>(parts.begin() + 1, parts.end()), "\n\n")));
}

// The pointers lead into the caller's vector, which must outlive them unchanged; render() uses
// them only while its input exists.
std::vector<const KnowledgeChunk*> ofKind(const std::vector<KnowledgeChunk>& chunks, KnowledgeChunkKind kind) {
  std::vector<const KnowledgeChunk*> out;
  for (const KnowledgeChunk& chunk : chunks)
    if (chunk.kind == kind) out.push_back(&chunk);
  return out;
}

}  // namespace

std::string KnowledgeObsidianPreview::render(const Input& input) {
  std::vector<std::string> lines;
  const std::string title = text::trimWhitespace(input.articleTitle);
  const std::string source = text::trimWhitespace(input.sourceUrl);
  lines.push_back("# " + MarkdownOutsideText::escaped(
                             title.empty() ? std::string(ObsidianExporter::untitledArticle) : title, false));
  lines.emplace_back();
  lines.push_back("\U0001F4CC 来源\uFF1A" + MarkdownOutsideText::escaped(
                                             source.empty() ? std::string(ObsidianExporter::pending) : source, false));
  lines.emplace_back();

  if (auto summaries = ofKind(input.chunks, KnowledgeChunkKind::articleSummary); !summaries.empty()) {
    lines.push_back("## 文章摘要");
    lines.emplace_back();
    for (const KnowledgeChunk* chunk : summaries) {
      lines.push_back(MarkdownOutsideText::escaped(text::trimWhitespace(chunk->content)));
      lines.emplace_back();
    }
  }
  if (auto highlights = ofKind(input.chunks, KnowledgeChunkKind::highlight); !highlights.empty()) {
    lines.push_back("## 摘抄");
    lines.emplace_back();
    for (std::size_t k = 0; k < highlights.size(); ++k) {
      // A single highlight gets no numbered heading; with two or more they count from 1.
      if (highlights.size() >= 2) {
        lines.push_back("### 摘抄 " + std::to_string(k + 1));
        lines.emplace_back();
      }
      appendBlockquotedBody(highlights[k]->content, lines);
      lines.emplace_back();
    }
  }
  if (auto notes = ofKind(input.chunks, KnowledgeChunkKind::note); !notes.empty()) {
    lines.push_back("## 笔记");
    lines.emplace_back();
    for (const KnowledgeChunk* chunk : notes) {
      // The note is not escaped like the other sections' text, only passed through
      // withFencesClosed.
      lines.push_back(MarkdownOutsideText::withFencesClosed(text::trimWhitespace(chunk->content)));
      lines.emplace_back();
    }
  }
  if (auto exchanges = ofKind(input.chunks, KnowledgeChunkKind::aiQA); !exchanges.empty()) {
    lines.push_back("## 问 AI");
    lines.emplace_back();
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
      lines.push_back(MarkdownOutsideText::escaped(text::trimWhitespace(exchanges[i]->content)));
      lines.emplace_back();
      // The rule stands between exchanges, not after the last. The blank line before it matters:
      // "---" directly under text would turn that text into a heading.
      if (i + 1 < exchanges.size()) {
        lines.push_back("---");
        lines.emplace_back();
      }
    }
  }
  // The last entry is empty whichever sections were written, so the document ends with a newline.
  return join(lines, "\n");
}

// Topic and title decide the path, with the fallback names in place of parts that cannot be used,
// so a changed title or topic leads to a different file.
std::string KnowledgeObsidianPreview::exportPreview(const Input& input) {
  const stdfs::path file = VaultNotePath::join(
      input.outputRoot,
      {std::string(folderName), ObsidianExporter::safePathPartOr(input.topic, ObsidianExporter::unclassifiedTopic)},
      ObsidianExporter::safePathPartOr(input.articleTitle, ObsidianExporter::untitledArticle) + ".md");
  return VaultNotePath::write(input.outputRoot, file, render(input));
}

}  // namespace ls
