/*
 * Checks the passes that tidy ChatGPT turns and source links in parsed HTML. One marks who is
 * speaking, one rebuilds small inline source links as capsules, and one gathers larger source
 * cards into a single list at the end. Most cases are rows of input and expected markup, with two
 * helpers writing the expected capsule and list. The last test runs the passes in that order; a
 * link already made into a capsule is not gathered as a card.
 */
#include "core/cleaning/chatgpt_citations.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cleaning/site_normalizers.h"
#include "sanitizer_test_util.h"

namespace ls {
namespace {

using test::expectGolden;
using test::GoldenCase;

constexpr std::string_view kFavicon = "https://www.google.com/s2/favicons?domain=example.com";

// Writes the expected capsule. An empty icon or count leaves its element out altogether, which is
// how a rejected icon shows in the result. Values are inserted without escaping.
std::string capsule(std::string_view href, std::string_view icon, std::string_view domain, std::string_view count = {}) {
  std::string out = R"(<a data-ls-citation="" href=")" + std::string(href) + R"(" target="_blank" rel="noreferrer">)";
  if (!icon.empty()) out += R"(<img data-ls-citation-icon="" src=")" + std::string(icon) + R"(" alt="">)";
  out += R"(<span data-ls-citation-domain="">)" + std::string(domain) + "</span>";
  if (!count.empty()) out += R"(<span data-ls-citation-count="">)" + std::string(count) + "</span>";
  return out + "</a>";
}

std::string sourceList(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  std::string out = R"(<details class="larkspan-citation-sources"><summary>引用来源</summary><ol>)";
  for (const auto& [href, title] : entries)
    out += R"(<li><a href=")" + std::string(href) + R"(" target="_blank" rel="noreferrer">)" + std::string(title) + "</a></li>";
  return out + "</ol></details>";
}

TEST(ChatGPTTurns, MarkUserAndAssistantMessages) {
  // Roles match regardless of letter case and of spaces around them. A matched div becomes a
  // section, loses its role attribute and keeps others such as data-message-id, while system and
  // tool turns are left as they were.
  auto fragment = test::parseFragment(
      R"(<div data-message-author-role=" User " data-message-id="1">hi</div><div data-message-author-role="ASSISTANT">yo</div>)"
      R"(<div data-message-author-role="system">s</div><div data-message-author-role="tool">t</div>)");
  normalizeChatGPTTurns(*fragment.root);
  EXPECT_EQ(fragment.html(),
            R"(<section data-message-id="1" data-ls-turn="user">hi</section><section data-ls-turn="assistant">yo</section>)"
            R"(<div data-message-author-role="system">s</div><div data-message-author-role="tool">t</div>)");
}

TEST(ChatGPTCitationCapsules, RebuildInlineSourceLinks) {
  // This image has no size classes, so its address is all that can mark it as an icon.
  const std::string favicon = R"(<img src=")" + std::string(kFavicon) + R"(">)";
  // A link becomes a capsule when it has one icon and a short label: 64 characters pass, 65 do
  // not. The first count is kept, so +3 is dropped. Without a label the host is used, after
  // cutting www and the character that follows: awwwxsite.com loses wwwx and gives asite.com. An
  // unusable target leaves the link as it is, while an unusable icon costs the icon but not the
  // capsule.
  const GoldenCase cases[] = {
      {"icon, domain and the first count",
       R"(<p>See <a href="https://www.example.com/page" class="x">)" + favicon +
           R"(<span>Site Name</span><span>+2</span><span>+3</span></a> here</p>)",
       "<p>See " + capsule("https://www.example.com/page", kFavicon, "Site Name", "+2") + " here</p>"},
      {"small square icon qualifies",
       R"(<p><a href="https://a.example/"><img class="h-3 W-3" src="https://a.example/i.png">A</a></p>)",
       "<p>" + capsule("https://a.example/", "https://a.example/i.png", "A") + "</p>"},
      {"two images do not", R"(<p><a href="https://a.example/">)" + favicon + favicon + "</a></p>",
       R"(<p><a href="https://a.example/">)" + favicon + favicon + "</a></p>"},
      {"65 characters do not", R"(<p><a href="https://a.example/">)" + favicon + std::string(65, 'x') + "</a></p>",
       R"(<p><a href="https://a.example/">)" + favicon + std::string(65, 'x') + "</a></p>"},
      {"64 characters do", R"(<p><a href="https://a.example/">)" + favicon + std::string(64, 'x') + "</a></p>",
       "<p>" + capsule("https://a.example/", kFavicon, std::string(64, 'x')) + "</p>"},
      {"links inside a citation block stay",
       R"(<div class="citation-list"><a href="https://a.example/">)" + favicon + "A</a></div>",
       R"(<div class="citation-list"><a href="https://a.example/">)" + favicon + "A</a></div>"},
      {"a chain of wrapping spans is replaced as a whole",
       R"(<p>x <span><span> <a href="https://a.example/">)" + favicon + "A</a> </span></span> y</p>",
       "<p>x " + capsule("https://a.example/", kFavicon, "A") + " y</p>"},
      {"a span that holds more text stays",
       R"(<p><span>text <a href="https://a.example/">)" + favicon + "A</a></span></p>",
       "<p><span>text " + capsule("https://a.example/", kFavicon, "A") + "</span></p>"},
      {"host fallback without labels", R"(<p><a href="https://www.example.com/a">)" + favicon + "</a></p>",
       "<p>" + capsule("https://www.example.com/a", kFavicon, "example.com") + "</p>"},
      {"every www run and the character after it go",
       R"(<p><a href="https://awwwxsite.com/">)" + favicon + "</a></p>",
       "<p>" + capsule("https://awwwxsite.com/", kFavicon, "asite.com") + "</p>"},
      {"relative targets resolve against the page",
       R"(<p><a href="/ref">)" + favicon + "<span>Ref</span></a></p>",
       "<p>" + capsule("https://chatgpt.com/ref", kFavicon, "Ref") + "</p>"},
      {"unusable targets stay links",
       R"html(<p><a href="javascript:void(0)">)html" + favicon + "<span>Ref</span></a></p>",
       R"html(<p><a href="javascript:void(0)">)html" + favicon + "<span>Ref</span></a></p>"},
      {"unsafe icons are left out",
       R"(<p><a href="https://a.example/"><img class="h-3 w-3" src="data:image/png;base64,AAAA"><span>A</span></a></p>)",
       "<p>" + capsule("https://a.example/", "", "A") + "</p>"},
  };
  for (const auto& c : cases)
    expectGolden(c, [](html::Element& root) {
      // The base address matters for the /ref row, which resolves from the root of the site and
      // not to a path under /share/.
      normalizeChatGPTInlineCitationCapsules(root, "https://chatgpt.com/share/abc");
    });
}

TEST(ChatGPTCitationCards, GatherSourcesIntoOneList) {
  // A card needs a picture to be gathered; the row whose card has none comes out unchanged.
  const std::string thumb = R"(<img src="https://example.com/t.jpg">)";
  const GoldenCase cases[] = {
      {"same target and title give one entry",
       R"(<p>a</p><div class="citation-card">)" + thumb + R"(<a href="https://example.com/a">Title A</a></div>)" +
           R"(<div class="source-card">)" + thumb + R"(<a href="https://example.com/a">Title A</a></div>)",
       "<p>a</p>" + sourceList({{"https://example.com/a", "Title A"}})},
      {"different titles give two entries",
       R"(<div class="citation">)" + thumb + R"(<a href="https://example.com/a">One</a></div><div class="citation">)" + thumb +
           R"(<a href="https://example.com/a">Two</a></div>)",
       sourceList({{"https://example.com/a", "One"}, {"https://example.com/a", "Two"}})},
      {"a title equal to the host falls back to the host",
       R"(<li role="Reference">)" + thumb + R"(<a href="https://www.example.com/a" aria-label=" Example.COM ">x</a></li>)",
       sourceList({{"https://www.example.com/a", "example.com"}})},
      {"a trailing host is cut from the title",
       R"(<aside data-testid="webpage-citation">)" + thumb + R"(<a href="https://example.com/a" title="Page name example.com">x</a></aside>)",
       sourceList({{"https://example.com/a", "Page name"}})},
      {"a link with a site logo is a card on its own",
       R"(<p>a</p><a href="https://news.example/s"><img src="https://news.example/logo.svg">Story of the day</a>)",
       "<p>a</p>" + sourceList({{"https://news.example/s", "Story of the day"}})},
      {"a card without a usable target stays",
       R"(<div class="citation">)" + thumb + R"html(<a href="javascript:x()">bad</a></div>)html",
       R"(<div class="citation">)" + thumb + R"html(<a href="javascript:x()">bad</a></div>)html"},
      {"only the outermost card is taken",
       R"(<section class="sources"><div class="citation-card">)" + thumb +
           R"(<a href="https://example.com/inner">Inner</a></div></section>)",
       sourceList({{"https://example.com/inner", "Inner"}})},
      {"capsules and cards without pictures are left",
       capsule("https://a.example/", "", "A") + R"(<div class="citation"><a href="https://b.example/">B</a></div>)",
       capsule("https://a.example/", "", "A") + R"(<div class="citation"><a href="https://b.example/">B</a></div>)"},
      {"no cards, no list", "<p>plain</p>", "<p>plain</p>"},
  };
  for (const auto& c : cases)
    expectGolden(c, [](html::Element& root) { normalizeChatGPTCitationCards(root, "https://chatgpt.com/share/abc"); });
}

TEST(ChatGPTCitationCards, TrailingLocationsLeaveTheTitle) {
  // The end of the title is cut when it names the host or the link's address, ignoring case:
  // example.com/a matches although the link has a scheme and a closing slash. A space must stand
  // before it, so Titleexample.com is kept. An empty result means the title held nothing but the
  // host. The last row gives no host, so the match comes from the link, and Ü is folded to ü.
  const struct {
    const char* title;
    const char* href;
    const char* host;
    const char* expected;
  } cases[] = {
      {"Example Domain example.com", "https://example.com/", "example.com", "Example Domain"},
      {" EXAMPLE.COM ", "https://example.com", "example.com", ""},
      {"Page example.com/a", "HTTPS://example.com/a/", "example.com", "Page"},
      {"Title", "https://example.com/", "example.com", "Title"},
      {"Titleexample.com", "https://example.com/", "example.com", "Titleexample.com"},
      {"Über Über.de", "https://über.de", "", "Über"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(trimmingTrailingCitationLocation(c.title, c.href, c.host), c.expected);
  }
}

TEST(ChatGPTCitationCards, DeepNestingIsWalkedWithoutRecursion) {
  auto fragment = test::parseFragment("");
  html::Element* at = fragment.root;
  // At this depth a recursive walk would be likely to exhaust the call stack.
  for (int i = 0; i < 100000; ++i) {
    html::Element* child = fragment.document->createElement(i % 2 == 0 ? "div" : "span");
    // Multiples of 1000 are even, so the class lands on divs. The div from the first step encloses
    // all the others, and taking it as the card removes the whole chain.
    if (i % 1000 == 0) child->setAttr("class", "source");
    at->appendChild(child);
    at = child;
  }
  html::Element* link = fragment.document->createElement("a");
  link->setAttr("href", "https://example.com/deep");
  // The image has neither address nor class, so the capsule pass leaves the link alone, yet it is
  // picture enough for a card.
  link->appendChild(fragment.document->createElement("img"));
  at->appendChild(link);
  normalizeChatGPTTurns(*fragment.root);
  normalizeChatGPTInlineCitationCapsules(*fragment.root, std::nullopt);
  normalizeChatGPTCitationCards(*fragment.root, std::nullopt);
  // The link has no text, so its title falls back to the host.
  EXPECT_EQ(fragment.html(), sourceList({{"https://example.com/deep", "example.com"}}));
}

}  // namespace
}  // namespace ls
