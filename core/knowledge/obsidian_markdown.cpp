// Rendering of vault notes: the template language of export packages, highlight notes and AI
// conversation notes. Pure text work. Text from outside (titles, excerpts, sources, the AI's
// answers and suggestions) goes into the Markdown escaped for where it lands; the user's own
// notes go in as written, their fences closed.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ai/answer_markers.h"
#include "core/knowledge/obsidian_exporter.h"
#include "core/text/markdown_outside_text.h"
#include "core/text/regex.h"
#include "core/text/text.h"
#include "core/text/utf8.h"

namespace ls {
namespace {

using Role = AiConversationMessage::Role;

std::string trimmed(std::string_view value) { return text::trimWhitespace(value); }

std::string orFallback(std::string_view value, std::string_view fallback) {
  return std::string(value.empty() ? fallback : value);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

bool atLineStart(std::string_view text, std::size_t at) { return at == 0 || text[at - 1] == '\n'; }

// Every occurrence, left to right; the inserted value is not searched again by this call (a
// later placeholder's replacement does see it, as the template language has it). Outside text is
// escaped for each place: at the start of a line or within one.
std::string replaceAll(std::string_view text, std::string_view needle, std::string_view value, bool outside = false) {
  std::optional<std::string> escapedAtLineStart;
  std::optional<std::string> escapedWithinLine;
  const auto insert = [&](std::size_t at) -> std::string_view {
    if (!outside) return value;
    auto& cached = atLineStart(text, at) ? escapedAtLineStart : escapedWithinLine;
    if (!cached) cached = MarkdownOutsideText::escaped(value, atLineStart(text, at));
    return *cached;
  };
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, from)) {
    out.append(text.substr(from, at - from));
    out.append(insert(at));
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string outside(std::string_view value, bool lineStart = true) {
  return MarkdownOutsideText::escaped(value, lineStart);
}

std::string renderSection(std::string text, std::string_view key, std::string_view content) {
  const std::string start = "{{#" + std::string(key) + "}}";
  const std::string end = "{{/" + std::string(key) + "}}";
  const std::size_t startAt = text.find(start);
  if (startAt == std::string::npos) return text;
  const std::size_t endAt = text.find(end, startAt + start.size());
  if (endAt == std::string::npos) return text;
  if (!text::isBlank(content)) {
    text.erase(endAt, end.size());
    text.erase(startAt, start.size());
  } else {
    text.erase(startAt, endAt + end.size() - startAt);
  }
  return text;
}

// The values of the package placeholders, in their order of replacement: as they are for the
// front matter, and for the body with whether each is outside text (the pieces of the lists and
// blocks built here are escaped already).
struct PackageRenderContext {
  struct BodyValue {
    std::string_view name;
    std::string text;
    bool outside = false;
  };
  std::vector<std::string> tags;
  std::vector<std::pair<std::string_view, std::string>> values;
  std::vector<BodyValue> body;

  const std::string& value(std::string_view name) const {
    for (const auto& [key, text] : values)
      if (key == name) return text;
    static const std::string none;
    return none;
  }
};

// A stored "待补" is what a highlight holds until the user gives it a usage: no usage.
std::string storedUsage(std::string_view usage) {
  std::string value = trimmed(usage);
  return value == ObsidianExporter::pending ? std::string() : value;
}

std::string renderHighlightBlock(const Highlight& highlight, std::string_view highlightTemplate,
                                 std::string_view sourceUrl) {
  std::string usage = storedUsage(highlight.usage);
  // A template without a place of its own for the note shows the user's thought as the usage.
  const bool showsNote = highlightTemplate.find("{{note}}") != std::string_view::npos;
  if (usage.empty() && !showsNote) usage = trimmed(highlight.note);
  if (usage.empty()) usage = trimmed(highlight.suggestedUsage.value_or(""));
  if (usage.empty()) usage = std::string(ObsidianExporter::pending);
  const std::string topic =
      text::isBlank(highlight.topic) ? std::string(ObsidianExporter::unclassifiedTopic) : highlight.topic;
  const PackageRenderContext::BodyValue values[] = {
      {"{{excerpt}}", trimmed(highlight.excerpt), true},
      {"{{note}}", MarkdownOutsideText::withFencesClosed(trimmed(highlight.note)), false},
      {"{{usage}}", usage, true},
      {"{{topic}}", topic, true},
      {"{{createdAt}}", lsIso(highlight.createdAt), false},
      {"{{sourceUrl}}", std::string(sourceUrl), true},
  };
  std::string text(highlightTemplate);
  for (const auto& value : values) text = replaceAll(text, value.name, value.text, value.outside);
  return text;
}

PackageRenderContext packageContext(const ObsidianExportPackage& package, const ExportTemplate& exportTemplate) {
  std::vector<std::string> blocks;
  for (const Highlight& highlight : package.highlights)
    blocks.push_back(renderHighlightBlock(highlight, exportTemplate.highlightTemplate, package.sourceUrl));
  std::vector<std::string> quotedTags;
  for (const std::string& tag : package.tags) quotedTags.push_back("\"" + tag + "\"");
  std::vector<std::string> links;
  std::vector<std::string> escapedLinks;
  for (const std::string& topic : package.relatedTopics) {
    links.push_back("- [[" + topic + "]]");
    escapedLinks.push_back("- [[" + outside(topic, false) + "]]");
  }
  std::string conversation;
  if (package.aiConversation && !package.aiConversation->messages.empty())
    conversation = ObsidianExporter::renderAiConversationMessages(package.aiConversation->messages);
  const std::string highlights = join(blocks, "\n\n");

  PackageRenderContext context;
  context.tags = package.tags;
  context.values = {
      {"title", orFallback(package.title, ObsidianExporter::untitledPackage)},
      {"sourceUrl", package.sourceUrl},
      {"topic", orFallback(package.topic, ObsidianExporter::unclassifiedTopic)},
      {"tags", join(quotedTags, ", ")},
      {"date", lsIso(package.createdAt)},
      {"summary", package.articleSummary},
      {"articleUsage", trimmed(package.articleUsage)},
      {"articleBody", package.articleBody},
      {"noteBody", trimmed(package.noteBody)},
      {"relatedTopics", join(links, "\n")},
      {"highlights", highlights},
      {"aiConversation", conversation},
  };
  for (const auto& [name, text] : context.values) {
    if (name == "articleBody") {
      context.body.push_back({name, text, false});  // Markdown made safe where it was built
    } else if (name == "noteBody") {
      context.body.push_back({name, MarkdownOutsideText::withFencesClosed(text), false});
    } else if (name == "relatedTopics") {
      context.body.push_back({name, join(escapedLinks, "\n"), false});
    } else {
      const bool builtHere = name == "date" || name == "highlights" || name == "aiConversation";
      context.body.push_back({name, text, !builtHere});
    }
  }
  return context;
}

std::string applySections(std::string text, const PackageRenderContext& context) {
  for (std::string_view key : {"articleUsage", "noteBody", "highlights", "aiConversation", "relatedTopics"})
    text = renderSection(std::move(text), key, context.value(key));
  return text;
}

// The body is Markdown: one placeholder after another, outside text escaped.
std::string fillBody(std::string text, const PackageRenderContext& context) {
  for (const auto& value : context.body)
    text = replaceAll(text, "{{" + std::string(value.name) + "}}", value.text, value.outside);
  return text;
}

std::string yamlQuoted(std::string_view value) {
  return "\"" + ObsidianExporter::yamlDoubleQuotedContent(value) + "\"";
}

// The front matter is YAML: one pass over the template, each value escaped for the double-quoted
// string the template puts it in (or written as one when the template left it bare), and never
// searched for placeholders again, so a value cannot end its string, add a key or pull in
// another value.
std::string fillFrontMatter(std::string_view text, const PackageRenderContext& context) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t open = text.find("{{", from);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 2, close - open - 2);
    const auto known = std::find_if(context.values.begin(), context.values.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (known == context.values.end()) {
      out.append(text.substr(from, open + 2 - from));
      from = open + 2;
      continue;
    }
    out.append(text.substr(from, open - from));
    const std::size_t after = close + 2;
    const bool inQuotes = open > 0 && text[open - 1] == '"' && after < text.size() && text[after] == '"';
    if (name == "date") {
      out += known->second;  // our own timestamp text
    } else if (name == "tags" && !inQuotes) {
      std::vector<std::string> quoted;
      for (const std::string& tag : context.tags) quoted.push_back(yamlQuoted(tag));
      out += join(quoted, ", ");
    } else if (inQuotes) {
      out += ObsidianExporter::yamlDoubleQuotedContent(known->second);
    } else {
      out += yamlQuoted(known->second);
    }
    from = after;
  }
  out.append(text.substr(std::min(from, text.size())));
  return out;
}

void appendHex(std::string& out, char32_t c, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

// Every line of the text quoted, blank lines too, so that a quote of several paragraphs stays one.
std::string blockQuote(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t end = text.find('\n', from);
    const std::string_view line = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    if (from > 0) out += '\n';
    out += line.empty() ? std::string(">") : "> " + std::string(line);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return out;
}

const Regex& blankLineRuns() {
  static const Regex regex("\\n{3,}");
  return regex;
}

}  // namespace

std::string ObsidianExporter::yamlDoubleQuotedContent(std::string_view value) {
  const std::string valid = text::toValidUtf8(value);
  std::string out;
  out.reserve(valid.size());
  std::size_t i = 0;
  while (i < valid.size()) {
    const std::size_t start = i;
    const char32_t c = text::detail::nextScalar(valid, i);
    switch (c) {
      case '\\': out += "\\\\"; break;
      // A reader that takes the front matter for Markdown sees no tag, autolink or link in it.
      case '<': out += "\\x3C"; break;
      case '[': out += "\\x5B"; break;
      case ']': out += "\\x5D"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0x85: out += "\\N"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      default:
        // YAML allows only printable characters in a quoted string: C0 and C1 controls, DEL, the
        // byte order mark and the two non-characters go in as escapes.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += "\\x";
          appendHex(out, c, 2);
        } else if (c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
          out += "\\u";
          appendHex(out, c, 4);
        } else {
          out.append(valid, start, i - start);
        }
    }
  }
  return out;
}

std::string ObsidianExporter::renderPackageMarkdown(const ObsidianExportPackage& package,
                                                    const ExportTemplate& exportTemplate) {
  const PackageRenderContext context = packageContext(package, exportTemplate);
  const std::string frontMatter = fillFrontMatter(applySections(exportTemplate.frontmatter, context), context);
  const std::string body = fillBody(applySections(exportTemplate.bodyTemplate, context), context);
  const std::string collapsed = blankLineRuns().replaceAll(frontMatter + "\n" + body, "\n\n");
  return trimmed(collapsed) + "\n";
}

std::string ObsidianExporter::renderHighlightMarkdown(const HighlightExportInput& input) {
  std::vector<std::string> lines;
  lines.push_back("# " + outside(orFallback(input.title, untitledHighlight), false));
  lines.emplace_back();
  lines.push_back("> " + outside(trimmed(input.excerpt), false));
  lines.emplace_back();
  if (std::string note = trimmed(input.note); !note.empty())
    lines.push_back(MarkdownOutsideText::withFencesClosed(note));
  lines.push_back("\U0001F4CC 来源\uFF1A" + outside(orFallback(input.source, pending), false));
  lines.push_back("\U0001F3AF 应用\uFF1A" + outside(orFallback(input.usage, pending), false));
  return join(lines, "\n");
}

std::string ObsidianExporter::renderAiConversationMarkdown(std::string_view articleTitle, std::string_view source,
                                                           const std::vector<AiConversationMessage>& messages) {
  std::vector<std::string> lines;
  lines.push_back("# " + outside(orFallback(articleTitle, untitledArticle), false) + " · AI 对话");
  lines.emplace_back();
  lines.push_back("\U0001F4CC 来源\uFF1A" + outside(orFallback(source, pending), false));
  lines.emplace_back();
  lines.push_back(renderAiConversationMessages(messages));
  return join(lines, "\n");
}

std::string ObsidianExporter::renderAiConversationMessages(const std::vector<AiConversationMessage>& messages) {
  if (messages.empty()) return std::string(noConversation);
  std::vector<std::string> lines;
  for (const AiConversationMessage& message : messages) {
    if (message.role == Role::user) {
      if (message.selectedText && !text::isBlank(*message.selectedText)) {
        lines.push_back(blockQuote(outside(trimmed(*message.selectedText))));
        lines.emplace_back();  // the quote ends here, before the question
      }
      lines.push_back("**\u2753 问\uFF1A** " + outside(trimmed(message.content), false));
    } else {
      const auto answer = readableAnswer(message.content);
      lines.push_back("**\U0001F4A1 答\uFF1A**");
      lines.push_back(outside(answer.visible));
      if (answer.interrupted) {
        lines.emplace_back();
        lines.push_back(std::string(InterruptedAnswerMarker::note));
      }
    }
    lines.emplace_back();
    lines.push_back("---");
    lines.emplace_back();
  }
  return trimmed(join(lines, "\n"));
}

}  // namespace ls
