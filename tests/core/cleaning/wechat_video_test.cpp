/*
 * Checks that WeChat video modules in captured HTML become link cards, and that leftover player
 * markup is found in an HTML string. The table test runs promoteWeChatVideoModules on an input
 * with that case's base URL and compares the outcome with markup assembled by card(). The
 * remaining tests call the id lookup, the element predicates and the residue check directly, then
 * run the promotion on a very deep tree. The tests share constants and card() but no mutable
 * state, so their order does not matter.
 */
#include "core/cleaning/wechat_video.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/cleaning/site_normalizers.h"
#include "sanitizer_test_util.h"

namespace ls {
namespace {

constexpr std::string_view kArticle = "https://mp.weixin.qq.com/s/abc";
// The link in a card when the base URL is a web address. It points at the article page; the
// player's own address, such as the v.qq.com one in the frame cases, does not appear in the card.
constexpr std::string_view kArticleLink =
    R"(<a data-ls-video-link="" href="https://mp.weixin.qq.com/s/abc" target="_blank" rel="noreferrer">视频 · 在原文中观看</a>)";
constexpr std::string_view kBareLink = R"(<a data-ls-video-link="">视频 · 在原文中观看</a>)";

// The attributes go straight after the closing quote of "wechat", so a non-empty argument must
// begin with a blank. An empty cover leaves the img out altogether instead of writing one with an
// empty src.
std::string card(std::string_view attributes, std::string_view cover, std::string_view link) {
  std::string out = "<section data-ls-video=\"wechat\"" + std::string(attributes) + ">";
  if (!cover.empty()) out += "<img src=\"" + std::string(cover) + "\" alt=\"视频封面\">";
  return out + std::string(link) + "</section>";
}

struct PromotionCase {
  const char* name;
  std::string input;
  // A view, so it must refer to text that outlives the table; the cases use literals and kArticle.
  // With nullopt, only the markup can tell that the page is from WeChat.
  std::optional<std::string_view> baseUrl;
  std::string expected;
};

// A module with a wxv_ id or a container id is recognised by itself, while a bare video frame
// without an id also needs a WeChat page, known from the base URL or from the capture marker.
// Nested modules give one card: the container js_mp_video_container_0 holds no video id, so wxv_77
// is read from the frame inside it and both vanish together.
TEST(WeChatVideoPromotion, ReplacesOutermostModulesByCards) {
  // The prefix is 22 characters long, so 138 letters bring the URI to exactly 160, a length that
  // must still be refused as a cover.
  const std::string dataUri160 = "data:image/png;base64," + std::string(160 - 22, 'A');
  // Covers are searched in passes. Attributes come first, data-cover before data-poster; then an
  // image inside a poster element, whatever its host; last, other images in the module. That last
  // pass is strict: of the four images in its case, the avatar, the profile picture and the
  // cdn.example one are skipped, and the mmbiz.qpic.cn one wins although its host is written in
  // capitals.
  const PromotionCase cases[] = {
      {"span module with id and cover",
       R"(<p>a</p><span class="video_iframe" data-mpvid="wxv_3021abc-x_9" data-cover="https://mmbiz.qpic.cn/c.jpg"></span>)",
       kArticle,
       "<p>a</p>" + card(R"( data-ls-video-id="wxv_3021abc-x_9")", "https://mmbiz.qpic.cn/c.jpg", kArticleLink)},
      {"id taken from the container's own id",
       R"(<div id="js_mpvedio_wrapper_wxv_123"><div class="player">play</div></div>)", kArticle,
       card(R"( data-ls-video-id="wxv_123")", "", kArticleLink)},
      {"container and inner frame make one card",
       R"(<div id="js_mp_video_container_0"><iframe class="video_iframe" data-src="https://v.qq.com/x?vid=wxv_77"></iframe></div><p>after</p>)",
       kArticle, card(R"( data-ls-video-id="wxv_77")", "", kArticleLink) + "<p>after</p>"},
      {"frame without id on another site stays",
       R"(<iframe class="video_iframe" data-src="https://v.qq.com/x"></iframe>)", "https://example.com/post",
       R"(<iframe class="video_iframe" data-src="https://v.qq.com/x"></iframe>)"},
      {"frame without id on a WeChat page becomes a card without id",
       R"(<iframe class="video_iframe" data-src="https://v.qq.com/x"></iframe>)", kArticle,
       card("", "", kArticleLink)},
      {"the capture marker makes a WeChat page without a base URL",
       R"(<div data-larkspan-source="wechat"><span class="Video_Iframe"></span></div>)", std::nullopt,
       R"(<div data-larkspan-source="wechat">)" + card("", "", kBareLink) + "</div>"},
      {"percent-encoded cover is decoded",
       R"(<span class="video_iframe" data-vid="wxv_1" data-cover="https%3A%2F%2Fmmbiz.qpic.cn%2Fmmbiz_jpg%2Fx.jpg"></span>)",
       kArticle, card(R"( data-ls-video-id="wxv_1")", "https://mmbiz.qpic.cn/mmbiz_jpg/x.jpg", kArticleLink)},
      {"short data URI cover is refused and the next candidate wins",
       R"(<span class="video_iframe" data-vid="wxv_1" data-cover=")" + dataUri160 +
           R"(" data-poster="https://mmbiz.qpic.cn/p.jpg"></span>)",
       kArticle, card(R"( data-ls-video-id="wxv_1")", "https://mmbiz.qpic.cn/p.jpg", kArticleLink)},
      {"poster image of any host is the second pass",
       R"(<div id="js_mp_video_container_1"><div class="js_video_poster"><img src="https://cdn.example/p.jpg"></div></div>)",
       kArticle, card("", "https://cdn.example/p.jpg", kArticleLink)},
      {"account chrome and foreign hosts never give the cover in the third pass",
       R"(<div id="js_mp_video_container_1"><div class="account_avatar"><img src="https://mmbiz.qpic.cn/avatar.jpg"></div>)"
       R"(<div id="js_profile"><img src="https://mmbiz.qpic.cn/profile.jpg"></div><img src="https://cdn.example/x.jpg">)"
       R"(<img src="https://MMBIZ.qpic.cn/frame.jpg"></div>)",
       kArticle, card("", "https://mmbiz.qpic.cn/frame.jpg", kArticleLink)},
      {"relative cover is made absolute",
       R"(<span class="video_iframe" data-vid="wxv_1" data-cover="/cover.jpg"></span>)", kArticle,
       card(R"( data-ls-video-id="wxv_1")", "https://mp.weixin.qq.com/cover.jpg", kArticleLink)},
      {"no base URL: link without target", R"(<span class="video_iframe" data-vid="wxv_1"></span>)", std::nullopt,
       card(R"( data-ls-video-id="wxv_1")", "", kBareLink)},
      {"base URL that is no web address: link without target",
       R"(<span class="video_iframe" data-vid="wxv_1"></span>)", "ftp://files.example/v",
       card(R"( data-ls-video-id="wxv_1")", "", kBareLink)},
      {"two sibling modules", R"(<span class="video_iframe" data-vid="wxv_a"></span><span class="video_iframe" data-vid="wxv_b"></span>)",
       kArticle, card(R"( data-ls-video-id="wxv_a")", "", kArticleLink) + card(R"( data-ls-video-id="wxv_b")", "", kArticleLink)},
  };
  for (const auto& c : cases)
    test::expectGolden(c, [&](html::Element& root) { promoteWeChatVideoModules(root, c.baseUrl); });
}

TEST(WeChatVideoPromotion, VideoIdComesFromTheFirstElementThatHasOne) {
  // The div's own data-src holds no id, so the search moves on to its descendants in document
  // order. The id may stand inside a longer value: "x wxv_first!" yields wxv_first, ending before
  // the exclamation mark.
  auto fragment = test::parseFragment(
      R"(<div id="js_mp_video_container_0" data-src="none"><span data-vid="x wxv_first!"></span><i href="wxv_second"></i></div>)");
  EXPECT_EQ(extractWeChatVideoId(*fragment.first("div")), "wxv_first");
  // The wxv_ prefix is case-sensitive, unlike the video_iframe class.
  auto without = test::parseFragment(R"(<span class="video_iframe" data-vid="WXV_1"></span>)");
  EXPECT_EQ(extractWeChatVideoId(*without.first("span")), std::nullopt);
}

TEST(WeChatVideoPromotion, ModuleAndContainerTests) {
  auto fragment = test::parseFragment(
      R"(<div id="outer"><span class="x VIDEO_IFRAME"></span><div class="video_iframe"></div><p id="js_mp_video_container_9"></p></div>)");
  EXPECT_TRUE(isWeChatVideoModuleElement(*fragment.first("span")));
  // The class marks a span or an iframe as a module, but not a div; containers are known by their
  // id instead.
  EXPECT_FALSE(isWeChatVideoModuleElement(*fragment.first("div.video_iframe")));
  EXPECT_TRUE(isWeChatVideoModuleElement(*fragment.first("p")));
  // The outer div carries no marker itself; it answers true because of what it contains.
  EXPECT_TRUE(hasWeChatVideoContainerMarker(*fragment.first("#outer")));
  EXPECT_FALSE(hasWeChatVideoContainerMarker(*fragment.first("span")));
  // An element is not its own ancestor: the span is a module, but the div around it is not.
  EXPECT_FALSE(hasWeChatVideoModuleAncestor(*fragment.first("span"), *fragment.root));
}

// Class names match case-sensitively here, and the marker words count neither in running text nor
// in an unrelated attribute such as title. A finished card must not be reported as residue.
TEST(WeChatVideoResidue, FindsUnconvertedModulesOnlyInMarkup) {
  const struct {
    const char* html;
    bool expected;
  } cases[] = {
      {"<p>plain article</p>", false},
      {"<p>we talk about video_tail_module here</p>", false},
      {R"(<div class="video_tail_module">tail</div>)", true},
      {R"(<div class="a VIDEO_TAIL_MODULE">tail</div>)", false},
      {R"(<div id="js_mpvedio_wrapper_wxv_1"></div>)", true},
      {R"(<p title="js_mpvedio_wrapper_wxv_1">attribute only</p>)", false},
      {R"(<section data-ls-video="wechat" data-ls-video-id="wxv_1"></section>)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(htmlContainsWeChatVideoShellResidue(c.html), c.expected);
  }
}

TEST(WeChatVideoPromotion, DeepNestingIsWalkedWithoutRecursion) {
  auto fragment = test::parseFragment("");
  // A walk that used one stack frame per level would risk overflowing the stack at this depth. The
  // module sits at the very bottom, so finding its card proves that the whole chain was walked.
  html::Element* at = fragment.root;
  for (int i = 0; i < 100000; ++i) {
    html::Element* child = fragment.document->createElement("span");
    at->appendChild(child);
    at = child;
  }
  html::Element* module = fragment.document->createElement("span");
  module->setAttr("class", "video_iframe");
  module->setAttr("data-vid", "wxv_deep");
  at->appendChild(module);
  promoteWeChatVideoModules(*fragment.root, kArticle);
  EXPECT_NE(fragment.first("section[data-ls-video-id=wxv_deep]"), nullptr);
}

}  // namespace
}  // namespace ls
