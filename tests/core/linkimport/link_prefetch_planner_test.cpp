/*
 * Runs LinkPrefetchPlanner::plan over small HTML snippets and compares the import requests it
 * returns. The planner helper below fixes the clock and numbers the ids, so a test can state
 * request times and ids exactly. A plan call takes the page's HTML, its own address and its
 * article id; the address serves both to resolve relative links and to recognise links back to the
 * page itself. The options given to the planner are the on/off switch and the largest number of
 * requests.
 */
#include "core/linkimport/link_prefetch_planner.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

const Timestamp kNow{std::chrono::seconds(1715000000)};

LinkPrefetchPlanner planner(LinkPrefetchOptions options) {
  // The count sits behind a shared pointer because a lambda's by-value captures are const, and so
  // copies of the generator go on with one sequence. It is raised before use, so the first id ends
  // in 1.
  auto counter = std::make_shared<int>(0);
  return LinkPrefetchPlanner(options, std::make_shared<ManualClock>(kNow), [counter] {
    BridgeUuid id;
    id.bytes[15] = static_cast<std::uint8_t>(++*counter);
    return id;
  });
}

std::vector<std::string> targets(const std::vector<ArticleLinkImportRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(r.targetUrl);
  return out;
}

// The blanks around the address are deliberate: referrerSourceUrl is expected without them, so the
// planner has to trim before it resolves links.
constexpr const char* kSource = "  https://blog.example.com/2024/05/post.html  ";

TEST(LinkPrefetchPlanner, BuildsOneRequestPerAcceptedLinkInDocumentOrder) {
  const char* html =
      "<h1>Title</h1>"
      "<p>First we read <a href=\"/2024/04/earlier.html\"> the earlier post </a>. Then more.</p>"
      "<p>另见<a href='https://other.example.org/a/b?utm_source=x'>这篇文章</a>。后面的话。</p>";
  auto requests = planner({true, 5}).plan(html, kSource, 42);
  ASSERT_EQ(requests.size(), 2u);
  const ArticleLinkImportRequest& first = requests[0];
  EXPECT_EQ(first.id.bytes[15], 1);
  EXPECT_EQ(first.requestedAt, kNow);
  EXPECT_EQ(first.rawUrl, "/2024/04/earlier.html");
  EXPECT_EQ(first.targetUrl, "https://blog.example.com/2024/04/earlier.html");
  EXPECT_EQ(first.normalizedTargetUrl, "https://blog.example.com/2024/04/earlier.html");
  EXPECT_EQ(first.referrerArticleId, 42);
  EXPECT_EQ(first.referrerSourceUrl, "https://blog.example.com/2024/05/post.html");
  EXPECT_EQ(first.anchorText, "the earlier post");
  // The anchor text is trimmed, but the sentence keeps the blank from inside the link, hence the
  // gap before the full stop. "Then more." belongs to the next sentence and is left out.
  EXPECT_EQ(first.surroundingSentence, "First we read the earlier post .");
  EXPECT_EQ(first.trigger, ArticleLinkImportTrigger::prefetch);
  EXPECT_EQ(first.priority, ArticleLinkImportPriority::low);
  // The utm_source parameter is dropped in the normalized form.
  EXPECT_EQ(requests[1].normalizedTargetUrl, "https://other.example.org/a/b");
  EXPECT_EQ(requests[1].surroundingSentence, "另见这篇文章。");
}

TEST(LinkPrefetchPlanner, SkipsRefusedRepeatedAndSelfLinksAndStopsAtTheLimit) {
  std::string html =
      "<a href='#comments'>comments</a>"
      "<a href=''>this page</a>"
      "<a href='post.html?utm_medium=share'>this page again</a>"
      "<a href='mailto:me@example.com'>mail</a>"
      "<a href='https://twitter.com/intent/tweet?url=https://a.com'>tweet</a>"
      "<a href='/login'>log in</a>"
      "<a href='/images/a.png'>image</a>"
      "<a>no href</a>"
      "<a href='https://example.org/one'>1</a>"
      "<a href='https://www.example.org/one/#top'>1 again</a>";
  // Adds seven more good links, so eight distinct ones compete for five places.
  for (int i = 2; i <= 8; ++i) html += "<a href='https://example.org/n" + std::to_string(i) + "'>n</a>";
  auto requests = planner({true, 5}).plan(html, kSource, 1);
  EXPECT_EQ(targets(requests), (std::vector<std::string>{"https://example.org/one", "https://example.org/n2",
                                                         "https://example.org/n3", "https://example.org/n4",
                                                         "https://example.org/n5"}));
}

TEST(LinkPrefetchPlanner, PlansNothingWhenDisabledOrWithoutALimit) {
  const char* html = "<a href='https://example.org/one'>1</a>";
  EXPECT_TRUE(planner({false, 5}).plan(html, kSource, 1).empty());
  EXPECT_TRUE(planner({true, 0}).plan(html, kSource, 1).empty());
  EXPECT_TRUE(planner({true, -3}).plan(html, kSource, 1).empty());
  // The same HTML does give a request here, so the empty results above come from the options and
  // not from the link.
  EXPECT_EQ(planner({true, 1}).plan(html, kSource, 1).size(), 1u);
  EXPECT_TRUE(planner({true, 5}).plan("", kSource, 1).empty());
}

TEST(LinkPrefetchPlanner, CutsLongAnchorTextAndContext) {
  std::string anchor(300, 'a');
  std::string sentence(600, 'b');
  std::string html = "<p>" + sentence + " <a href='https://example.org/x'>" + anchor + "</a></p>";
  auto requests = planner({true, 5}).plan(html, kSource, 1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].anchorText, std::string(240, 'a'));
  // The whole sentence would be 600 + 1 + 300 = 901 characters; the cut keeps its first 500, which
  // are all 'b'.
  EXPECT_EQ(requests[0].surroundingSentence, std::string(500, 'b'));
}

TEST(LinkPrefetchPlanner, AbsoluteLinksWorkWithoutAUsableSource) {
  const char* html = "<a href='https://example.org/x'>x</a><a href='/relative'>r</a>";
  // Without a usable base "/relative" cannot be resolved and is skipped, and it does not spoil the
  // absolute link beside it.
  EXPECT_EQ(targets(planner({true, 5}).plan(html, "not a url", 1)),
            (std::vector<std::string>{"https://example.org/x"}));
}

}  // namespace
}  // namespace ls
