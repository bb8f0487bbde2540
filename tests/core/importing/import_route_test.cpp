/*
 * Pins how a URL is matched to an import route and which planned ways of bringing content in
 * exist. The first tests feed URLs to the resolver and compare the ordered route table row by row;
 * lookup, markers and host predicates are then held to the same data. The last tests cover the
 * text names and JSON forms, where an unknown name, a missing field or a wrong type must throw
 * instead of falling back to a default. No state is shared, so the tests run in any order, but a
 * change to a table row usually touches several of them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/importing/import_ingress_definition.h"
#include "core/importing/import_route.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/import_source_hosts.h"
#include "core/json/json.h"

namespace ls {
namespace {

// A URL and the kind it must resolve to. The URL also labels the failure trace, so each one should
// be distinct.
struct RouteCase {
  const char* url;
  ImportSourceKind expected;
};

TEST(ImportRouteTest, ResolvesByHostAsWritten) {
  const std::vector<RouteCase> cases = {
      {"", ImportSourceKind::normalWeb},
      {"mp.weixin.qq.com/s/abc", ImportSourceKind::normalWeb},  // no scheme: no host
      {"not a url at all", ImportSourceKind::normalWeb},
      {"https://example.com/post", ImportSourceKind::normalWeb},
      {"https://mp.weixin.qq.com/s/abc", ImportSourceKind::wechat},
      {"https://www.mp.weixin.qq.com/s", ImportSourceKind::wechat},
      {"https://MP.WEIXIN.QQ.COM/s", ImportSourceKind::normalWeb},  // no case folding
      {"https://mp.weixin.qq.com:8443/s?__biz=1#x", ImportSourceKind::wechat},
      {"https://mp.weixin.qq.com/s?title=中文", ImportSourceKind::wechat},
      {" https://mp.weixin.qq.com/s", ImportSourceKind::normalWeb},  // no trimming
      {"https://wwwxmp.weixin.qq.com/s", ImportSourceKind::wechat},  // "www." takes any fourth character
      {"https://x.com/a/status/1", ImportSourceKind::xTwitter},
      {"https://twitter.com/a", ImportSourceKind::xTwitter},
      {"https://mobile.x.com/a", ImportSourceKind::xTwitter},
      {"https://www.x.com/a", ImportSourceKind::xTwitter},
      {"https://user:pw@x.com/a", ImportSourceKind::xTwitter},
      {"https://m.x.com/a", ImportSourceKind::normalWeb},
      {"https://www.mobile.x.com/a", ImportSourceKind::normalWeb},  // one leading label only
      {"https://wwwx.x.com/a", ImportSourceKind::normalWeb},        // X's pattern has a literal dot
      {"https://x.com.example.net/a", ImportSourceKind::normalWeb},
      {"https://chatgpt.com/share/1", ImportSourceKind::chatgpt},
      {"https://chat.openai.com/c/1", ImportSourceKind::chatgpt},
      {"https://gemini.google.com/app/1", ImportSourceKind::gemini},
      {"https://bard.google.com/", ImportSourceKind::gemini},
      {"https://feishu.cn/", ImportSourceKind::feishu},
      {"https://docs.feishu.cn/docx/1", ImportSourceKind::feishu},
      {"https://acme.larksuite.com/docx/1", ImportSourceKind::feishu},
      {"https://larksuite.com/", ImportSourceKind::normalWeb},
      {"https://www.larksuite.com/", ImportSourceKind::normalWeb},
      {"https://www1.feishu.cn/", ImportSourceKind::feishu},  // "www1" goes, leaving ".feishu.cn"
      {"https://notfeishu.cn/", ImportSourceKind::normalWeb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Only the kind is compared here; the other route fields are held by the table test below, so
    // a wrong priority or time would not show up in this one.
    EXPECT_EQ(resolveImportRoute(c.url).sourceKind, c.expected);
  }
}

// Rows are compared by index, so reordering the table fails here even when every row keeps its
// content.
TEST(ImportRouteTest, TableRowsInResolutionOrder) {
  using K = ImportSourceKind;
  // The per-kind values of one table row. The deep sampling flag is left out because it is false
  // for all six rows and is written straight into the comparison.
  struct Row {
    K kind;
    ImportPriority priority;
    DomStrategy strategy;
    FallbackPolicy fallback;
    std::int64_t seconds;
    std::set<std::string> markers;
  };
  const std::vector<Row> expected = {
      {K::wechat, ImportPriority::p0, DomStrategy::wechatDom, FallbackPolicy::needsReviewOnly, 6, {"wechat"}},
      {K::xTwitter, ImportPriority::p0, DomStrategy::xTweetDom, FallbackPolicy::needsReviewOnly, 6, {"x"}},
      {K::chatgpt, ImportPriority::p0, DomStrategy::chatgptDom, FallbackPolicy::needsReviewOnly, 8, {"chatgpt"}},
      {K::gemini, ImportPriority::p0, DomStrategy::geminiDom, FallbackPolicy::needsReviewOnly, 8, {"gemini"}},
      {K::feishu, ImportPriority::deferred, DomStrategy::feishuLightDom, FallbackPolicy::needsReviewOnly, 2, {"feishu"}},
      {K::normalWeb, ImportPriority::generic, DomStrategy::readability, FallbackPolicy::urlFetchAllowed, 5, {}},
  };
  const auto& rows = importRouteDefinitions();
  // Must stop the test, not just record a failure: the loop runs to rows.size() and indexes
  // expected with the same i, so a seventh row would read past its end.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(std::string(toRaw(expected[i].kind)));
    EXPECT_EQ(rows[i].sourceKind, expected[i].kind);
    // The false is deepSamplingDefault, between the fallback and the seconds. The outer
    // parentheses are needed because the macro would otherwise split its arguments at the commas
    // inside the braces.
    EXPECT_EQ(rows[i].route, (ImportRoute{expected[i].kind, expected[i].priority, expected[i].strategy,
                                          expected[i].fallback, false, expected[i].seconds}));
    EXPECT_EQ(rows[i].capturedSourceMarkers, expected[i].markers);
  }
  // The last row accepts even an empty string, which makes it the catch-all: a URL no earlier row
  // claims still gets a route.
  EXPECT_TRUE(rows.back().matches(""));
  EXPECT_EQ(resolveImportRoute("https://example.com"), normalWebImportRoute());
}

TEST(ImportRouteTest, DefinitionLookupAndMarkers) {
  auto normal = importSourceDefinition(ImportSourceKind::normalWeb);
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->route, normalWebImportRoute());
  EXPECT_TRUE(normal->capturedSourceMarkers.empty());
  // The same 8 seconds as the chatgpt row of the table above, so the two expectations change
  // together.
  EXPECT_EQ(importSourceDefinition(ImportSourceKind::chatgpt)->route.estimatedSeconds, 8);
  // Five markers from six rows, since normalWeb contributes none. Note that the X marker is "x",
  // not the "x_twitter" used as the kind's raw text.
  EXPECT_EQ(supportedCapturedSourceMarkers(), (std::set<std::string>{"wechat", "x", "chatgpt", "gemini", "feishu"}));
}

TEST(ImportRouteTest, PredicatesNeedAHost) {
  // The braces deduce to one list of function pointers, so this compiles only while all five
  // predicates share a signature.
  for (auto predicate : {isWeChatUrl, isXUrl, isChatGptUrl, isGeminiUrl, isFeishuUrl}) {
    EXPECT_FALSE(predicate(""));
    // A scheme with nothing behind it has an empty host, while the next line has the host's text
    // but no scheme. Both must fail for every predicate.
    EXPECT_FALSE(predicate("https://"));
    EXPECT_FALSE(predicate("feishu.cn"));
  }
  EXPECT_TRUE(isFeishuUrl("https://feishu.cn:8080/path"));
}

TEST(ImportRouteTest, RawTextsAreExact) {
  EXPECT_EQ(fromRaw<ImportSourceKind>("x_twitter"), ImportSourceKind::xTwitter);
  // Raw texts are matched case by case, and the enumerator's own spelling, tried next, is not
  // accepted either. An unknown text gives nullopt here; the JSON decoder turns the same situation
  // into an exception.
  EXPECT_EQ(fromRaw<ImportSourceKind>("X_TWITTER"), std::nullopt);
  EXPECT_EQ(fromRaw<ImportSourceKind>("xTwitter"), std::nullopt);
  EXPECT_EQ(fromRaw<DomStrategy>("feishu_light_dom"), DomStrategy::feishuLightDom);
  EXPECT_EQ(toRaw(FallbackPolicy::needsReviewOnly), "needs_review_only");
  auto kinds = allCases<ImportSourceKind>();
  // Copied into a vector to compare the whole sequence at once. The order is that of the route
  // table, from wechat down to normalWeb.
  EXPECT_EQ(std::vector<ImportSourceKind>(kinds.begin(), kinds.end()),
            (std::vector<ImportSourceKind>{ImportSourceKind::wechat, ImportSourceKind::xTwitter,
                                           ImportSourceKind::chatgpt, ImportSourceKind::gemini,
                                           ImportSourceKind::feishu, ImportSourceKind::normalWeb}));
}

TEST(ImportRouteTest, JsonFormOfTheNormalWebRoute) {
  Json json = normalWebImportRoute();
  EXPECT_EQ(json, Json::parse(R"({"sourceKind":"normal_web","priority":"generic","domStrategy":"readability",
                                  "fallbackPolicy":"url_fetch_allowed","deepSamplingDefault":false,
                                  "estimatedSeconds":5})"));
  EXPECT_EQ(json.get<ImportRoute>(), normalWebImportRoute());

  // One fault per text: estimatedSeconds missing, "web" as an unknown source kind, a string where
  // a boolean belongs, and an array in place of an object.
  for (const char* broken : {
           R"({"sourceKind":"normal_web","priority":"generic","domStrategy":"readability","fallbackPolicy":"url_fetch_allowed","deepSamplingDefault":false})",
           R"({"sourceKind":"web","priority":"generic","domStrategy":"readability","fallbackPolicy":"url_fetch_allowed","deepSamplingDefault":false,"estimatedSeconds":5})",
           R"({"sourceKind":"normal_web","priority":"generic","domStrategy":"readability","fallbackPolicy":"url_fetch_allowed","deepSamplingDefault":"no","estimatedSeconds":5})",
           R"([])",
       }) {
    SCOPED_TRACE(broken);
    // All four texts are well-formed JSON, so the exception has to come from the conversion to
    // ImportRoute, not from the parser.
    EXPECT_THROW(Json::parse(broken).get<ImportRoute>(), JsonError);
  }
}

TEST(ImportIngressTest, RoadmapInOrder) {
  const auto& roadmap = importIngressRoadmap();
  // Guards the fixed indexes further down, such as roadmap[5], as well as the lookups into the six
  // labels.
  ASSERT_EQ(roadmap.size(), 6u);
  const std::vector<std::string> labels = {"Chrome open tabs", "Single URL", "WeChat data archive",
                                           "RSS subscription", "WeChat official account probe",
                                           "Twitter/X discovery"};
  auto kinds = allCases<ImportIngressKind>();
  for (std::size_t i = 0; i < roadmap.size(); ++i) {
    // The roadmap follows the declaration order of the ingress kinds, so a new kind in the middle
    // shifts both the labels and the indexed checks after the loop.
    EXPECT_EQ(roadmap[i].kind, kinds[i]);
    EXPECT_EQ(roadmap[i].label, labels[i]);
    EXPECT_EQ(roadmap[i].qualityContract, defaultImportQualityContract());
  }
  EXPECT_EQ(defaultImportQualityContract().size(), 3u);
  // There are six source kinds in total, so a set of six means open tabs may lead to any of them.
  // The RSS entry at index 3 is the opposite case and names none.
  EXPECT_EQ(roadmap[0].routeSourceKinds.size(), 6u);
  EXPECT_EQ(roadmap[1].readiness, ImportIngressReadiness::enabled);
  EXPECT_EQ(roadmap[1].acquisitionMode, ImportAcquisitionMode::urlFetch);
  EXPECT_TRUE(roadmap[3].routeSourceKinds.empty());
  EXPECT_EQ(roadmap[5].routeSourceKinds, std::set<ImportSourceKind>{ImportSourceKind::xTwitter});
  EXPECT_EQ(roadmap[5].readiness, ImportIngressReadiness::planned);
}

TEST(ImportIngressTest, JsonRoundTripAndErrors) {
  for (const auto& definition : importIngressRoadmap()) {
    Json json = definition;
    EXPECT_EQ(json.get<ImportIngressDefinition>(), definition);
  }
  // x_twitter is listed twice and ahead of wechat on purpose: the three entries must decode to a
  // set of two, with the repeat accepted silently.
  auto json = Json::parse(R"({"kind":"twitter_discovery","label":"T","readiness":"planned",
      "acquisitionMode":"web_discovery","routeSourceKinds":["x_twitter","wechat","x_twitter"],
      "qualityContract":["preserve_readable_media"]})");
  auto decoded = json.get<ImportIngressDefinition>();
  EXPECT_EQ(decoded.routeSourceKinds, (std::set<ImportSourceKind>{ImportSourceKind::wechat, ImportSourceKind::xTwitter}));
  // Reuses the object that just decoded, so the contract is the only thing that can fail. First it
  // holds an unknown name, then the key is gone altogether; neither may be read as an empty
  // contract.
  json["qualityContract"] = Json::array({"keep_everything"});
  EXPECT_THROW(json.get<ImportIngressDefinition>(), JsonError);
  json.erase("qualityContract");
  EXPECT_THROW(json.get<ImportIngressDefinition>(), JsonError);
}

}  // namespace
}  // namespace ls
