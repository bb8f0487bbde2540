/*
 * Checks navigation and editing of the DOM, mostly on a small tree rebuilt for each test: a root
 * div with the paragraphs a, b and c. Edits go through the node calls and are then judged by the
 * serialized HTML, which shows order, nesting and escaping together. Refused edits report false or
 * null and must leave the tree as it was. The last test builds its own very deep tree to show that
 * reading and destroying it do not depend on stack depth.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/html/document.h"
#include "core/html/element.h"
#include "tests/core/html/html_test_util.h"

namespace ls::html {
namespace {

using testing::describe;
using testing::fragment;

class Dom : public ::testing::Test {
 protected:
  void SetUp() override {
    document = fragment("<div id=root><p id=a>A</p><p id=b>B</p><p id=c>C</p></div>");
    root = document->body()->selectFirst("#root");
    a = root->selectFirst("#a");
    b = root->selectFirst("#b");
    c = root->selectFirst("#c");
  }
  // Inner HTML: the tag of root itself is not part of the expected strings.
  std::string html() const { return root->html(); }

  // Keeps the nodes alive for the raw pointers below. Nodes taken out of the tree are still used
  // by the tests, so detaching one does not free it.
  std::unique_ptr<Document> document;
  Element* root = nullptr;
  Element* a = nullptr;
  Element* b = nullptr;
  Element* c = nullptr;
};

TEST_F(Dom, NavigatesParentsChildrenAndSiblings) {
  EXPECT_EQ(a->parent(), root);
  EXPECT_EQ(root->firstElementChild(), a);
  EXPECT_EQ(root->lastElementChild(), c);
  EXPECT_EQ(a->nextElementSibling(), b);
  EXPECT_EQ(c->previousElementSibling(), b);
  EXPECT_EQ(b->siblingIndex(), 1u);
  EXPECT_EQ(root->childNodeCount(), 3u);
  EXPECT_EQ(describe(root->children()), "a,b,c");
  EXPECT_EQ(a->firstChild()->asText()->wholeText(), "A");
  // parent() gives elements alone, so the top element has none, while parentNode() gives the
  // document above it.
  EXPECT_EQ(document->documentElement()->parent(), nullptr);
  EXPECT_EQ(document->documentElement()->parentNode(), document.get());
  EXPECT_TRUE(a->isInclusiveDescendantOf(*document));
}

TEST_F(Dom, InsertsMovesAndRemoves) {
  Element* x = document->createElement("X-Tag");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->tagName(), "x-tag");
  EXPECT_TRUE(b->before(x));
  EXPECT_EQ(html(), R"(<p id="a">A</p><x-tag></x-tag><p id="b">B</p><p id="c">C</p>)");
  EXPECT_TRUE(c->after(x));  // moved, not copied
  EXPECT_EQ(html(), R"(<p id="a">A</p><p id="b">B</p><p id="c">C</p><x-tag></x-tag>)");
  // c is already a child of root, so this moves it to the front instead of adding a second one.
  EXPECT_TRUE(root->prependChild(c));
  EXPECT_TRUE(root->insertBefore(document->createText("t"), b));
  EXPECT_EQ(html(), R"(<p id="c">C</p><p id="a">A</p>t<p id="b">B</p><x-tag></x-tag>)");
  EXPECT_TRUE(x->remove());
  EXPECT_FALSE(x->remove());
  EXPECT_EQ(x->parentNode(), nullptr);
  // A removed node stays usable and can go back in.
  EXPECT_TRUE(x->setAttr("k", "v"));
  EXPECT_TRUE(a->appendChild(x));
  EXPECT_EQ(a->html(), R"(A<x-tag k="v"></x-tag>)");
}

TEST_F(Dom, ReplacesAndUnwraps) {
  Element* figure = document->createElement("figure");
  Element* img = figure->appendElement("IMG");
  ASSERT_NE(img, nullptr);
  img->setAttr("src", "x");
  // A space cannot be part of a tag name: the call gives null and adds nothing to figure.
  EXPECT_EQ(figure->appendElement("a b"), nullptr);
  img->remove();
  EXPECT_TRUE(b->replaceWith(figure));
  EXPECT_EQ(b->parentNode(), nullptr);
  EXPECT_EQ(html(), R"(<p id="a">A</p><figure></figure><p id="c">C</p>)");
  // Replacing an element by one of its own descendants.
  Element* strong = document->createElement("strong");
  strong->appendText("in");
  a->appendChild(strong);
  // strong lies inside the element it replaces, so it must be taken out of a first. The text "A"
  // leaves the tree along with a.
  EXPECT_TRUE(a->replaceWith(strong));
  EXPECT_EQ(html(), R"(<strong>in</strong><figure></figure><p id="c">C</p>)");

  // The children take the place of root in the body, so the body now serializes to what root held
  // before.
  EXPECT_TRUE(root->unwrap());
  EXPECT_EQ(document->body()->html(), R"(<strong>in</strong><figure></figure><p id="c">C</p>)");
  EXPECT_FALSE(root->unwrap());  // already detached
  EXPECT_TRUE(figure->unwrap());  // no children: it just goes
  EXPECT_EQ(document->body()->html(), R"(<strong>in</strong><p id="c">C</p>)");
}

TEST_F(Dom, RefusesImpossibleChanges) {
  EXPECT_FALSE(a->appendChild(root));                 // a cycle
  EXPECT_FALSE(a->appendChild(a));
  EXPECT_FALSE(a->replaceWith(root));                 // an ancestor into its own subtree
  EXPECT_FALSE(a->firstChild()->appendChild(b));      // a text node holds no children
  EXPECT_FALSE(root->insertBefore(b, document->body()));  // reference is not a child
  EXPECT_FALSE(root->appendChild(document.get()));
  EXPECT_FALSE(root->appendChild(nullptr));
  auto other = fragment("<p>other</p>");
  // A node of another document is refused rather than moved across.
  EXPECT_FALSE(root->appendChild(other->body()->firstElementChild()));
  Element* detached = document->createElement("span");
  // Without a parent there is no child list in which a sibling or a replacement could be placed.
  EXPECT_FALSE(detached->before(a));
  EXPECT_FALSE(detached->after(a));
  EXPECT_FALSE(detached->replaceWith(a));
  EXPECT_FALSE(detached->unwrap());
  EXPECT_EQ(document->createElement(""), nullptr);
  EXPECT_EQ(document->createElement("a b"), nullptr);
  // Compares the whole tree after all the refusals, so an edit that was half done before it failed
  // would show here.
  EXPECT_EQ(html(), R"(<p id="a">A</p><p id="b">B</p><p id="c">C</p>)");
}

TEST_F(Dom, RenamesInPlace) {
  a->setAttr("class", "x");
  EXPECT_TRUE(a->setTagName("SECTION"));
  EXPECT_EQ(a->tagName(), "section");
  EXPECT_FALSE(a->setTagName(""));
  // A name with markup characters would end the tag early when serialized, so it is refused.
  EXPECT_FALSE(a->setTagName("p><script"));
  // The expected tag with its text is 37 characters long: 26 for the opening tag, 1 for "A" and 10
  // for the closing tag.
  EXPECT_EQ(root->html().substr(0, 37), R"(<section id="a" class="x">A</section>)");
  EXPECT_EQ(describe(root->select("section")), "a");
}

TEST_F(Dom, KeepsAttributesInOrder) {
  Element* img = document->createElement("img");
  img->setAttr("src", "a.png");
  img->setAttr("ALT", "first");
  img->setAttr("data-x", "1");
  img->setAttr("alt", "second");  // replaced in place
  EXPECT_EQ(img->outerHtml(), R"(<img src="a.png" alt="second" data-x="1">)");
  EXPECT_TRUE(img->hasAttr("Alt"));
  EXPECT_EQ(img->attr("SRC"), "a.png");
  // attr() gives an empty view for a missing attribute; findAttr() is the call that tells missing
  // from empty.
  EXPECT_EQ(img->attr("missing"), "");
  EXPECT_FALSE(img->findAttr("missing").has_value());
  EXPECT_EQ(img->findAttr("data-x"), std::optional<std::string_view>("1"));
  EXPECT_TRUE(img->removeAttr("SRC"));
  EXPECT_FALSE(img->removeAttr("src"));
  EXPECT_FALSE(img->setAttr("  ", "x"));
  const std::vector<AttributeCopy> expected{{"alt", "second"}, {"data-x", "1"}};
  EXPECT_EQ(img->attributesCopy(), expected);
  // Walks a copy, since removing entries while looping over the live list would change it under
  // the loop.
  for (const AttributeCopy& attribute : img->attributesCopy()) img->removeAttr(attribute.name);
  EXPECT_TRUE(img->attributes().empty());
}

TEST_F(Dom, RemovesTheMatchingAttributesAndKeepsTheRestInOrder) {
  auto parsed = fragment("<p data-a=1 class=k data-b=2 style=s id=i data-c=3>x</p>");
  Element* p = parsed->body()->selectFirst("p");
  std::vector<std::string> seen;
  // seen records each attribute the predicate is shown. All six must appear once and in order, so
  // that a removal does not make the scan skip the neighbour that moves up.
  const std::size_t removed = p->removeAttrsIf([&](const Attribute& attribute) {
    seen.emplace_back(attribute.name());
    return attribute.name().starts_with("data-");
  });
  EXPECT_EQ(removed, 3u);
  EXPECT_EQ(seen, (std::vector<std::string>{"data-a", "class", "data-b", "style", "id", "data-c"}));
  EXPECT_EQ(p->outerHtml(), R"(<p class="k" style="s" id="i">x</p>)");
  EXPECT_EQ(p->removeAttrsIf([](const Attribute&) { return false; }), 0u);
  // The first call took the 3 data- attributes out of 6, which leaves class, style and id for this
  // one.
  EXPECT_EQ(p->removeAttrsIf([](const Attribute&) { return true; }), 3u);
  EXPECT_EQ(p->outerHtml(), "<p>x</p>");
}

TEST_F(Dom, ReadsClassTokens) {
  // Spaces, a tab and a newline all separate tokens, and the blanks at both ends must not produce
  // empty ones.
  a->setAttr("class", "  Photo\twx_img_placeholder \n larkspan-x ");
  EXPECT_TRUE(a->hasClass("photo"));
  EXPECT_TRUE(a->hasClass("WX_IMG_PLACEHOLDER"));
  // Whole tokens are compared, so "larkspan" does not match "larkspan-x". Case is ignored here,
  // while classNames() keeps it as written.
  EXPECT_FALSE(a->hasClass("larkspan"));
  const std::vector<std::string_view> expected{"Photo", "wx_img_placeholder", "larkspan-x"};
  EXPECT_EQ(a->classNames(), expected);
  EXPECT_EQ(a->id(), "a");
}

TEST_F(Dom, SetsAndReadsText) {
  root->setText("a < b");
  EXPECT_EQ(root->html(), "a &lt; b");
  // setText() replaced the children of root, so a is detached but can still be asked for its
  // parent.
  EXPECT_EQ(a->parentNode(), nullptr);
  Element* script = document->createElement("script");
  script->setText("if (a < b) x();");
  // Script content is held as a data node and written out unescaped; turning "<" into "&lt;" there
  // would change the script.
  EXPECT_TRUE(script->firstChild()->isData());
  EXPECT_EQ(script->outerHtml(), "<script>if (a < b) x();</script>");
  root->removeChildren();
  EXPECT_FALSE(root->hasChildNodes());
}

TEST(DomTeardown, DeepTreesBuiltThroughTheApiGoWithoutRecursion) {
  auto document = Document::createShell();
  Element* at = document->body();
  // With 200000 levels, code that calls itself once per level would be likely to exhaust the
  // stack.
  for (int i = 0; i < 200000; ++i) {
    Element* child = document->createElement("div");
    ASSERT_TRUE(at->appendChild(child));
    at = child;
  }
  at->appendText("deep");
  EXPECT_EQ(document->body()->text(), "deep");
  // "<div>" and "</div>" take 5 + 6 = 11 characters per level and "deep" adds 4, which makes
  // 2200004.
  EXPECT_EQ(document->body()->html().size(), 200000u * 11 + 4);
  // The outermost div has no div above it, so one fewer than 200000 match.
  EXPECT_EQ(document->select("div div").size(), 199999u);
  // Destroys the whole chain inside the test, where destructors nested level by level would
  // overflow the stack.
  document.reset();
}

}  // namespace
}  // namespace ls::html
