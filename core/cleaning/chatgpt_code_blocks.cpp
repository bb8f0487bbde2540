/*
 * Turns CodeMirror editor views that hold code into plain pre and code pairs and drops the toolbar
 * around them. The pass reads the code text and any language class from the view first, then
 * climbs through the parents to see how much of the surroundings can go, and only then swaps out
 * the outermost element it reached. The language found on the view is handed to the climb, which
 * fills it from a toolbar label only while it is unset. The sanitizer runs this before it strips
 * presentation classes, because the "cm-" tokens needed here are among those stripped.
 */
#include "core/cleaning/chatgpt_code_blocks.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/cleaning/chatgpt_wrappers.h"
#include "core/cleaning/site_normalizers.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Entries are matched whole against lower-cased text, so a new caption must be written in lower
// case.
const std::unordered_set<std::string_view>& buttonCaptions() {
  static const std::unordered_set<std::string_view> captions{
      "复制", "复制代码", "编辑", "下载", "运行", "在画布中打开",
      "copy", "copy code", "edit", "download", "run", "open in canvas"};
  return captions;
}

const std::unordered_map<std::string_view, std::string_view>& languageAliases() {
  static const std::unordered_map<std::string_view, std::string_view> aliases = [] {
    std::unordered_map<std::string_view, std::string_view> table;
    for (std::string_view label :
         {"python", "javascript", "js", "typescript", "ts", "jsx", "tsx", "swift", "java", "kotlin",
          "c", "cpp", "csharp", "go", "rust", "ruby", "php", "sql", "bash", "shell",
          "sh", "zsh", "powershell", "json", "yaml", "toml", "xml", "html", "css", "scss",
          "markdown", "diff", "dockerfile", "makefile", "r", "matlab", "scala", "perl", "lua", "dart",
          "objectivec"})
      table.emplace(label, label);
    table.emplace("c++", "cpp");
    table.emplace("c#", "csharp");
    table.emplace("yml", "yaml");
    table.emplace("md", "markdown");
    table.emplace("objective-c", "objectivec");
    // An empty value marks a label as known but without a language: it passes as toolbar text and
    // sets no class.
    for (std::string_view plain : {"plaintext", "plain text", "text", "纯文本"}) table.emplace(plain, "");
    return table;
  }();
  return aliases;
}

bool hasClassToken(const std::vector<std::string>& tokens, std::string_view wanted) {
  for (const std::string& token : tokens)
    if (token == wanted) return true;
  return false;
}

bool isGutter(const std::vector<std::string>& tokens) {
  return hasClassToken(tokens, "cm-gutters") || hasClassToken(tokens, "cm-gutter") ||
         hasClassToken(tokens, "cm-lineNumbers");
}

}  // namespace

std::optional<std::string_view> chatGPTKnownCodeLanguage(std::string_view lowercasedLabel) {
  const auto& aliases = languageAliases();
  auto it = aliases.find(lowercasedLabel);
  if (it == aliases.end()) return std::nullopt;
  return it->second;
}

// Walks the tree with its own stack, one frame for each open element. A "cm-line" frame adds its
// line feed when its children run out, so lines "a", a lone br and "b" build "a\n\nb\n", which the
// trim at the end cuts to "a\n\nb".
std::string chatGPTCodeMirrorText(const html::Element& content) {
  struct Frame {
    const html::Node* next;
    bool lineFeedAfter;
  };
  std::string code;
  std::vector<Frame> frames{{content.firstChild(), false}};
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next == nullptr) {
      const bool lineFeed = frame.lineFeedAfter;
      frames.pop_back();
      if (lineFeed) code += '\n';
      continue;
    }
    const html::Node* node = frame.next;
    // The frame moves on to the sibling before any child frame is pushed, since push_back may
    // reallocate the vector and leave this reference dangling.
    frame.next = node->nextSibling();
    if (node->isText()) {
      code += node->asCharacterData()->data();
    } else if (const html::Element* element = node->asElement()) {
      if (element->tagName() == "br") {
        // CodeMirror fills an empty line with a br; the line's own line feed already ends it,
        // as the browser shows it.
        const bool endsLine = frame.lineFeedAfter && frame.next == nullptr;
        if (!endsLine) code += '\n';
        continue;
      }
      const std::vector<std::string> tokens = chatGPTClassTokens(*element);
      if (isGutter(tokens)) continue;
      frames.push_back(Frame{element->firstChild(), hasClassToken(tokens, "cm-line")});
    }
  }
  // Only line feeds are trimmed, not spaces, so the indentation of the first code line survives.
  // Text made of nothing but line feeds becomes empty.
  std::size_t end = code.size();
  while (end > 0 && code[end - 1] == '\n') --end;
  std::size_t begin = 0;
  while (begin < end && code[begin] == '\n') ++begin;
  return code.substr(begin, end - begin);
}

// The view's own class is tried before the code elements inside it, and a bare "language-" is
// passed over. The name is lower-cased but not sent through the alias table, so "language-C++"
// gives "c++", while a toolbar label "C++" gives "cpp".
std::optional<std::string> chatGPTLanguageToken(const html::Element& content) {
  static const html::Selector codeElements("code");
  std::vector<const html::Element*> candidates{&content};
  for (const html::Element* code : codeElements.select(content)) candidates.push_back(code);
  for (const html::Element* candidate : candidates) {
    for (const std::string& token : chatGPTClassTokens(*candidate)) {
      const std::string lower = text::toLower(token);
      if (!lower.starts_with("language-")) continue;
      std::string language = lower.substr(9);
      if (!language.empty()) return language;
    }
  }
  return std::nullopt;
}

bool isIgnorableChatGPTCodeShellNode(const html::Node& node, std::optional<std::string>& language) {
  if (const html::Text* textNode = node.asText()) return text::isBlank(textNode->text());
  const html::Element* element = node.asElement();
  // Comments and other nodes that are neither text nor element show nothing, so they do not hold
  // the shell back.
  if (element == nullptr) return true;
  if (hasChatGPTProtectedAttributes(*element)) return false;
  // The text check below would not notice an image or a frame, so elements that carry content
  // without text are ruled out first.
  static const html::Selector content("img, video, iframe, table, figure, a[href]");
  if (content.selectFirst(*element) != nullptr) return false;
  for (const std::string& piece : chatGPTTextPieces(*element)) {
    const std::string lower = text::toLower(piece);
    if (text::graphemeCount(lower) <= 16) {
      if (auto canonical = chatGPTKnownCodeLanguage(lower)) {
        // The first language wins, whether it came from a class or an earlier label. A plain-text
        // label is accepted but leaves the language unset.
        if (!language && !canonical->empty()) language = std::string(*canonical);
        continue;
      }
    }
    if (!buttonCaptions().contains(lower)) return false;
  }
  // An element without any text, such as a button with only an icon, also ends up here and counts
  // as toolbar.
  return true;
}

// Climbs one parent at a time and returns the last element whose surroundings could all be
// dropped, at the least the content itself. The container is never returned, so the caller cannot
// replace its own root.
html::Element* chatGPTCodeShellRoot(html::Element& content, const html::Element& container,
                                    std::optional<std::string>& language) {
  html::Element* shell = &content;
  for (;;) {
    html::Element* parent = shell->parent();
    if (parent == nullptr || parent == &container) return shell;
    const std::string_view tag = parent->tagName();
    if ((tag != "div" && tag != "pre") || hasChatGPTProtectedAttributes(*parent)) return shell;
    // Siblings on both sides must be ignorable; a single paragraph beside the view ends the climb
    // below this parent.
    for (const html::Node* child = parent->firstChild(); child != nullptr; child = child->nextSibling()) {
      if (child != shell && !isIgnorableChatGPTCodeShellNode(*child, language)) return shell;
    }
    shell = parent;
  }
}

void normalizeChatGPTCodeMirrorBlocks(html::Element& root) {
  static const html::Selector contents("pre.cm-content, div.cm-content");
  html::Document& document = root.document();
  for (html::Element* content : contents.select(root)) {
    // Without a parent there is no place to put the replacement.
    if (content->parentNode() == nullptr) continue;
    std::string code = chatGPTCodeMirrorText(*content);
    // A view with no visible code is left as it is, together with its toolbar.
    if (text::isBlank(code)) continue;
    std::optional<std::string> language = chatGPTLanguageToken(*content);
    // The class must have been read by now, because the climb takes a toolbar label only when no
    // language is set.
    html::Element* shell = chatGPTCodeShellRoot(*content, root, language);
    html::Element* pre = document.createElement("pre");
    html::Element* codeElement = document.createElement("code");
    if (pre == nullptr || codeElement == nullptr) continue;
    if (language && !language->empty()) codeElement->setAttr("class", "language-" + *language);
    codeElement->setText(code);
    pre->appendChild(codeElement);
    // Replacing the shell rather than the content is what removes the language label and the
    // buttons.
    shell->replaceWith(pre);
  }
}

}  // namespace ls
