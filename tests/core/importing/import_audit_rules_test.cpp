#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/importing/import_audit_rules.h"
#include "core/json/json.h"
#include "core/text/text.h"

namespace ls {
namespace {

using namespace ImportExperienceAudit;

struct Finding {
  std::string rule;
  std::string sample;
  bool operator==(const Finding&) const = default;
};

void PrintTo(const Finding& finding, std::ostream* out) { *out << finding.rule << ": " << finding.sample; }

std::vector<Finding> findings(const std::string& html, const std::string& title = "A title") {
  std::vector<Finding> out;
  for (const Violation& v : violations(ArticleRow{7, "https://Mp.Weixin.QQ.com/s/x", title, html}))
    out.push_back({v.rule, v.sample});
  return out;
}

std::string dataUri(std::size_t length) { return "data:" + std::string(length - 5, 'A'); }

TEST(IsBareUrlLikeImportTitleTest, Table) {
  struct Case {
    const char* title;
    bool bare;
  };
  const Case cases[] = {
      {"   ", false},
      {"", false},
      {"  HTTPS://example.com/a", true},
      {"http://x", true},
      {"What http means", false},
      {"mp.weixin.qq.com/s?__biz=MzA=&mid=1", true},
      {"ftp://example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(isBareUrlLikeImportTitle(c.title), c.bare);
  }
}

TEST(ImportAuditRulesTest, OneRuleAtATime) {
  const std::string giant = dataUri(10241);
  struct Case {
    const char* name;
    std::string html;
    std::vector<Finding> expected;
  };
  const std::vector<Case> cases = {
      {"clean article", "<p>正文</p><img src=\"local.png\">", {}},
      {"shell markers in list order", "<div class=\"cm-editor\"></div><div class=\"mpvoice\"></div>",
       {{"shell_residue", "mpvoice"}}},
      {"flex must be a whole token", "<div class=\"flex-col gap\"></div>", {}},
      {"height utility", "<div class=\"h-4 text-sm\"></div>", {{"tailwind_residue", "class 残留: h-4 text-sm → h-4"}}},
      {"bracketed background, single quotes", "<div CLASS = 'p-2 bg-[#fff]'></div>",
       {{"tailwind_residue", "class 残留: p-2 bg-[#fff] → bg-[#fff]"}}},
      {"any attribute ending in class", "<div data-class=\"flex\"></div>", {{"tailwind_residue", "class 残留: flex → flex"}}},
      {"first offending value wins", "<p class=\"lead\"></p><p class=\"w-1/2\"></p><p class=\"flex\"></p>",
       {{"tailwind_residue", "class 残留: w-1/2 → w-1/2"}}},
      {"data URI of 10240 characters", "<img src=\"" + dataUri(10240) + "\">", {}},
      {"data URI of 10241 characters", "<img src=\"" + giant + "\">",
       {{"giant_data_uri", "dataURI 长度 > 10240B: " + giant.substr(0, 48) + "…"}}},
      {"upper-case scheme, running to the end", "<img src=" + std::string("DATA:") + std::string(10236, 'B'),
       {{"giant_data_uri", "dataURI 长度 > 10240B: DATA:" + std::string(43, 'B') + "…"}}},
      {"a blank breaks the URI", "<img src=\"data:" + std::string(6000, 'A') + " " + std::string(6000, 'A') + "\">", {}},
      {"a second URI after a short one", "<img src=\"data:x\"><img src=\"" + giant + "\">",
       {{"giant_data_uri", "dataURI 长度 > 10240B: " + giant.substr(0, 48) + "…"}}},
      {"label standing alone", "<div><span>点赞</span><span>在看</span></div>", {{"ui_text_leak", ">点赞<"}}},
      {"label in running text", "<p>今天我们一起读一篇很长的文章</p><span>分享</span>", {}},
      {"five ideographs are not prose", "<p>一二三四五</p><span>分享</span>", {{"ui_text_leak", ">分享<"}}},
      {"labels around do not count as prose", "<b>点赞</b><b>在看</b><b>分享</b><b>重播</b><b>已关注</b>",
       {{"ui_text_leak", ">点赞<"}}},
      {"two empty sections", "<section> </section><section></section><p>x</p>", {}},
      {"three empty sections", "<section>&nbsp;<br/></section>\n<SECTION> </SECTION><section><br></section>",
       {{"empty_section_chain", "<section>&nbsp;<br/></section> <SECTION> </SECTION><section><br></section>"}}},
      {"frame in capitals", "<p>x</p><IFRAME src=\"https://v.example/embed\"></IFRAME>",
       {{"unconverted_iframe", "<IFRAME src=\"https://v.example/embed\"></IFRAME>"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findings(c.html), c.expected);
  }
}

TEST(ImportAuditRulesTest, FindingsComeInRuleOrder) {
  const std::string html = "<iframe src=x></iframe><section></section><section></section><section></section>"
                           "<span>重播</span><img src=\"" + dataUri(10241) + "\"><p class=\"flex\">mpvoice</p>";
  std::vector<std::string> rules;
  for (const Violation& v : violations(ArticleRow{3, "https://Example.COM:8080/a", "https://example.com/a", html})) {
    rules.push_back(v.rule);
    EXPECT_EQ(v.articleId, 3);
    EXPECT_EQ(v.host, "example.com");
  }
  EXPECT_EQ(rules, (std::vector<std::string>{"shell_residue", "tailwind_residue", "bare_url_title", "giant_data_uri",
                                             "ui_text_leak", "empty_section_chain", "unconverted_iframe"}));
}

TEST(ImportAuditRulesTest, SamplesAreShortAndOnOneLine) {
  const std::string title = "https://example.com/" + std::string(200, 'x');
  const auto found = findings("<p>x</p>", title);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(text::graphemeCount(found[0].sample), 158u);
  EXPECT_EQ(found[0].sample, title.substr(0, 157) + "…");

  EXPECT_EQ(findings("<p>x</p>", "  https://a.b/c\n\td  "), (std::vector<Finding>{{"bare_url_title", "https://a.b/c d"}}));
  const std::string exactly160 = "https://" + std::string(152, 'y');
  EXPECT_EQ(findings("<p>x</p>", exactly160)[0].sample, exactly160);
}

TEST(ImportAuditRulesTest, HostOfTheSourceUrl) {
  EXPECT_EQ(auditHost("https://WWW.Example.com/a?q=中文"), "www.example.com");
  EXPECT_EQ(auditHost("example.com/a"), "");
  EXPECT_EQ(auditHost(""), "");
}

TEST(ImportAuditRulesTest, InvalidUtf8IsReadWithoutHarm) {
  const std::string html = "<span>点赞</span>\xff\xfe<iframe>";
  const auto found = findings(html);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(text::isValidUtf8(found[1].sample));
}

TEST(ImportAuditRulesTest, ViolationJson) {
  const Violation violation{5, "example.com", "ui_text_leak", ">点赞<"};
  const Json json = violation;
  EXPECT_EQ(json, Json::parse(R"({"articleId":5,"host":"example.com","rule":"ui_text_leak","sample":">点赞<"})"));
  EXPECT_EQ(json.get<Violation>(), violation);
  EXPECT_THROW(Json::parse(R"({"articleId":5,"host":"","rule":"x"})").get<Violation>(), std::exception);
}

}  // namespace
}  // namespace ls
