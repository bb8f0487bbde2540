// Value and timeliness scores, their reason texts, decay and the final ranking score.
#include "core/metrics/article_score_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json/json.h"
#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using M = ArticleScoreModel;
using namespace std::chrono;

TEST(ArticleScoreModelTest, ListsHaveTheirSizesAndClassesTheirRawValues) {
  EXPECT_EQ(M::investmentKeywords().size(), 60u);
  EXPECT_EQ(M::investmentDomains().size(), 12u);
  // Being listed does not mean earning points: valueScore gives this host nothing, as the
  // ValuePoints test shows.
  EXPECT_TRUE(M::investmentDomains().contains("mp.weixin.qq.com"));
  // Each class has to survive the trip to its raw text and back, directly and through JSON.
  for (TimelinessClass c : allTimelinessClasses()) {
    EXPECT_EQ(timelinessClassFromRaw(toRaw(c)), c);
    EXPECT_EQ(Json(c), Json(std::string(toRaw(c))));
    EXPECT_EQ(Json(std::string(toRaw(c))).get<TimelinessClass>(), c);
  }
  // Raw values are case-sensitive, and JSON reading throws where the plain lookup returns nothing.
  EXPECT_FALSE(timelinessClassFromRaw("Flash"));
  EXPECT_ANY_THROW(Json("Flash").get<TimelinessClass>());
  EXPECT_EQ(label(TimelinessClass::analysis), "深析");
}

TEST(ArticleScoreModelTest, TheWorkedExample) {
  // 500 words give 10 points. Two title keywords at 3 raw points and the host at 4 make 10 raw
  // points, times 2.5 is 25, so the value is 35. The class is flash because a news host carries
  // fewer than 800 words.
  const ArticleScoreComponents c = M::components("美股与英伟达", "", "reuters.com", 500, {});
  EXPECT_EQ(c.valueScore, 35);
  EXPECT_EQ(c.timelinessClass, TimelinessClass::flash);
  EXPECT_EQ(c.timelinessBonus, 40);
  EXPECT_EQ(c.reason, "价值 35（命中：美股、英伟达） · 时效 快讯 +40");
}

TEST(ArticleScoreModelTest, EmptyTextScoresLengthAlone) {
  // The pairs sit on both sides of each limit: 300, 800, 6000 and 12000 words. Points rise to 20
  // for middle lengths and fall again for very long texts.
  const std::pair<std::int64_t, double> cases[] = {{0, 4}, {299, 4}, {300, 10}, {799, 10}, {800, 20},
                                                   {5999, 20}, {6000, 12}, {11999, 12}, {12000, 8}};
  for (auto [words, points] : cases) {
    const ArticleScoreComponents c = M::components("", "", "example.com", words, {});
    EXPECT_EQ(c.valueScore, points) << words;
    EXPECT_EQ(c.timelinessClass, TimelinessClass::unclassified) << words;
    EXPECT_EQ(c.reason, "价值 " + std::to_string(static_cast<int>(points))) << words;
  }
}

TEST(ArticleScoreModelTest, Timeliness) {
  struct Case {
    const char* name;
    const char* title;
    const char* excerpt;
    const char* host;
    std::int64_t words;
    TimelinessClass expected;
  } cases[] = {
      {"flash word in the title", "突发：停电", "", "", 5000, TimelinessClass::flash},
      {"flash words count only in the title", "电力", "突发", "", 5000, TimelinessClass::unclassified},
      {"short news-host article", "", "", "WWW.Reuters.com", 799, TimelinessClass::flash},
      {"news host, 800 words", "", "", "reuters.com", 800, TimelinessClass::unclassified},
      {"news host, no words", "", "", "reuters.com", 0, TimelinessClass::unclassified},
      {"news host under another label", "", "", "cn.reuters.com", 500, TimelinessClass::unclassified},
      {"market word in the excerpt", "", "公司财报", "", 100, TimelinessClass::market},
      {"market word ignoring case", "cpi data", "", "", 100, TimelinessClass::market},
      {"analysis word", "行业深度", "", "", 100, TimelinessClass::analysis},
      {"long article with a keyword in the title", "芯片", "", "", 3001, TimelinessClass::analysis},
      {"3000 words is not long", "芯片", "", "", 3000, TimelinessClass::unclassified},
      {"evergreen word", "", "投资入门", "", 100, TimelinessClass::evergreen},
  };
  for (const Case& c : cases)
    EXPECT_EQ(M::classifyTimeliness(c.title, c.excerpt, c.host, c.words), c.expected) << c.name;
}

// The 4 in each sum is the length score for 0 words. The rest is raw points times 2.5, with 3 raw
// points for a title keyword, so 美股 in the title and 港股 in the excerpt give (3 + 1) * 2.5 = 10.
TEST(ArticleScoreModelTest, ValuePoints) {
  // Two title keywords (6 raw points) give 15.
  EXPECT_EQ(M::valueScore("美股港股", "", "", 0, {}).score, 4 + 15);
  // Sixteen raw points or more reach the cap of 40.
  EXPECT_EQ(M::valueScore("美股港股纳指标普科技股半导体", "", "", 0, {}).score, 4 + 40);
  // A title keyword is not counted again in the excerpt; an excerpt keyword gives 1.
  EXPECT_EQ(M::valueScore("美股", "美股 港股", "", 0, {}).score, 4 + 4 * 2.5);
  // The host point, but never for WeChat's article host.
  EXPECT_EQ(M::valueScore("", "", "www.XUEQIU.com", 0, {}).score, 4 + 10);
  EXPECT_EQ(M::valueScore("", "", "mp.weixin.qq.com", 0, {}).score, 4);
  // Topics, trimmed: 4 in the title, 2 in the excerpt; blank and unclassified topics are ignored
  // (a blank one would otherwise match any title with two spaces).
  const auto topics = M::valueScore("宏观经济  ", "读书", "", 0, {"", "  ", " 未分类 ", "经济\n", "读书"});
  // 经济 in the title gives 4 and 读书 in the excerpt gives 2, so 6 * 2.5 = 15 is added to the 4 for
  // length.
  EXPECT_EQ(topics.score, 4 + 6 * 2.5);
  EXPECT_EQ(topics.reasonParts, std::vector<std::string>{"主题：经济、读书"});
}

TEST(ArticleScoreModelTest, TheReasonNamesTheFirstFourKeywordsInListOrder) {
  // The title opens with 关税 and 出口, yet the reason begins with 美股: the order is that of the
  // keyword list, and matches after the fourth are not named.
  const auto value = M::valueScore("关税 出口 美股 港股 芯片 GPU 英伟达 估值 市值 利润", "", "", 0, {});
  EXPECT_EQ(value.reasonParts, std::vector<std::string>{"命中：美股、港股、芯片、GPU"});
  // The evergreen class is named without a "+" figure, unlike flash in the worked example.
  EXPECT_EQ(M::components("如何入门", "", "", 100, {}).reason, "价值 4 · 长青");
}

// Ages are in days. Flash is at half after 2 days and gone at 7, market at half after 4 and gone
// at 14. Analysis fades but is still above 0 after ten years, and the last two classes keep their
// full bonus.
TEST(ArticleScoreModelTest, Decay) {
  // A negative age counts as fresh, so the factor does not rise above 1.
  EXPECT_EQ(M::decay(TimelinessClass::flash, -1), 1);
  EXPECT_DOUBLE_EQ(M::decay(TimelinessClass::flash, 2), 0.5);
  EXPECT_EQ(M::decay(TimelinessClass::flash, 7), 0);
  EXPECT_DOUBLE_EQ(M::decay(TimelinessClass::market, 4), 0.5);
  EXPECT_EQ(M::decay(TimelinessClass::market, 14), 0);
  EXPECT_GT(M::decay(TimelinessClass::analysis, 3650), 0);
  EXPECT_EQ(M::decay(TimelinessClass::evergreen, 100), 1);
  EXPECT_EQ(M::decay(TimelinessClass::unclassified, 100), 1);
}

TEST(ArticleScoreModelTest, FinalScore) {
  const Timestamp now = metrics_test::t("2024-03-07T12:00:00Z");
  Article a;
  a.createdAt = now - days(10);
  a.lastImportedAt = now - days(4);
  a.valueScore = 20;
  a.timelinessBonus = 25;
  a.timelinessClass = "market";
  // With no publication date, the last import is preferred to the creation time, so the age is 4
  // days and not 10.
  EXPECT_EQ(M::baseTime(a), now - days(4));
  // Market at 4 days keeps half of the bonus of 25.
  EXPECT_DOUBLE_EQ(M::finalScore(a, now), 20 + 12.5);
  a.publishedAt = now + days(1);  // in the future: age 0
  EXPECT_DOUBLE_EQ(M::finalScore(a, now), 45);
  a.publishedAt = now - days(100);
  // At 100 days a market bonus would be 0, so the full 45 shows that the class was really treated
  // as unclassified.
  a.timelinessClass = "";  // unreadable classes count as unclassified: the stored bonus in full
  EXPECT_DOUBLE_EQ(M::finalScore(a, now), 45);
  // A page may claim any publication date; centuries of age decay fully without overflowing.
  a.publishedAt = metrics_test::t("1680-01-01T00:00:00Z");
  a.timelinessClass = "flash";
  EXPECT_DOUBLE_EQ(M::finalScore(a, now), 20);

  a.highlightCount = 2;
  a.wordCount = 3001;
  a.readingStatus = ReadingStatus::new_;
  // Two adjustments cancel out here: +5 for the highlights and -5 for an unopened article of more
  // than 3000 words. The next cases take them one at a time.
  EXPECT_EQ(M::behaviorAdjust(a), 0);
  a.wordCount = 3000;
  EXPECT_EQ(M::behaviorAdjust(a), 5);
  a.highlightCount = 0;
  a.wordCount = 3001;
  EXPECT_EQ(M::behaviorAdjust(a), -5);
  a.readingStatus = ReadingStatus::started;
  // Once reading has started, the length no longer costs anything.
  EXPECT_EQ(M::behaviorAdjust(a), 0);
}

}  // namespace
}  // namespace ls
