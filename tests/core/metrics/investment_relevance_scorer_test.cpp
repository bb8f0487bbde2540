// The offline relevance score and its reason.
#include "core/metrics/investment_relevance_scorer.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

// A title keyword is worth 15 in these rows: two give 30, and seven would give 105 but stop at
// 100, with just four named in the reason. A listed host gives 100 by itself, in whatever letter
// case; news.xueqiu.com does not match xueqiu.com and adds nothing.
TEST(InvestmentRelevanceScorerTest, Scores) {
  struct Case {
    const char* name;
    const char* title;
    const char* excerpt;
    const char* host;
    double score;
    const char* reason;
  } cases[] = {
      {"nothing", "", "", "", 5, "非投资内容"},
      {"WeChat host alone", "", "", "mp.weixin.qq.com", 5, "非投资内容"},
      {"WeChat host with keywords", "美股", "", "mp.weixin.qq.com", 15, "推荐度 15：命中：美股"},
      {"title keyword not counted again", "美股", "美股", "", 15, "推荐度 15：命中：美股"},
      {"excerpt keyword", "", "gpu 需求", "", 5, "推荐度 5：命中：GPU"},
      {"seven title keywords cap", "美股港股A股纳指标普科技股半导体", "", "", 100, "推荐度 100：命中：美股、港股、A股、纳指"},
      {"investment host", "美股英伟达", "", "WWW.XueQiu.com", 100, "推荐度 100：投资信息源；命中：美股、英伟达"},
      {"investment host alone", "", "", "sse.com.cn", 100, "推荐度 100：投资信息源"},
      {"other label of a listed host", "美股英伟达", "", "news.xueqiu.com", 30, "推荐度 30：命中：美股、英伟达"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InvestmentRelevanceScorer::score(c.title, c.excerpt, c.host), (InvestmentRelevanceScore{c.score, c.reason}))
        << c.name;
}

}  // namespace
}  // namespace ls
