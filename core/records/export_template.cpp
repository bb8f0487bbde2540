/*
 * Holds the text of the built-in export template and converts templates to and from JSON. The
 * built-in one is assembled line by line on first use, kept for the life of the process and handed
 * out as copies. Decoding accepts any texts for the template parts and does not look at their
 * placeholders.
 */
#include "core/records/export_template.h"

#include <initializer_list>
#include <string_view>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

// Every line followed by a line break, the last one included.
std::string lines(std::initializer_list<std::string_view> list) {
  // An empty entry yields a blank line: "# {{title}}" followed by "" becomes the heading, its line
  // break and one more line break.
  std::string out;
  for (std::string_view line : list) {
    out += line;
    out += '\n';
  }
  return out;
}

ExportTemplate buildDefault() {
  ExportTemplate t;
  t.id = "default";
  t.name = "默认";
  t.isDefault = true;
  t.frontmatter = lines({
      "---",
      "title: \"{{title}}\"",
      "source: \"{{sourceUrl}}\"",
      "topic: \"{{topic}}\"",
      "tags: [{{tags}}]",
      "date: {{date}}",
      "---",
  });
  // Optional parts keep their heading and blank line inside the section markers, so these belong
  // to the section. The title, the summary and the original text stand outside any section.
  t.bodyTemplate = lines({
      "# {{title}}",
      "",
      "{{summary}}",
      "",
      "{{#articleUsage}}",
      "\U0001F3AF 应用\uFF1A{{articleUsage}}",
      "",
      "{{/articleUsage}}",
      "{{#highlights}}",
      "## 摘抄",
      "",
      "{{highlights}}",
      "",
      "{{/highlights}}",
      "{{#noteBody}}",
      "## 阅读笔记",
      "",
      "{{noteBody}}",
      "",
      "{{/noteBody}}",
      "{{#aiConversation}}",
      "## 问 AI 对话",
      "",
      "{{aiConversation}}",
      "",
      "{{/aiConversation}}",
      "## 原文",
      "",
      "{{articleBody}}",
      "",
      "{{#relatedTopics}}",
      "## 相关主题",
      "",
      "{{relatedTopics}}",
      "{{/relatedTopics}}",
  });
  t.highlightTemplate = lines({
      "### {{topic}}",
      "",
      "> {{excerpt}}",
      "",
      "{{note}}",
      "",
      "- \U0001F3AF 应用\uFF1A{{usage}}",
      "- \U0001F4CC 来源\uFF1A{{sourceUrl}}",
  });
  return t;
}

}  // namespace

ExportTemplate ExportTemplate::default_() {
  // Initialized once, even when several threads make the first call together. Returning by value
  // keeps a caller's edits away from this instance.
  static const ExportTemplate builtIn = buildDefault();
  return builtIn;
}

void to_json(Json& json, const ExportTemplate& value) {
  json = Json::object();
  json["id"] = value.id;
  json["name"] = value.name;
  json["frontmatter"] = value.frontmatter;
  json["bodyTemplate"] = value.bodyTemplate;
  json["highlightTemplate"] = value.highlightTemplate;
  json["isDefault"] = value.isDefault;
}

void from_json(const Json& json, ExportTemplate& value) {
  using namespace json_fields;
  requireObject(json, "export template");
  ExportTemplate out;
  out.id = readString(json, "id");
  out.name = readString(json, "name");
  out.frontmatter = readString(json, "frontmatter");
  out.bodyTemplate = readString(json, "bodyTemplate");
  out.highlightTemplate = readString(json, "highlightTemplate");
  // Taken as given: nothing here ties the flag to the id "default".
  out.isDefault = readBool(json, "isDefault");
  value = std::move(out);
}

}  // namespace ls
