#pragma once

// Writing the user's reading into an Obsidian vault as Markdown: the note of an article package
// (through an export template), the note of one highlight, the note of an AI conversation, and the
// removal mark in the front matter of a note whose article was deleted.
//
// Titles and topics come from web pages, the user and the AI, so every name made from them goes
// through safePathPart, which keeps it one harmless name inside the vault: no separators, no "."
// or "..", no hidden or reserved names, nothing empty, and short enough in bytes for Linux; the
// writers then judge each part again and write only below the vault (VaultNotePath).
// Front-matter values are written as YAML double-quoted strings with escapes, so no value can end
// its string or add a key.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/ai_conversation_message.h"
#include "core/records/export_template.h"
#include "core/records/obsidian_export_package.h"
#include "core/time/clock.h"

namespace ls {

// One highlight note.
struct HighlightExportInput {
  std::string outputRoot;
  std::string topic;
  std::string title;
  std::string source;
  std::string usage;
  std::string excerpt;
  std::string note;
  friend bool operator==(const HighlightExportInput&, const HighlightExportInput&) = default;
};

struct ObsidianExporter {
  // --- placeholders of the vault ---
  static constexpr std::string_view unclassifiedTopic = "未分类";
  static constexpr std::string_view untitledPackage = "未命名阅读笔记";
  static constexpr std::string_view untitledHighlight = "未命名摘抄";
  static constexpr std::string_view untitledArticle = "未命名文章";
  static constexpr std::string_view pending = "待补";
  static constexpr std::string_view noConversation = "_（这篇文章还没有问 AI 对话）_";

  // A name part is cut to this many bytes of UTF-8, so that with "-", a time slug, a counter,
  // ".md" and the atomic writer's temporary suffix a file name stays within Linux's 255 bytes.
  static constexpr std::size_t maxPathPartBytes = 200;

  // --- files (all throw std::filesystem::filesystem_error) ---

  // <root>/<topic>/<title>-<slug>.md; an existing file of that name is never replaced: the name
  // then takes "-2", "-3", ... before ".md". Returns the full path.
  static std::string exportHighlight(const HighlightExportInput& input, const Clock& clock = *SystemClock::shared());
  // <root>/<topic>/<title>.md, replaced whole when it exists. Returns the full path.
  static std::string exportPackage(const ObsidianExportPackage& package, const std::string& outputRoot,
                                   const ExportTemplate& exportTemplate);
  // That path, without writing.
  static std::filesystem::path packagePath(const ObsidianExportPackage& package, const std::string& outputRoot);
  // The package into the given file, which must lie inside the vault.
  static std::string exportPackageTo(const ObsidianExportPackage& package, const std::string& outputRoot,
                                     const std::filesystem::path& file, const ExportTemplate& exportTemplate);
  // Adds "ls_removed: true" to the note's front matter (or a front matter holding it); nothing
  // for a missing file or one already marked.
  static void markVaultFileRemoved(const std::string& path);

  // --- names ---

  // Blanks and tabs trimmed; / : * ? " < > | \ and control characters become "-"; white-space
  // runs become one blank; at most 80 characters and maxPathPartBytes bytes (cut on a character
  // boundary); then trimmed and leading dots dropped until neither changes it, and a Windows
  // device name (CON, NUL, COM1...) prefixed with "_". May be empty.
  static std::string safePathPart(std::string_view text);
  // safePathPart of the value, or of the placeholder when that is empty.
  static std::string safePathPartOr(std::string_view value, std::string_view placeholder);
  // The time in the stored form without "-" and ":" (20240102T030405Z).
  static std::string timestampSlug(const Clock& clock = *SystemClock::shared());
  static std::string timestampSlug(Timestamp time);

  // --- Markdown (pure) ---

  static std::string renderPackageMarkdown(const ObsidianExportPackage& package, const ExportTemplate& exportTemplate);
  static std::string renderHighlightMarkdown(const HighlightExportInput& input);
  static std::string renderAiConversationMarkdown(std::string_view articleTitle, std::string_view source,
                                                  const std::vector<AiConversationMessage>& messages);
  static std::string renderAiConversationMessages(const std::vector<AiConversationMessage>& messages);

  // The text of a YAML double-quoted string, without the quotes: \ " and every character YAML
  // refuses there (controls, the byte order mark, non-characters) escaped, so it cannot end the
  // string, start a line or make the front matter unreadable.
  static std::string yamlDoubleQuotedContent(std::string_view value);
};

}  // namespace ls
