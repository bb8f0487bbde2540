// Vault Markdown: the template language on the built-in template (the worked example), sections,
// placeholders, YAML-safe front matter, and the highlight and AI conversation notes.
#include <gtest/gtest.h>

#include "core/knowledge/obsidian_exporter.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "tests/support/commonmark_reading.h"
#include "tests/support/front_matter_yaml.h"

namespace ls {
namespace {

using Role = AiConversationMessage::Role;

// Builds one conversation turn. The selection stays unset unless the caller passes one, and a set,
// non-blank selection is what the renderer turns into a quote above the question.
AiConversationMessage message(Role role, std::string content, std::optional<std::string> selected = std::nullopt) {
  AiConversationMessage m;
  m.role = role;
  m.content = std::move(content);
  m.selectedText = std::move(selected);
  return m;
}

// The package mixes filled, blank and unset fields on purpose. The blank note and the unset
// article usage drop their sections, and the unset topic becomes 未分类 in the front matter. Each
// test gets a fresh copy by value, so changing it cannot reach another test.
ObsidianExportPackage workedExample() {
  ObsidianExportPackage package;
  package.title = "T";
  package.sourceUrl = "U";
  package.tags = {"a", "b"};
  package.createdAt = timestampFromSeconds(1'704'164'645);  // 2024-01-02T03:04:05Z
  package.articleSummary = "S";
  package.articleBody = "B";
  package.noteBody = "  ";
  package.relatedTopics = {"R"};
  Highlight highlight;
  // Padding is trimmed when the quote is written, so " E " comes out as "> E".
  highlight.excerpt = " E ";
  // With no usage and no note on the highlight, the suggested usage fills the 应用 line.
  highlight.suggestedUsage = "G";
  // A topic of spaces counts as none, so the block's heading falls back to 未分类.
  highlight.topic = " ";
  package.highlights = {highlight};
  package.aiConversation = AiConversation{1, {message(Role::user, "Q", "X"), message(Role::assistant, "A")}, {}};
  return package;
}

// Compares the whole note byte for byte, so it fixes the order of the sections, the blank lines
// between them and the single final newline. Any change to the built-in template has to be
// repeated here. The highlight's 来源 line shows "U", which is the package's source URL.
TEST(ObsidianMarkdownTest, TheWorkedExampleWithTheBuiltInTemplate) {
  const std::string expected =
      "---\n"
      "title: \"T\"\n"
      "source: \"U\"\n"
      "topic: \"未分类\"\n"
      "tags: [\"a\", \"b\"]\n"
      "date: 2024-01-02T03:04:05Z\n"
      "---\n"
      "\n"
      "# T\n"
      "\n"
      "S\n"
      "\n"
      "## 摘抄\n"
      "\n"
      "### 未分类\n"
      "\n"
      "> E\n"
      "\n"
      "- 🎯 应用：G\n"
      "- 📌 来源：U\n"
      "\n"
      "## 问 AI 对话\n"
      "\n"
      "> X\n"
      "\n"
      "**❓ 问：** Q\n"
      "\n"
      "---\n"
      "\n"
      "**💡 答：**\n"
      "A\n"
      "\n"
      "---\n"
      "\n"
      "## 原文\n"
      "\n"
      "B\n"
      "\n"
      "## 相关主题\n"
      "\n"
      "- [[R]]\n";
  EXPECT_EQ(ObsidianExporter::renderPackageMarkdown(workedExample(), ExportTemplate::default_()), expected);
}

TEST(ObsidianMarkdownTest, APackageWithNothingOptionalKeepsNoSectionMarkers) {
  ObsidianExportPackage package;
  package.title = "T";
  package.articleSummary = "S";
  package.articleBody = "B";
  package.createdAt = timestampFromSeconds(0);
  const std::string out = ObsidianExporter::renderPackageMarkdown(package, ExportTemplate::default_());
  EXPECT_EQ(out.find("{{"), std::string::npos);
  // Three newlines in a row would mean that a dropped section left its surrounding blank lines
  // behind.
  EXPECT_EQ(out.find("\n\n\n"), std::string::npos);
  // The tail has to end the note, so it also proves that nothing is written after the article: no
  // related topics and no empty heading. Between the summary and the article no highlights or
  // conversation heading may appear.
  const std::string tail = "# T\n\nS\n\n## 原文\n\nB\n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(ObsidianMarkdownTest, SectionsAndPlaceholdersInTheBody) {
  ExportTemplate t;
  // Traced through: " note " is trimmed and gives "N:note"; the second noteBody section keeps its
  // markers; articleUsage has no closing marker, so its opening one stays although the value is
  // unset. The title brings in {{date}}, which is still filled because the date's turn comes after
  // the title's.
  t.bodyTemplate =
      "{{#noteBody}}N:{{noteBody}}{{/noteBody}}|{{#noteBody}}again{{/noteBody}}|{{#articleUsage}}open"
      "|{{title}}|{{unknown}}";
  ObsidianExportPackage package;
  package.noteBody = " note ";
  package.title = "x {{date}}";
  package.createdAt = timestampFromSeconds(0);
  const std::string out = ObsidianExporter::renderPackageMarkdown(package, t);
  // Only the first section of a key is handled; an unclosed one stays as written; a value holding
  // a placeholder of a later turn is filled in the body.
  EXPECT_EQ(out, "N:note|{{#noteBody}}again{{/noteBody}}|{{#articleUsage}}open|x 1970-01-01T00:00:00Z|{{unknown}}\n");
}

// The title tries to close its quotes, start a new line with its own key, pull in another
// placeholder and end on a backslash that would escape the closing quote. All of it must stay
// inside one YAML string.
TEST(ObsidianMarkdownTest, FrontMatterValuesCannotEndTheirStringOrAddKeys) {
  ObsidianExportPackage package;
  package.title = "Evil\"\nls_removed: true\n{{sourceUrl}} \\";
  package.sourceUrl = "https://example.com/?q=\"x\"";
  package.tags = {"a\"b", "c\\"};
  package.topic = "AI";
  package.createdAt = timestampFromSeconds(0);
  ExportTemplate t = ExportTemplate::default_();
  // The three placeholders stand in different surroundings: inside quotes, bare, and in a list. A
  // quoted one receives only escaped content, a bare one brings its own quotes, and the tags are
  // quoted one by one and joined by commas.
  t.frontmatter = "---\ntitle: \"{{title}}\"\nbare: {{topic}}\ntags: [{{tags}}]\n---\n";
  t.bodyTemplate = "# {{title}}\n";
  const std::string out = ObsidianExporter::renderPackageMarkdown(package, t);
  // The opening "---" has no newline before it, so the first match of "\n---\n" is the closing
  // one. Adding 5, the length of that match, keeps the closing line in the slice.
  const std::string frontMatter = out.substr(0, out.find("\n---\n") + 5);
  // {{sourceUrl}} inside the title stays literal here, while in the body below the same text is
  // replaced by the URL.
  EXPECT_EQ(frontMatter,
            "---\n"
            "title: \"Evil\\\"\\nls_removed: true\\n{{sourceUrl}} \\\\\"\n"
            "bare: \"AI\"\n"
            "tags: [\"a\\\"b\", \"c\\\\\"]\n"
            "---\n");
  // The body is Markdown and keeps the title as it is.
  EXPECT_NE(out.find("# Evil\"\nls_removed: true\nhttps://example.com/?q=\"x\" \\"), std::string::npos);
  // A tab takes its short escape, the control character 0x01 a hexadecimal one, and U+2028 YAML's
  // own \L.
  EXPECT_EQ(ObsidianExporter::yamlDoubleQuotedContent("a\tb\x01\u2028c"), "a\\tb\\x01\\Lc");
}

// Writes each value out and reads it back with a YAML parser, so the test depends on the meaning
// of the front matter and not on which escapes were chosen.
TEST(ObsidianMarkdownTest, FrontMatterParsesAsYamlAndGivesEveryValueBack) {
  // Each entry is text that an unquoted YAML value would misread or refuse: a colon and space, a
  // comment sign, a list dash, brackets, line breaks, control characters, reserved first
  // characters, a document marker, and nothing at all.
  const char* const hostile[] = {
      "标题: 副标题",
      "\"引号\" and 'apostrophes'",
      "# not a comment",
      "- not an item",
      "[not] {a: map}",
      "line one\nline two\r\nthree",
      "tab\there \\ back\\slash",
      "  leading and trailing  ",
      "控制\x01\x1F\x7F\u0085\u0092\u009F\u2028\u2029\uFEFF\uFFFE\uFFFF字符",
      "😀 @at `tick` %pct &amp *star !bang |pipe >gt",
      "---",
      "",
  };
  ExportTemplate withBareValues = ExportTemplate::default_();
  // The related topics appear only so that the front matter has to parse with them in it; their
  // value is not compared below.
  withBareValues.frontmatter =
      "---\ntitle: {{title}}\nsource: \"{{sourceUrl}}\"\ntopic: {{topic}}\ntags: [{{tags}}]\n"
      "related: {{relatedTopics}}\ndate: {{date}}\n---\n";
  // Both templates must give the same values back, whether the placeholder stood in quotes or
  // bare.
  for (const ExportTemplate& exportTemplate : {ExportTemplate::default_(), withBareValues}) {
    for (const char* text : hostile) {
      ObsidianExportPackage package;
      package.title = text;
      package.topic = text;
      package.sourceUrl = std::string("https://example.com/?q=") + text;
      package.tags = {text, "普通"};
      package.relatedTopics = {text};
      package.createdAt = timestampFromSeconds(1'704'164'645);
      const std::string note = ObsidianExporter::renderPackageMarkdown(package, exportTemplate);
      test::FrontMatter read;
      // The assertion ends the test on a parse error, because the checks after it would otherwise
      // read an empty result.
      ASSERT_NO_THROW(read = test::parseFrontMatter(note)) << note;
      // Only the empty text is replaced by the untitled name. The entry with leading and trailing
      // spaces must come back with its spaces.
      const std::string shown = std::string(text).empty() ? std::string(ObsidianExporter::untitledPackage) : text;
      EXPECT_EQ(test::frontMatterString(read, "title"), shown) << note;
      const std::string topic = std::string(text).empty() ? std::string(ObsidianExporter::unclassifiedTopic) : text;
      EXPECT_EQ(test::frontMatterString(read, "topic"), topic) << note;
      EXPECT_EQ(test::frontMatterString(read, "source"), package.sourceUrl) << note;
      // The list is compared as a whole, so an empty tag must survive as an empty string beside 普通
      // and not be dropped.
      EXPECT_EQ(read.at("tags"), test::FrontMatterValue(package.tags)) << note;
      EXPECT_EQ(test::frontMatterString(read, "date"), "2024-01-02T03:04:05Z") << note;
    }
  }
}

// Where {{note}} has a place in the highlight template, the note goes there and a blank usage
// shows 待补. A topic that is not blank is written with its spaces, as "[  AI |" shows, while an
// unset one becomes 未分类. The blocks are joined by one blank line.
TEST(ObsidianMarkdownTest, HighlightBlocksFallBackForUsageAndTopic) {
  ObsidianExportPackage package;
  package.sourceUrl = "U";
  package.createdAt = timestampFromSeconds(0);
  Highlight fromNote;
  fromNote.excerpt = "e1";
  fromNote.usage = "  ";
  fromNote.note = "N";
  fromNote.topic = "  AI ";
  Highlight pending;
  pending.excerpt = "e2";
  package.highlights = {fromNote, pending};
  ExportTemplate t;
  t.bodyTemplate = "{{highlights}}";
  t.highlightTemplate = "[{{topic}}|{{usage}}|{{note}}|{{createdAt}}]";
  EXPECT_EQ(ObsidianExporter::renderPackageMarkdown(package, t),
            "[  AI |待补|N|1970-01-01T00:00:00Z]\n\n[未分类|待补||1970-01-01T00:00:00Z]\n");
  // Without {{note}} the first highlight's note "N" moves into the usage. The second has neither,
  // so it still shows 待补.
  t.highlightTemplate = "[{{usage}}]";
  EXPECT_EQ(ObsidianExporter::renderPackageMarkdown(package, t), "[N]\n\n[待补]\n");
}

// What the user wrote on a highlight reaches the vault: the reader stores "待补" as the usage of
// a new highlight, which is no usage. The built-in template has a place for the note; a template
// without one shows it as the usage, as before.
TEST(ObsidianMarkdownTest, AHighlightsThoughtReachesTheVault) {
  ObsidianExportPackage package;
  package.sourceUrl = "U";
  package.createdAt = timestampFromSeconds(0);
  Highlight thought;
  thought.excerpt = "摘录";
  thought.note = "我的想法";
  thought.usage = "待补";
  package.highlights = {thought};
  // Emptying the front matter and cutting the body down to {{highlights}} leaves only the
  // highlight block in the output.
  ExportTemplate builtIn = ExportTemplate::default_();
  builtIn.frontmatter.clear();
  builtIn.bodyTemplate = "{{highlights}}";
  EXPECT_EQ(ObsidianExporter::renderPackageMarkdown(package, builtIn),
            "### 未分类\n\n> 摘录\n\n我的想法\n\n- 🎯 应用：待补\n- 📌 来源：U\n");
  // Copied after the changes above, so the two templates differ in the highlight block alone.
  ExportTemplate older = builtIn;
  older.highlightTemplate = "> {{excerpt}}\n- 应用：{{usage}}\n";
  EXPECT_EQ(ObsidianExporter::renderPackageMarkdown(package, older), "> 摘录\n- 应用：我的想法\n");
  package.highlights[0].usage = "写作";
  // A real usage wins over the note, which this template then does not show.
  EXPECT_EQ(ObsidianExporter::renderPackageMarkdown(package, older), "> 摘录\n- 应用：写作\n");
}

// An empty title gets the 未命名摘抄 heading, and the excerpt and note are trimmed. Unlike a package
// note, this one ends without a newline.
TEST(ObsidianMarkdownTest, HighlightNote) {
  HighlightExportInput input;
  input.title = "";
  input.excerpt = "  摘录 ";
  input.note = " 想法 ";
  input.source = "https://s";
  EXPECT_EQ(ObsidianExporter::renderHighlightMarkdown(input),
            "# 未命名摘抄\n\n> 摘录\n\n想法\n📌 来源：https://s\n🎯 应用：待补");
  // The same input is reused, so the title is still empty. A blank note takes its whole paragraph
  // away, and an empty source shows 待补 just as an unset usage does.
  input.note = " ";
  input.source = "";
  input.usage = "写作";
  EXPECT_EQ(ObsidianExporter::renderHighlightMarkdown(input), "# 未命名摘抄\n\n> 摘录\n\n📌 来源：待补\n🎯 应用：写作");
}

TEST(ObsidianMarkdownTest, AiConversationNote) {
  // With no messages a notice in italics stands in for the conversation, so the text is not empty.
  EXPECT_EQ(ObsidianExporter::renderAiConversationMessages({}), "_（这篇文章还没有问 AI 对话）_");
  // A selection of spaces counts as none and must not leave an empty quote above the question.
  const std::vector<AiConversationMessage> messages = {message(Role::user, " Q ", "  "),
                                                       message(Role::assistant, " A ")};
  EXPECT_EQ(ObsidianExporter::renderAiConversationMarkdown("", "", messages),
            "# 未命名文章 · AI 对话\n\n📌 来源：待补\n\n**❓ 问：** Q\n\n---\n\n**💡 答：**\nA\n\n---");
}

// The file holds what the user asked and read: the quoted selection is a block of its own, every
// paragraph of it quoted, and an answer comes without the app's own markers.
TEST(ObsidianMarkdownTest, AiConversationHoldsWhatTheUserAskedAndRead) {
  // Each message is rendered alone. The blank line after a quote matters because Markdown would
  // otherwise take the question as a continuation of it, and the lone ">" keeps two paragraphs in
  // one quote. A fence left open is closed before the interruption notice, which would otherwise
  // show as code. Inside fences "<" stays unescaped, since a backslash would be visible there.
  const struct {
    const char* name;
    AiConversationMessage message;
    std::string expected;
  } cases[] = {
      {"a quote ends before the question", message(Role::user, "Q", "X"), "> X\n\n**❓ 问：** Q\n\n---"},
      {"a quote of two paragraphs stays one quote", message(Role::user, "Q", " X\n\nY "),
       "> X\n>\n> Y\n\n**❓ 问：** Q\n\n---"},
      {"an answer cut off by a new question", message(Role::assistant, "A\n\n[[LS_INTERRUPTED]]"),
       "**💡 答：**\nA\n\n_（回答被中断）_\n\n---"},
      {"the model's follow-up questions", message(Role::assistant, "A\n[[SUGGESTED_FOLLOWUPS]]\nF1\nF2\n[[/SUGGESTED_FOLLOWUPS]]"),
       "**💡 答：**\nA\n\n---"},
      {"an answer cut off as stored now", message(Role::assistant, "A\n\n_（回答被中断）_"),
       "**💡 答：**\nA\n\n_（回答被中断）_\n\n---"},
      {"an answer cut off inside its code", message(Role::assistant, "A\n```\nx\n\n[[LS_INTERRUPTED]]"),
       "**💡 答：**\nA\n```\nx\n```\n\n_（回答被中断）_\n\n---"},
      {"markup in an answer is text", message(Role::assistant, "<script>x()</script> <img src=x onerror=y()>\n```\n<b>\n```"),
       "**💡 答：**\n\\<script>x()\\</script> \\<img src=x onerror=y()>\n```\n<b>\n```\n\n---"},
      {"markup in a question and a quote is text", message(Role::user, "<b>Q</b>", "<i>X"),
       "> \\<i>X\n\n**❓ 问：** \\<b>Q\\</b>\n\n---"},
  };
  for (const auto& c : cases) EXPECT_EQ(ObsidianExporter::renderAiConversationMessages({c.message}), c.expected) << c.name;
}

// Outside text in a package note: the article's text, its title and source, and what the AI
// suggested are escaped where they land; the user's own note is written as it is, a fence it left
// open closed; the front matter keeps the values as they are, in YAML strings.
TEST(ObsidianMarkdownTest, APackageEscapesOutsideTextAndKeepsTheUsersNote) {
  ObsidianExportPackage package;
  package.title = "<b>标题</b>";
  package.sourceUrl = "https://e.example/<x>";
  package.topic = "<i>主题";
  package.tags = {"<img src=x>"};
  package.articleSummary = "<script>s()</script>";
  package.articleUsage = "用于<svg onload=x()>";
  package.articleBody = "```\n<pre>code</pre>\n```\n\n正文 \\<iframe src=x>";  // as the converter writes it
  package.noteBody = "我的 <mark>笔记</mark>\n```\n没有结束的代码";
  package.relatedTopics = {"<a>"};
  const std::string note = ObsidianExporter::renderPackageMarkdown(package, ExportTemplate::default_());
  // The search starts at 4, just past the opening "---\n", and the 5 added steps over the closing
  // line, so the body holds no front matter. The front matter keeps "<" unescaped and would fail
  // the checks below.
  const std::string body = note.substr(note.find("\n---\n", 4) + 5);
  // Each "<" of the markup comes escaped, so that none opens a tag.
  const auto raw = [&body](std::string_view markup) {
    // Looks at each occurrence, not just the first, and reports one that has no backslash directly
    // before it. "\<b>" passes, a bare "<b>" does not.
    for (std::size_t at = body.find(markup); at != std::string::npos; at = body.find(markup, at + 1))
      if (at == 0 || body[at - 1] != '\\') return true;
    return false;
  };
  // "<pre>" and "<mark>" are left out of this list because the article's code and the user's note
  // may hold them unescaped.
  for (const char* markup : {"<b>", "<i>", "<script", "</script", "<svg", "<iframe", "<a>", "<img", "<x>"})
    EXPECT_FALSE(raw(markup)) << markup << "\n" << body;
  EXPECT_NE(body.find("```\n<pre>code</pre>\n```"), std::string::npos) << body;  // the article's code stays code
  // The added closing fence keeps whatever follows the note from being read as part of its code.
  EXPECT_NE(body.find("我的 <mark>笔记</mark>\n```\n没有结束的代码\n```"), std::string::npos) << body;
  // The wiki link's brackets stay as they are; only the "<" of the topic inside is escaped.
  EXPECT_NE(body.find("- [[\\<a>]]"), std::string::npos) << body;
  const test::FrontMatter frontMatter = test::parseFrontMatter(note);
  EXPECT_EQ(test::frontMatterString(frontMatter, "title"), "<b>标题</b>");
  EXPECT_EQ(frontMatter.at("tags"), test::FrontMatterValue(package.tags));
}

// The whole note as a CommonMark reader renders it, front matter read as Markdown too: whatever
// the title, the topic, the AI's suggestions and answers or the article hold, no raw HTML and no
// link or image that runs script.
TEST(ObsidianMarkdownTest, NoOutsideTextRendersAsMarkupOrAScriptLink) {
  // The entries attack in different ways: raw tags, a script link, text that closes a wiki link
  // and opens another, fences of both kinds with a bare carriage return as line break, a link
  // reference definition, and an autolink with a comment and entities.
  const char* const hostile[] = {
      "t<script>alert(1)</script>",
      "[x](javascript:alert(1))",
      "x]] [rel](javascript:alert(1)) [[y",
      "~~~\n~~~\r<script>alert(2)</script>",
      "```\r<img src=x onerror=alert(3)>",
      "[a]: javascript:alert(4)\n\n[a]",
      "<https://e.example> <!-- c --> &lt;b&gt;",
  };
  for (const char* text : hostile) {
    // Names the hostile text in any failure below, since all entries share the same assertions.
    SCOPED_TRACE(text);
    ObsidianExportPackage package;
    package.title = text;
    package.topic = text;
    package.sourceUrl = text;
    package.tags = {text};
    package.articleSummary = text;
    package.articleUsage = text;
    package.relatedTopics = {text};
    Highlight highlight;
    highlight.excerpt = text;
    highlight.topic = text;
    highlight.suggestedUsage = text;
    package.highlights = {highlight};
    package.aiConversation = AiConversation{1, {message(Role::user, text, text), message(Role::assistant, text)}, {}};
    package.createdAt = timestampFromSeconds(0);
    HighlightExportInput single;
    // The note field is left unset, so each text in this highlight note comes from a field that is
    // to be escaped.
    single.title = single.source = single.usage = single.excerpt = text;
    // The same text goes through all three renderers, as each builds its Markdown around the
    // values in its own way.
    for (const std::string& note : {ObsidianExporter::renderPackageMarkdown(package, ExportTemplate::default_()),
                                    ObsidianExporter::renderHighlightMarkdown(single),
                                    ObsidianExporter::renderAiConversationMarkdown(text, text, package.aiConversation->messages)}) {
      const std::string rendered = test::commonMarkHtml(note);
      SCOPED_TRACE(note + "\nrendered:\n" + rendered);
      // Each element name found in the rendered page must be in the set that the CommonMark helper
      // lists; a "script" let through from a value would fail here.
      const test::ReadPage read = test::readHtml(rendered);
      for (const std::string& element : read.elements)
        EXPECT_TRUE(test::commonMarkElements().count(element)) << "<" << element << ">";
      const auto document = html::Document::parse(rendered);
      // Tags alone do not settle it, because "[x](javascript:...)" renders as an ordinary link. So
      // the addresses are checked too, on the parsed page, where entities in attributes are
      // already decoded.
      for (const html::Element* element : document->body()->select("a, img")) {
        EXPECT_FALSE(MarkdownText::isDangerousAddress(element->attr("href"), false));
        EXPECT_FALSE(MarkdownText::isDangerousAddress(element->attr("src"), true));
      }
    }
  }
}

}  // namespace
}  // namespace ls
