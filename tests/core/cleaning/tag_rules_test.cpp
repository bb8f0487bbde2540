// Which elements and attributes survive, semantic renames, and link-like elements as anchors.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/cleaning/html_sanitizer.h"
#include "core/cleaning/tag_rules.h"
#include "core/html/element.h"
#include "tests/core/cleaning/sanitizer_test_util.h"

namespace ls {
namespace {

// Checks the rules for single elements, apart from the full sanitiser: which tags and attributes
// are allowed, when an element is renamed, when an inline element with a link attribute becomes an
// anchor, and what happens to an href. Apart from the tag list, the tests are tables run in a
// loop, with a trace that names the failing row. Tests that change an element parse a small
// fragment first and then look at the same tree. The rules work together: a new anchor gets an
// absolute address, and the bold style of the element it replaces turns into strong.
TEST(TagRules, AllowedTagsAreExactlyTheReaderDialect) {
  int allowed = 0;
  for (const char* tag :
       {"a", "article", "blockquote", "br", "code", "details", "div", "em", "figcaption", "figure", "h1", "h2", "h3",
        "h4", "h5", "h6", "hr", "img", "li", "ol", "p", "pre", "section", "span", "strong", "summary", "table",
        "tbody", "td", "th", "thead", "tr", "ul"}) {
    EXPECT_TRUE(HtmlSanitizer::isAllowedTag(tag)) << tag;
    ++allowed;
  }
  EXPECT_EQ(allowed, 33);
  for (const char* tag : {"main", "font", "center", "b", "i", "script", "style", "iframe", "svg", "tfoot", "caption", "u"})
    EXPECT_FALSE(HtmlSanitizer::isAllowedTag(tag)) << tag;
}

struct AttributeCase {
  const char* tag;
  const char* name;
  const char* value;
  // Turns on the capture attributes of ChatGPT pages: data-ls-turn-count on an article passes with
  // it and fails without it.
  bool chatGpt;
  bool allowed;
};

// The answer depends on tag, name and value together. data-ls-turn passes on a section with
// Assistant, but not with system, nor on a div with user. A script address is refused in href and
// src, yet passes in title, which is only text. A turn count of 12 is accepted, one of eight
// digits is not. The style attribute passes here with any value, as its declarations are filtered
// separately.
TEST(TagRules, AttributesPerElement) {
  const AttributeCase cases[] = {
      {"div", "onclick", "x", false, false},
      {"img", "onload", "x", false, false},
      {"a", "onmouseover", "https://h.example/", false, false},
      {"p", "style", "anything", false, true},
      {"a", "href", "javascript:alert(1)", false, false},
      {"a", "href", "HTTPS://h.example/", false, false},
      {"a", "href", "#note-3", false, true},
      {"a", "href", "/path", false, true},
      {"a", "href", "mailto:someone", false, true},
      {"a", "title", "javascript:x", false, true},
      {"a", "target", "_top", false, true},
      {"img", "src", "javascript:alert(1)", false, false},
      {"img", "src", "https://h.example/a.png", false, true},
      {"img", "alt", "anything", false, true},
      {"img", "title", "anything", false, true},
      {"img", "data-ls-emoji", "1", false, true},
      {"section", "data-ls-turn", "Assistant", false, true},
      {"section", "data-ls-turn", "system", false, false},
      {"div", "data-ls-turn", "user", false, false},
      {"span", "data-ls-citation", "1", false, false},
      {"a", "data-ls-citation", "1", false, true},
      {"article", "data-ls-turn-count", "12", true, true},
      {"article", "data-ls-turn-count", "12", false, false},
      {"article", "data-ls-turn-count", "12345678", true, false},
      {"article", "data-ls-unknown", "x", true, false},
      {"section", "data-ls-video", "WeChat", false, true},
      {"section", "data-ls-video", "youtube", false, false},
      {"section", "data-ls-video-id", "wxv_12_ab-C", false, true},
      {"section", "data-ls-video-id", "WXV_12", false, false},
      {"a", "data-ls-video-link", "", false, true},
      {"img", "data-ls-citation-icon", "", false, true},
      {"span", "data-ls-citation-domain", "h.example", false, true},
      {"span", "data-ls-citation-count", "2", false, true},
      {"details", "open", "", false, true},
      {"summary", "open", "", false, false},
      {"td", "class", "x", false, true},
      {"td", "id", "x", false, true},
      {"td", "colspan", "2", false, false},
      {"img", "srcset", "a.jpg 1x", false, false},
      {"div", "data-larkspan-source", "wechat", false, true},
      {"div", "data-larkspan-source", "other", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + c.name + "=" + c.value);
    EXPECT_EQ(isAllowedAttribute(c.tag, c.name, c.value, c.chatGpt), c.allowed);
  }
}

struct RenameCase {
  const char* markup;
  // The expected return value, checked apart from the tag so that a rename without a report, or
  // the reverse, is caught.
  bool changed;
  const char* tag;
};

// Weight 700 counts as bold and 500 does not. CSS property names match in any case, but the
// data-role value must be exactly title. A bold div keeps its name, since strong is an inline
// element.
TEST(TagRules, SemanticRename) {
  const RenameCase cases[] = {
      {"<b>x</b>", true, "strong"},
      {"<i>x</i>", true, "em"},
      {"<section data-role='title'>x</section>", true, "h2"},
      {"<section data-role='Title'>x</section>", false, "section"},
      {"<span style='font-weight: 700'>x</span>", true, "strong"},
      {"<span style='FONT-WEIGHT:bold'>x</span>", true, "strong"},
      {"<span style='font-weight: 500'>x</span>", false, "span"},
      {"<span style='font-style : italic'>x</span>", true, "em"},
      {"<div style='font-weight: bold'>x</div>", false, "div"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    const auto fragment = test::parseFragment(c.markup);
    html::Element* element = fragment.root->firstElementChild();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(semanticRename(*element), c.changed);
    // Reads the tag through the pointer taken before the call, so the rename has to happen on the
    // element itself and not on a replacement.
    EXPECT_EQ(element->tagName(), c.tag);
  }
}

struct LinkLikeCase {
  const char* markup;
  // The empty string can stand for "no anchor" because the outer HTML of a real one is not empty.
  const char* anchor;  // the anchor's outer HTML, or "" when the element stays
};

// A blank data-href is passed over and data-url is used instead. A plain span dissolves into the
// anchor, a bold one leaves a strong inside it, and code is kept whole. The inner i stays as it
// is, because only the given element is converted and not its children. A div, a script address
// and a tel: address give no anchor.
TEST(TagRules, LinkLikeElementsBecomeAnchors) {
  const LinkLikeCase cases[] = {
      {"<span data-href='https://h.example/a' style='font-weight:bold' class=c>x <i>y</i></span>",
       "<a href=\"https://h.example/a\" target=\"_blank\" rel=\"noreferrer\"><strong>x <i>y</i></strong></a>"},
      {"<code data-url='/docs'>f()</code>",
       "<a href=\"https://h.example/docs\" target=\"_blank\" rel=\"noreferrer\"><code>f()</code></a>"},
      {"<span data-link=' https://h.example/l '>plain</span>",
       "<a href=\"https://h.example/l\" target=\"_blank\" rel=\"noreferrer\">plain</a>"},
      {"<b data-href='  ' data-url='https://h.example/u'>b</b>",
       "<a href=\"https://h.example/u\" target=\"_blank\" rel=\"noreferrer\"><strong>b</strong></a>"},
      {"<div data-href='https://h.example/a'>x</div>", ""},
      {"<span data-href='javascript:alert(1)'>x</span>", ""},
      {"<span data-link-url='tel:123'>x</span>", ""},
      {"<em>x</em>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    const auto fragment = test::parseFragment(c.markup);
    html::Element* element = fragment.root->firstElementChild();
    ASSERT_NE(element, nullptr);
    // The result is the new anchor, or null when the element was left alone, so it has to be
    // tested before use.
    html::Element* anchor = linkLikeInlineElementToAnchor(*element, "https://h.example/p");
    EXPECT_EQ(anchor == nullptr ? std::string() : anchor->outerHtml(), c.anchor);
  }
}

struct HrefCase {
  const char* href;
  std::optional<const char*> base;
  std::optional<const char*> expected;  // nothing: the attribute is gone
};

// With a base, /path and #note become full addresses, the fragment on the page itself. Without one
// they stay as written, as does //cdn.example/x, but relative/page is removed. Outer spaces are
// trimmed, and the javascript scheme is recognised in any case.
TEST(TagRules, AnchorHrefsAreMadeAbsoluteOrKeptOnlyWhenSafe) {
  const HrefCase cases[] = {
      {"/path", "https://h.example/a/b", "https://h.example/path"},
      {"#note", "https://h.example/a/b", "https://h.example/a/b#note"},
      {"/path", std::nullopt, "/path"},
      {"#note", std::nullopt, "#note"},
      {" https://h.example/x ", std::nullopt, "https://h.example/x"},
      {"//cdn.example/x", std::nullopt, "//cdn.example/x"},
      {"javascript:alert(1)", "https://h.example/", std::nullopt},
      {"JavaScript:alert(1)", "https://h.example/", std::nullopt},
      {"data:text/html,x", std::nullopt, std::nullopt},
      {"relative/page", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    auto fragment = test::parseFragment("<a>x</a>");
    html::Element* anchor = fragment.first("a");
    // Set directly on the element and not written into the markup, so the value arrives exactly as
    // in the table, spaces included.
    anchor->setAttr("href", c.href);
    normalizeAnchorHref(*anchor, c.base ? std::optional<std::string_view>(*c.base) : std::nullopt);
    const auto href = anchor->findAttr("href");
    // Stops the test if only one side has a value, since the comparison below reads both.
    ASSERT_EQ(href.has_value(), c.expected.has_value());
    if (href) {
      EXPECT_EQ(*href, *c.expected);
    }
  }
}

}  // namespace
}  // namespace ls
