/*
 * Checks the passes that remove ChatGPT's layout wrappers and styling classes while keeping text
 * and meaningful markup. A token test tells styling classes from others, a wrapper test sorts
 * elements into hidden, presentational or kept, and the collapse pass repeats until nothing
 * changes. A further pass strips the styling classes that remain. A recorded conversation then
 * goes through these and the turn, code and citation passes twice, to show that a second run
 * changes nothing.
 */
#include "core/cleaning/chatgpt_wrappers.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cleaning/site_normalizers.h"
#include "sanitizer_test_util.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

TEST(ChatGPTPresentationClasses, RecogniseUtilityTokens) {
  // Punctuation such as a colon, bracket or slash marks a token as styling, and so do certain
  // plain words like flex, in lower case. An underscore counts inside a token but not at its start
  // or end. The language- and larkspan- prefixes take priority, so language-a:b is kept in spite
  // of its colon.
  const struct {
    const char* token;
    bool expected;
  } cases[] = {
      {"mt-4", true},         {"md:flex", true},      {"w-[10px]", true},   {"hover:bg-gray", true},
      {"x.y", true},          {"a(b)", true},         {"a@b", true},        {"!p-0", true},
      {"w-1/2", true},        {"ͼ1a", true},          {"cm-line", true},    {"flex", true},
      {"sr-only", true},      {"markdown", true},     {"text_base", true},  {"a_b_c", true},
      {"foo", false},         {"Flex", false},        {"_a", false},        {"a_", false},
      {"language-py", false}, {"larkspan-x", false},  {"language-a:b", false}, {"results", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(isChatGPTPresentationClassToken(c.token), c.expected);
  }
}

TEST(ChatGPTDeadWrappers, ClassifyWrappers) {
  // The attributes dir, aria-hidden and lang do not save a wrapper, while an id, a style even when
  // empty, or a data- attribute does. DATA-HREF can be found below as data-href because HTML
  // parsing lowers attribute names.
  auto fragment = test::parseFragment(
      R"(<div id="a"></div><span class="flex  mt-2" dir="auto" aria-hidden="true"></span><span class="hidden mt-2"></span>)"
      R"(<div class="foo"></div><div style="" class="flex"></div><div data-message-id="1"></div><div data-ls-x=""></div>)"
      R"(<div DATA-HREF="x"></div><div class=" " lang="en"></div>)");
  const auto kind = [&](std::string_view css) { return chatGPTDeadWrapperKind(*fragment.first(css)); };
  EXPECT_EQ(kind("#a"), std::nullopt);
  EXPECT_EQ(kind("span[dir]"), ChatGPTDeadWrapper::presentational);
  // hidden outweighs the mt-2 beside it. The difference matters: hidden spans are removed with
  // their text, while presentational ones can be unwrapped.
  EXPECT_EQ(kind("span.hidden"), ChatGPTDeadWrapper::visuallyHidden);
  EXPECT_EQ(kind("div.foo"), std::nullopt);
  EXPECT_EQ(kind("div[style]"), std::nullopt);
  EXPECT_EQ(kind("div[data-message-id]"), std::nullopt);
  EXPECT_EQ(kind("div[data-ls-x]"), std::nullopt);
  EXPECT_EQ(kind("div[data-href]"), std::nullopt);
  EXPECT_EQ(kind("div[lang]"), ChatGPTDeadWrapper::presentational);
}

TEST(ChatGPTDeadWrappers, CollapseUntilNothingChanges) {
  // The result depends on the content. A div around blocks is unwrapped, but one holding bare text
  // stays. A blank span leaves its space behind so that a and b do not run together, while a blank
  // div is dropped. Each decision looks at the result so far: once the inner span is unwrapped,
  // its div holds bare text and stays.
  const struct {
    const char* name;
    const char* input;
    const char* expected;
  } cases[] = {
      {"hidden spans go with their text", R"(<p>a<span class="sr-only">hidden text</span></p>)", "<p>a</p>"},
      {"a wrapper of blocks is unwrapped", R"(<div class="flex items-center"><p>1</p><p>2</p></div>)", "<p>1</p><p>2</p>"},
      {"a wrapper of text stays", R"(<div class="flex items-center">text</div>)", R"(<div class="flex items-center">text</div>)"},
      {"meaningful attributes and tokens keep wrappers",
       R"(<div id="x" class="flex"><p>a</p></div><div class="foo"><p>b</p></div><div data-ls-v="1"><p>c</p></div>)",
       R"(<div id="x" class="flex"><p>a</p></div><div class="foo"><p>b</p></div><div data-ls-v="1"><p>c</p></div>)"},
      {"a blank span is unwrapped so the space survives", R"(<p>a<span class="inline"> </span>b</p>)", "<p>a b</p>"},
      {"a span holding a comment is unwrapped", R"(<p>a<span class="x-y"><!--c--></span>b</p>)", "<p>a<!--c-->b</p>"},
      {"an empty span and a blank div go", R"(<p>a<span class="x-y"></span>b</p><div class="flex"> </div>)", "<p>ab</p>"},
      {"inline utility spans are unwrapped", R"(<p><span class="font-semibold">bold</span> move</p>)", "<p>bold move</p>"},
      {"nested wrappers collapse", R"(<div class="a-b"><div class="c-d"><span class="e-f"><p>x</p></span></div></div>)",
       "<p>x</p>"},
      {"a div left holding text after an inner unwrap stays",
       R"(<div class="a-b"><span class="c-d">t</span></div>)", R"(<div class="a-b">t</div>)"},
      {"ignored attributes", R"(<div dir="auto" role="presentation" class="flex"><ul><li>x</li></ul></div>)",
       "<ul><li>x</li></ul>"},
  };
  for (const auto& c : cases) test::expectGolden(c, collapseChatGPTDeadWrappers);
}

TEST(ChatGPTPresentationClasses, StripKeepsMeaningfulTokensInOrder) {
  auto fragment = test::parseFragment(
      R"(<p class="mt-4 language-python larkspan-x foo">a</p><p class="flex mt-4 ͼ1a cm-line text_base">b</p>)");
  // Shows that the pass changes descendants and not the root it is given. html() does not print
  // the root, so its class is checked separately.
  fragment.root->setAttr("class", "mt-4");
  stripChatGPTPresentationClasses(*fragment.root);
  EXPECT_EQ(fragment.html(), R"(<p class="language-python larkspan-x foo">a</p><p>b</p>)");
  EXPECT_EQ(fragment.root->attr("class"), "mt-4");
}

TEST(ChatGPTPageHelpers, TokensPiecesAndChildren) {
  auto fragment = test::parseFragment("<div class=\" a\u00a0b\tc \">x <b> y </b><!--c--> <i></i></div>");
  html::Element* div = fragment.first("div");
  // The no-break space separates tokens just as the blank and the tab do.
  EXPECT_EQ(chatGPTClassTokens(*div), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(chatGPTTextPieces(*div), (std::vector<std::string>{"x", "y"}));
  // The three are the text x, the b and the i; the comment and the blank text after it do not
  // count.
  EXPECT_EQ(chatGPTMeaningfulChildNodes(*div).size(), 3u);
  EXPECT_FALSE(hasChatGPTProtectedAttributes(*div));
  div->setAttr("Data-Larkspan-Source", "chatgpt");
  EXPECT_TRUE(hasChatGPTProtectedAttributes(*div));
}

// A shared conversation as the capture script records it, after the ChatGPT passes in the order
// the sanitiser runs them.
TEST(ChatGPTPasses, SharedConversationFixture) {
  const auto read = [](const std::string& name) {
    return test::fileBytes(test::fixturesDir() / "cleaning" / "chatgpt" / name);
  };
  const std::string input = read("shared_conversation.html");
  ASSERT_FALSE(input.empty());
  auto fragment = test::parseFragment(input);
  // Stripping has to follow collapsing: sr-only itself counts as a styling class, so stripping
  // first would remove the sign by which hidden text is found and leave that text in the article.
  const auto runPasses = [](html::Element& root) {
    const std::optional<std::string_view> base = "https://chatgpt.com/share/6650aa-demo";
    normalizeChatGPTTurns(root);
    normalizeChatGPTCodeMirrorBlocks(root);
    normalizeChatGPTInlineCitationCapsules(root, base);
    normalizeChatGPTCitationCards(root, base);
    collapseChatGPTDeadWrappers(root);
    stripChatGPTPresentationClasses(root);
  };
  runPasses(*fragment.root);
  const std::string once = fragment.html();
  // The stored file ends with a newline that html() does not add.
  EXPECT_EQ(once + "\n", read("shared_conversation.expected.html"));

  // Stored articles are cleaned again later; their own markup must come through unchanged.
  runPasses(*fragment.root);
  EXPECT_EQ(fragment.html(), once);
}

TEST(ChatGPTPasses, DeepWrappersAreWalkedWithoutRecursion) {
  auto fragment = test::parseFragment("");
  html::Element* at = fragment.root;
  // Each wrapper is presentational and holds a single element, so the whole chain has to vanish
  // and leave the paragraph.
  for (int i = 0; i < 100000; ++i) {
    html::Element* child = fragment.document->createElement(i % 2 == 0 ? "div" : "span");
    child->setAttr("class", "flex mt-2");
    at->appendChild(child);
    at = child;
  }
  html::Element* paragraph = fragment.document->createElement("p");
  paragraph->appendText("x");
  at->appendChild(paragraph);
  collapseChatGPTDeadWrappers(*fragment.root);
  stripChatGPTPresentationClasses(*fragment.root);
  EXPECT_EQ(fragment.html(), "<p>x</p>");
}

}  // namespace
}  // namespace ls
