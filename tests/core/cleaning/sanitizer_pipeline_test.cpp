// The whole sanitiser: classification, image counts, the edge cases of the pipeline, raw-text
// elements, and inputs that are hostile to the parser or huge.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/cleaning/html_sanitizer.h"

namespace ls {
namespace {

// Runs whole inputs through HtmlSanitizer::sanitize and sanitizeWithDiagnostics and checks what
// comes out. Table cases share one parameterised body, which compares the cleaned HTML exactly and
// then cleans it again, because output that is read back must not change. A second table checks
// the classification and the image counts of a single run. The plain tests at the end cover site
// markers, damaged bytes, deep nesting and size, largely by looking for substrings. Site rules are
// chosen by the base URL or by a data-larkspan-source marker in the markup, so a case can reach
// them either way.
constexpr std::string_view kWeChatArticle = "https://mp.weixin.qq.com/s?__biz=abc&mid=1";
constexpr std::string_view kXPost = "https://x.com/someone/status/1";
constexpr std::string_view kChatGptShare = "https://chatgpt.com/share/1";

// One row of the cleaning tables. The text members point at string literals, which live for the
// whole run, so gtest may copy the row freely.
struct PipelineCase {
  const char* name;
  const char* input;
  std::optional<std::string_view> base;
  // Compared character for character, so attribute order, quoting and the spacing inside a style
  // value are part of the expectation.
  const char* html;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failure would print the raw bytes of the row, pointers included.
void PrintTo(const PipelineCase& c, std::ostream* out) { *out << c.name; }

// Holds no state; it only names the suite, so that several INSTANTIATE_TEST_SUITE_P tables can
// feed the same TEST_P body.
class SanitizerPipeline : public testing::TestWithParam<PipelineCase> {};

TEST_P(SanitizerPipeline, CleansToTheReaderDialect) {
  const PipelineCase& c = GetParam();
  const std::string once = HtmlSanitizer::sanitize(c.input, c.base);
  EXPECT_EQ(once, c.html);
  // Uses the same base as the first run, since another base could select other site rules. EXPECT
  // rather than ASSERT above lets a wrong first result still show whether it is at least stable.
  EXPECT_EQ(HtmlSanitizer::sanitize(once, c.base), once) << "a second cleaning changed the HTML";
}

// Several expectations follow from how HTML is parsed. A figure start tag closes an open p, and
// the leftover end tag makes an empty one, so an iframe turned into a figure inside a paragraph
// gives p, figure, p. Under the WeChat base a text colour survives only against a readable dark
// background: on #222, #fff has a contrast of about 15.9 and stays, #333 has about 1.3 and goes. A
// background on the input's own body does not count. The lambda turns each row's name into the
// test name, so names must be alphanumeric and unique within the table.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SanitizerPipeline,
    testing::Values(
        PipelineCase{"Empty", "", std::nullopt, ""},
        PipelineCase{"InnerMainIsUnwrapped", "<main><p>x</p></main>", std::nullopt, "<p>x</p>"},
        PipelineCase{"PresentationalElements",
                     "<font color=red>f</font><center>c</center><b>b</b><i>i</i><section data-role=title>T</section>",
                     std::nullopt, "fc<strong>b</strong><em>i</em><h2>T</h2>"},
        PipelineCase{"EveryAnchorOpensInANewWindow",
                     "<a href='javascript:alert(1)' title=t onclick=x>a</a><a href='/p'>b</a>", "https://h.example/d/",
                     "<a title=\"t\" target=\"_blank\" rel=\"noreferrer\">a</a>"
                     "<a href=\"https://h.example/p\" target=\"_blank\" rel=\"noreferrer\">b</a>"},
        PipelineCase{"LinkLikeSpan", "<span data-href='https://h.example/a' style='font-weight: bold' class=c>x</span>",
                     std::nullopt,
                     "<a href=\"https://h.example/a\" target=\"_blank\" rel=\"noreferrer\"><strong>x</strong></a>"},
        PipelineCase{"StylesAreFiltered", "<p style='text-align:center; color: red; position: fixed' class=k>x</p>",
                     std::nullopt, "<p style=\"text-align: center\" class=\"k\">x</p>"},
        PipelineCase{"KeptAttributesKeepTheirPlaces",
                     "<p data-a=1 style='color:red;text-align:left' onclick=x class=k data-b=2 style2=s id=i>x</p>",
                     std::nullopt, "<p style=\"text-align: left\" class=\"k\" id=\"i\">x</p>"},
        PipelineCase{"WeChatStylesUnderAReadableBackground",
                     "<section style='background-color:#222;margin:0 auto'><p style='color:#fff;margin-top:1em'>x</p>"
                     "<p style='color:#333'>y</p></section>",
                     kWeChatArticle,
                     "<section style=\"background-color: #222\"><p style=\"color: #fff; margin-top: 1em\">x</p>"
                     "<p>y</p></section>"},
        PipelineCase{"WeChatBackgroundOfTheInputsBodyIsNotInherited",
                     "<body style='background:gray'><p style='color:#fff;text-align:left'>x</p>", kWeChatArticle,
                     "<p style=\"text-align: left\">x</p>"},
        PipelineCase{"PlaceholderImagesGo",
                     "<img src='https://h.example/placeholder.png'><img class='We-Emoji' src=''><img data-ls-emoji=1 "
                     "src='about:blank'><img src='https://h.example/ok.jpg' onerror=x>",
                     std::nullopt,
                     "<img class=\"We-Emoji\"><img data-ls-emoji=\"1\"><img src=\"https://h.example/ok.jpg\">"},
        PipelineCase{"ImagesWithoutAUsableSourceGo", "<p>a<img src='rel.jpg' alt=x>b<img src='javascript:x'></p>",
                     std::nullopt, "<p>ab</p>"},
        PipelineCase{"XAvatarsStayOutsideX", "<p><img src='https://pbs.twimg.com/profile_images/1/a.jpg'></p>",
                     "https://h.example/", "<p><img src=\"https://pbs.twimg.com/profile_images/1/a.jpg\"></p>"},
        PipelineCase{"CommentsStay", "<p>a<!-- note -->b</p>", std::nullopt, "<p>a<!-- note -->b</p>"},
        PipelineCase{"RawTextElementsGoWhole",
                     "<div>a<script>alert(1)</script><style>p{}</style><template><p>t</p></template>"
                     "<textarea>ta</textarea><title>ti</title><xmp><b>x</b></xmp><noembed>n</noembed>"
                     "<iframe>frame text</iframe>b</div>",
                     std::nullopt, "<div>ab</div>"},
        PipelineCase{"ContentAfterAStrayWrapperEndStays", "<p>a</p></main><p>b</p>", std::nullopt, "<p>a</p><p>b</p>"},
        PipelineCase{"FigureInsideAParagraphTakesTheParsedShape",
                     "<p><iframe src='https://h.example/v' title=Clip></iframe></p>", std::nullopt,
                     "<p></p><figure><a href=\"https://h.example/v\" target=\"_blank\" rel=\"noreferrer\">Clip</a>"
                     "<figcaption>Clip</figcaption></figure><p></p>"},
        PipelineCase{"ReadBackUntilNothingMoves", "<h1><a><h6><iframe src='https://h.example/v'></iframe></h6></a></h1>",
                     std::nullopt,
                     "<h1><a target=\"_blank\" rel=\"noreferrer\"></a></h1><h6><a target=\"_blank\" rel=\"noreferrer\"></a>"
                     "<figure><a target=\"_blank\" rel=\"noreferrer\"></a><a href=\"https://h.example/v\" target=\"_blank\" "
                     "rel=\"noreferrer\">https://h.example/v</a></figure></h6>"},
        PipelineCase{"BlankLinesOfAParagraphThatHeldAFigure",
                     "<pre><p>a\n\nb<iframe src='https://h.example/v'></iframe></p></pre>", std::nullopt,
                     "<pre><p>a</p><p>b</p><figure><a href=\"https://h.example/v\" target=\"_blank\" rel=\"noreferrer\">"
                     "https://h.example/v</a></figure><p></p></pre>"},
        PipelineCase{"CaptureMarkerStays", "<div data-larkspan-source='wechat' data-x=1>x</div>", std::nullopt,
                     "<div data-larkspan-source=\"wechat\">x</div>"},
        PipelineCase{"BlankLineParagraphsAfterTheFilter", "<pre><p>one\n\ntwo</p></pre>", std::nullopt,
                     "<pre><p>one</p><p>two</p></pre>"}),
    [](const testing::TestParamInfo<PipelineCase>& info) { return std::string(info.param.name); });

// Site wrappers that only elements or attributes dropped by the filter kept in place: a second
// cleaning would collapse them, so the first one does.
INSTANTIATE_TEST_SUITE_P(
    SiteWrappersAfterTheFilter, SanitizerPipeline,
    testing::Values(
        PipelineCase{"ChatGptWrapperHeldByAForeignMarker",
                     "<div data-ls-x><section data-larkspan-source=\"chatgpt\"></section></div>", "https://h.example/a",
                     "<section data-larkspan-source=\"chatgpt\"></section>"},
        PipelineCase{"ChatGptSpanHeldByAForeignMarker", "<p><span data-ls-x>a</span> b</p>", kChatGptShare,
                     "<p>a b</p>"},
        PipelineCase{"ChatGptWrapperHeldByADroppedStyle", "<div style='position:fixed'><p>a</p></div>", kChatGptShare,
                     "<p>a</p>"},
        PipelineCase{"ChatGptWrapperHeldByAFormControl", "<ul><li>Name<div><input></div></li></ul>", kChatGptShare,
                     "<ul><li>Name</li></ul>"},
        PipelineCase{"XWrapperHeldByAnUnwrappedElement", "<div><p>a</p><nav><p>b</p></nav></div>", kXPost,
                     "<p>a</p><p>b</p>"},
        PipelineCase{"XWrapperHeldByAFrame", "<div><p>a</p><iframe src='about:blank'>f</iframe></div>", kXPost,
                     "<p>a</p>"}),
    [](const testing::TestParamInfo<PipelineCase>& info) { return std::string(info.param.name); });

// One row for the diagnostics: the input and base as above, but with the classification and the
// image numbers as the result instead of HTML.
struct ModeCase {
  const char* name;
  const char* input;
  std::optional<std::string_view> base;
  ImportSanitizationMode mode;
  // Three numbers compared as a whole. An about:blank image, or a second address differing only by
  // ?w=1, gives {2, 2, 1}: it still counts in the first two numbers but not in the last.
  ImportImageCounts counts;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class SanitizerDiagnostics : public testing::TestWithParam<ModeCase> {};

TEST_P(SanitizerDiagnostics, ReportModeAndImageCounts) {
  const ModeCase& c = GetParam();
  // Mode and counts are read from one run, so both describe the same cleaning.
  const auto result = HtmlSanitizer::sanitizeWithDiagnostics(c.input, c.base);
  EXPECT_EQ(result.mode, c.mode);
  EXPECT_EQ(result.imageCounts, c.counts);
}

// The WeChat host matches in capitals and with a www prefix, yet /s/abc on that host is generic
// where /s is an article. The marker value is also matched without regard to case. Even an empty
// input is classified by its base. A CSS background picture and a video poster each count as one
// image, although neither is written as an img element.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizerDiagnostics,
    testing::Values(
        ModeCase{"EmptyIsGeneric", "", std::nullopt, ImportSanitizationMode::generic, {0, 0, 0}},
        ModeCase{"EmptyUnderAWeChatArticle", "", kWeChatArticle, ImportSanitizationMode::weChatArticle, {0, 0, 0}},
        ModeCase{"WeChatHostCaseAndWww", "<p>x</p>", "https://WWW.MP.WEIXIN.QQ.COM/s", ImportSanitizationMode::weChatArticle, {0, 0, 0}},
        ModeCase{"WeChatHostOtherPath", "<p>x</p>", "https://mp.weixin.qq.com/s/abc", ImportSanitizationMode::generic, {0, 0, 0}},
        ModeCase{"WeChatMarker", "<div data-larkspan-source=WeChat>x</div>", "https://mp.weixin.qq.com/mp/x",
                 ImportSanitizationMode::weChatArticle, {0, 0, 0}},
        ModeCase{"BackgroundOnlyPicture", "<div style='background-image:url(https://h.example/a.jpg)'></div>", std::nullopt,
                 ImportSanitizationMode::generic, {1, 1, 1}},
        ModeCase{"PlaceholderCountsAsMaterialisedOnly", "<img src='https://h.example/a.jpg'><img src='about:blank'>",
                 std::nullopt, ImportSanitizationMode::generic, {2, 2, 1}},
        ModeCase{"DuplicatesAreNotRetained", "<img src='https://h.example/a.jpg?w=1'> <img src='https://h.example/a.jpg'>",
                 std::nullopt, ImportSanitizationMode::generic, {2, 2, 1}},
        ModeCase{"CoversAreDiscoveredAndMaterialised", "<video poster='https://h.example/p.jpg' src='https://h.example/v'></video>",
                 std::nullopt, ImportSanitizationMode::generic, {1, 1, 1}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The base here is an ordinary host, so the marker on the article is what brings in the ChatGPT
// rules and lets the capture attributes through.
TEST(SanitizerSites, ChatGptMarkerKeepsCaptureMetadata) {
  const std::string input =
      "<article data-larkspan-source='chatgpt' data-ls-turn-count='2' data-ls-capture-stability='stable' "
      "data-ls-role-sequence='user,system'><section data-ls-turn='user'><p>q</p></section></article>";
  const std::string captured = HtmlSanitizer::sanitize(input, "https://h.example/");
  EXPECT_NE(captured.find("data-ls-turn-count=\"2\""), std::string::npos) << captured;
  EXPECT_NE(captured.find("data-ls-capture-stability=\"stable\""), std::string::npos) << captured;
  // Not all capture metadata passes, even under the marker: this attribute, whose value lists
  // system, is dropped.
  EXPECT_EQ(captured.find("data-ls-role-sequence"), std::string::npos) << captured;

  // The same count attribute without the marker. The article element stays and only the attribute
  // goes, which shows that the marker made the difference above.
  const std::string plain = HtmlSanitizer::sanitize(
      "<article data-ls-turn-count='2'><p>q</p></article>", "https://h.example/");
  EXPECT_EQ(plain, "<article><p>q</p></article>");
}

TEST(SanitizerSites, XAvatarsGoOnXCaptures) {
  // No base is given, so the X rules come from the marker alone. The two images share a host and
  // differ in path, which shows that the profile_images path decides and not the host.
  // XAvatarsStayOutsideX above is the counterpart where the avatar is kept.
  const std::string html = HtmlSanitizer::sanitize(
      "<div data-larkspan-source='x'><p>post text</p><img src='https://pbs.twimg.com/profile_images/1/a.jpg'>"
      "<img src='https://pbs.twimg.com/media/M.jpg'></div>",
      std::nullopt);
  EXPECT_EQ(html.find("profile_images"), std::string::npos) << html;
  EXPECT_NE(html.find("media/M.jpg"), std::string::npos) << html;
}

TEST(SanitizerRobustness, HostileBytesGiveAResult) {
  // The first string needs its explicit length, because a std::string built from the literal alone
  // would end at the first zero byte. Its 22 bytes stop right after the zero inside the src value,
  // so the input also ends within an open attribute. The others hold broken UTF-8, stray end tags
  // with out-of-range character references, and style elements inside SVG and MathML, where style
  // is not raw text and the img within it is parsed as markup.
  const std::string inputs[] = {
      std::string("<p>a\0b</p>\0<img src='\0'>", 22),
      "<p>\xff\xfe\xc3(</p><a href='\xe2\x82'>x</a>",
      "<<<>>></p></div></table><td><tr>&#0;&#xD800;&#x110000;",
      "<svg><style><img src=x onerror=alert(1)></style></svg><math><mi><mglyph><style><img src=x onerror=alert(2)>",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const auto result = HtmlSanitizer::sanitizeWithDiagnostics(input, "https://h.example/");
    // Whatever the bytes, the run has to end in a real classification.
    EXPECT_NE(result.mode, ImportSanitizationMode::notApplicable);
    // Searches the whole output, so the handler name may not remain as plain text either.
    EXPECT_EQ(result.html.find("onerror"), std::string::npos);
    EXPECT_EQ(HtmlSanitizer::sanitize(result.html, "https://h.example/"), result.html);
  }
}

// Both inputs leave their elements open, so the tree is as deep as the loops make it. A pass that
// called itself once per level could run out of stack here, so tree walks have to keep their own
// list or follow links.
TEST(SanitizerRobustness, DeepNestingNeedsNoDeepStack) {
  constexpr int kDepth = 100000;
  std::string input;
  // One opening tag is 39 characters, so 40 per level also leaves room for the final word and the
  // string is not reallocated while it grows.
  input.reserve(kDepth * 40);
  // Bold spans are chosen because they are renamed to strong, so each level takes part in a rename
  // and not just in the walk.
  for (int i = 0; i < kDepth; ++i) input += "<span style='font-weight:bold' class=k>";
  input += "deep";
  const auto result = HtmlSanitizer::sanitizeWithDiagnostics(input, kWeChatArticle);
  EXPECT_NE(result.html.find("deep"), std::string::npos);
  EXPECT_EQ(result.mode, ImportSanitizationMode::weChatArticle);

  // Mixes kept and unwrapped elements. Each new div closes the open p, while font is a formatting
  // element that the parser reopens, so the tree differs from the order of the tags.
  std::string blocks;
  for (int i = 0; i < 5000; ++i) blocks += "<div><p><font>";
  blocks += "deep";
  EXPECT_NE(HtmlSanitizer::sanitize(blocks, std::nullopt).find("deep"), std::string::npos);
}

TEST(SanitizerRobustness, LargeInput) {
  std::string input;
  const std::string block =
      "<div class=c style='color:red;padding:1px'><p>Some <b>text</b> with a <a href='/l' onclick=x>link</a> "
      "and <img src='https://h.example/i.jpg?w=1'><script>var x = 1;</script></p></div>\n";
  while (input.size() < 20u * 1024 * 1024) input += block;
  const auto result = HtmlSanitizer::sanitizeWithDiagnostics(input, "https://h.example/");
  EXPECT_EQ(result.mode, ImportSanitizationMode::generic);
  // With one image per block about 114,600 are found. The count is per occurrence: the address is
  // the same in each block and would otherwise give 1.
  EXPECT_GT(result.imageCounts.discovered(), 100000);
  EXPECT_EQ(result.html.find("<script"), std::string::npos);
  EXPECT_EQ(result.html.find("onclick"), std::string::npos);
}

}  // namespace
}  // namespace ls
