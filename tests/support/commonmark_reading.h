#pragma once

// Markdown read the way a vault's readers read it: rendered by CommonMark's reference renderer
// (cmark), and the HTML it gives (or a page's own HTML) reduced to what a reader sees: its text,
// its links and its images. The renderer lets raw HTML through, so that a test sees any that a
// note lets out. Test-only.

#include <cmark.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/node.h"
#include "core/text/markdown_text.h"

namespace ls::test {

inline std::string commonMarkHtml(std::string_view markdown) {
  char* html = cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_UNSAFE);
  std::string out(html);
  std::free(html);
  return out;
}

struct ReadLink {
  std::string address;  // percent-decoded
  std::string text;     // without white space
  bool operator==(const ReadLink&) const = default;
};

inline void PrintTo(const ReadLink& link, std::ostream* out) { *out << link.address << " [" << link.text << "]"; }

struct ReadPage {
  std::string text;  // every text node, white space left out
  std::vector<ReadLink> links;
  std::vector<ReadLink> images;  // address and alternative text
  std::set<std::string> elements;
  std::vector<std::string> emphasized;  // the text of each strong and em, without white space
};

namespace commonmark_detail {

inline std::string withoutWhitespace(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    // A byte order mark opening a page is no text either.
    if ((c == 0xE3 && text.substr(i, 3) == "\u3000") || (c == 0xEF && text.substr(i, 3) == "\uFEFF")) {
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoded, so that an address reads the same whether the renderer encoded it or not.
inline std::string decoded(std::string_view address) {
  std::string out;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (address[i] == '%' && i + 2 < address.size() && hexValue(address[i + 1]) >= 0 && hexValue(address[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(address[i + 1]) * 16 + hexValue(address[i + 2])));
      i += 2;
    } else if (address[i] != '\t' && address[i] != '\n' && address[i] != '\r') {
      out.push_back(address[i]);
    }
  }
  const std::size_t begin = out.find_first_not_of(' ');
  const std::size_t end = out.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : out.substr(begin, end - begin + 1);
}

inline std::string textOf(const html::Node& root) {
  std::string out;
  const html::Node* node = root.firstChild();
  while (node != nullptr && node != &root) {
    if (const html::Text* text = node->asText()) out += text->wholeText();
    if (node->firstChild() != nullptr) {
      node = node->firstChild();
      continue;
    }
    while (node != &root && node->nextSibling() == nullptr) node = node->parentNode();
    if (node != &root) node = node->nextSibling();
  }
  return withoutWhitespace(out);
}

// A code block holds no link: Markdown keeps only its text.
inline bool insideCodeBlock(const html::Element& element) {
  for (const html::Node* node = element.parentNode(); node != nullptr; node = node->parentNode())
    if (const html::Element* parent = node->asElement(); parent != nullptr && parent->tagName() == "pre") return true;
  return false;
}

}  // namespace commonmark_detail

// What a reader sees of the HTML. Links without an address or without anything to click, links
// and images whose address would run script, and the text of script and style are left out, as a
// reader sees none of them; so are links in a code block, which Markdown cannot hold.
inline ReadPage readHtml(std::string_view html) {
  using namespace commonmark_detail;
  ReadPage page;
  const std::unique_ptr<html::Document> document = html::Document::parse("<main>" + std::string(html) + "</main>");
  const html::Element* main = document ? document->body()->selectFirst("main") : nullptr;
  if (main == nullptr) return page;
  page.text = textOf(*main);
  for (const html::Element* element : main->select("*")) {
    if (element == main) continue;
    const std::string name(element->tagName());
    page.elements.insert(name);
    if (name == "a") {
      if (insideCodeBlock(*element)) continue;
      const std::string_view href = element->attr("href");
      const std::string text = textOf(*element);
      if (href.empty() || MarkdownText::isDangerousAddress(href, false)) continue;
      if (text.empty() && element->select("img[src]").empty()) continue;
      page.links.push_back({decoded(href), text});
    } else if (name == "img") {
      const std::string_view src = element->attr("src");
      if (src.empty() || MarkdownText::isDangerousAddress(src, true)) continue;
      page.images.push_back({decoded(src), withoutWhitespace(element->attr("alt"))});
    } else if (name == "strong" || name == "b" || name == "em" || name == "i") {
      page.emphasized.push_back(textOf(*element));
    }
  }
  return page;
}

inline ReadPage readMarkdown(std::string_view markdown) { return readHtml(commonMarkHtml(markdown)); }

// The elements CommonMark makes of Markdown itself; any other in a rendering came from raw HTML.
inline const std::set<std::string>& commonMarkElements() {
  static const std::set<std::string> elements = {"p",  "h1", "h2", "h3",  "h4",     "h5", "h6", "blockquote", "ul", "ol",
                                                 "li", "pre", "code", "hr", "em", "strong", "a", "img",        "br"};
  return elements;
}

}  // namespace ls::test
