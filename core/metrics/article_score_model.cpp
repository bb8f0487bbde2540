/*
 * Scores articles by value and timeliness from their title, excerpt, source host and word count.
 * components runs the whole path: classifyTimeliness picks a class by word lists, valueScore adds
 * length points to keyword, host and topic hits, and both results feed a readable reason text.
 * decay is separate and gives the factor by which a class fades with age. The class table supplies
 * the raw strings, labels and bonuses, and the word lists are fixed data, so a result depends on
 * the arguments alone.
 */
#include "core/metrics/article_score_model.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "core/json/json.h"
#include "core/metrics/interval_seconds.h"
#include "core/records/json_fields.h"
#include "core/text/text.h"

namespace ls {
namespace {

struct ClassInfo {
  TimelinessClass value;
  std::string_view raw;
  std::string_view label;
  double bonus;
};

constexpr std::array<ClassInfo, 5> kClasses{{
    {TimelinessClass::flash, "flash", "快讯", 40},
    {TimelinessClass::market, "market", "行情", 25},
    {TimelinessClass::analysis, "analysis", "深析", 15},
    {TimelinessClass::evergreen, "evergreen", "长青", 0},
    {TimelinessClass::unclassified, "unclassified", "未分类", 0},
}};

// Kept beside kClasses because allTimelinessClasses hands out a span of bare values; a new class
// has to be added to both arrays.
constexpr std::array<TimelinessClass, 5> kAllClasses{TimelinessClass::flash, TimelinessClass::market,
                                                     TimelinessClass::analysis, TimelinessClass::evergreen,
                                                     TimelinessClass::unclassified};

// The search result is dereferenced without an end test, so each enumerator must have a row in
// kClasses.
const ClassInfo& info(TimelinessClass value) {
  return *std::find_if(kClasses.begin(), kClasses.end(), [&](const ClassInfo& c) { return c.value == value; });
}

constexpr std::array<std::string_view, 17> kFlashTitleWords{"突发", "快讯", "刚刚", "盘前", "盘后", "收盘",
                                                            "开盘", "直击", "大涨", "大跌", "暴涨", "暴跌",
                                                            "跳水", "涨停", "跌停", "今日", "今天"};
constexpr std::array<std::string_view, 13> kMarketWords{"财报", "季报", "年报", "业绩", "评级", "目标价", "指引",
                                                        "电话会", "降息", "加息", "议息", "非农", "CPI"};
constexpr std::array<std::string_view, 9> kAnalysisWords{"深度", "研报", "复盘", "全景", "万字",
                                                         "框架", "拆解", "梳理", "长文"};
constexpr std::array<std::string_view, 10> kEvergreenWords{"方法论", "教程", "原理", "指南", "心理学",
                                                           "习惯", "思维模型", "如何", "入门", "第一性"};

// International financial news sites; each is also an investment host.
const std::set<std::string>& newsDomains() {
  static const std::set<std::string> hosts{"bloomberg.com", "reuters.com", "wsj.com", "ft.com"};
  return hosts;
}

bool occurs(std::string_view text, std::string_view word) { return text::containsIgnoringCase(text, word); }

template <std::size_t N>
bool anyOccurs(const std::array<std::string_view, N>& words, std::string_view text) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return occurs(text, word); });
}

template <std::size_t N>
bool anyOccursIn(const std::array<std::string_view, N>& words, std::string_view title, std::string_view excerpt) {
  return anyOccurs(words, title) || anyOccurs(words, excerpt);
}

std::string joined(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// Points peak at 20 for 800 to 5999 words and fall again for longer texts. Each limit belongs to
// the upper band: 799 words earn 10, 800 earn 20, 12000 earn 8.
double lengthPoints(std::int64_t wordCount) {
  if (wordCount < 300) return 4;
  if (wordCount < 800) return 10;
  if (wordCount < 6000) return 20;
  if (wordCount < 12000) return 12;
  return 8;
}

// Halves once per half-life: 4 days at a half-life of 2 give 2^-2 = 0.25.
double halving(double ageDays, double halfLifeDays) { return std::pow(2.0, -ageDays / halfLifeDays); }

}  // namespace

std::string_view toRaw(TimelinessClass value) { return info(value).raw; }

// The match is exact, so "Flash" with a capital gives nullopt.
std::optional<TimelinessClass> timelinessClassFromRaw(std::string_view raw) {
  for (const ClassInfo& c : kClasses)
    if (c.raw == raw) return c.value;
  return std::nullopt;
}

std::string_view label(TimelinessClass value) { return info(value).label; }

std::span<const TimelinessClass> allTimelinessClasses() { return kAllClasses; }

void to_json(Json& json, TimelinessClass value) { json = std::string(toRaw(value)); }

void from_json(const Json& json, TimelinessClass& value) {
  auto parsed = timelinessClassFromRaw(json_fields::toString(json, "timelinessClass"));
  if (!parsed) json_fields::fail("timelinessClass", "holds an unknown value");
  value = *parsed;
}

const std::vector<std::string>& ArticleScoreModel::investmentKeywords() {
  static const std::vector<std::string> keywords{
      "美股", "港股", "A股",   "纳指",     "标普",     "科技股", "半导体", "芯片",   "存储",   "HBM",
      "GPU",  "英伟达", "NVIDIA", "AMD",     "台积电",   "光模块", "capex",  "CAPEX",  "算力",   "数据中心",
      "云计算", "估值", "市值",   "财报",     "营收",     "利润",   "增长",   "指引",   "展望",   "目标价",
      "评级", "买入", "卖出",   "增持",     "减持",     "牛市",   "熊市",   "回调",   "反弹",   "比特币",
      "BTC",  "以太坊", "crypto", "稳定币",   "降息",     "加息",   "通胀",   "CPI",    "就业",   "衰退",
      "软着陆", "产能", "供需",   "缺口",     "国产替代", "自主可控", "供应链", "出口",   "进口",   "关税"};
  return keywords;
}

const std::set<std::string>& ArticleScoreModel::investmentDomains() {
  static const std::set<std::string> hosts{
      // news, market data and investor community
      "bloomberg.com", "reuters.com", "wsj.com", "ft.com", "wallstreetcn.com", "xueqiu.com",
      // exchanges
      "sse.com.cn", "szse.cn", "hkex.com.hk", "nasdaq.com", "nyse.com",
      // WeChat public-account articles, which earn nothing
      std::string(wechatArticleHost)};
  return hosts;
}

std::string ArticleScoreModel::normalizedHost(std::string_view host) {
  std::string lower = text::toLower(host);
  if (text::startsWith(lower, "www.")) lower.erase(0, 4);
  return lower;
}

bool ArticleScoreModel::isInvestmentHost(std::string_view normalizedHost) {
  // The WeChat host is itself in the list, so the lookup alone would accept it; the first test is
  // what denies it the points. The caller must pass a host already through normalizedHost.
  return normalizedHost != wechatArticleHost && investmentDomains().contains(std::string(normalizedHost));
}

TimelinessClass ArticleScoreModel::classifyTimeliness(std::string_view title, std::string_view bodyExcerpt,
                                                      std::string_view sourceDomain, std::int64_t wordCount) {
  // The first matching test wins, so a title with both "今日" and "财报" is flash and not market.
  // Flash words are sought in the title only; the same words in the excerpt have no effect here.
  if (anyOccurs(kFlashTitleWords, title)) return TimelinessClass::flash;
  // Short pieces from a news site are flash whatever their wording. A count of 0 does not qualify
  // and goes on to the word tests, as does one of 800.
  if (newsDomains().contains(normalizedHost(sourceDomain)) && wordCount >= 1 && wordCount <= 799)
    return TimelinessClass::flash;
  if (anyOccursIn(kMarketWords, title, bodyExcerpt)) return TimelinessClass::market;
  if (anyOccursIn(kAnalysisWords, title, bodyExcerpt)) return TimelinessClass::analysis;
  // A long article needs only an investment keyword in its title to be analysis. This precedes the
  // evergreen test, so such an article is analysis even if its title also says "指南".
  if (wordCount > longArticleWordCountThreshold) {
    const auto& keywords = investmentKeywords();
    if (std::any_of(keywords.begin(), keywords.end(), [&](const std::string& k) { return occurs(title, k); }))
      return TimelinessClass::analysis;
  }
  if (anyOccursIn(kEvergreenWords, title, bodyExcerpt)) return TimelinessClass::evergreen;
  return TimelinessClass::unclassified;
}

ArticleScoreModel::ValueScore ArticleScoreModel::valueScore(std::string_view title, std::string_view bodyExcerpt,
                                                            std::string_view sourceDomain, std::int64_t wordCount,
                                                            const std::set<std::string>& vaultTopics) {
  double raw = 0;
  std::vector<std::string> keywords;
  // List order decides which hits the reason names, so reordering investmentKeywords changes the
  // text but not the score.
  for (const std::string& keyword : investmentKeywords()) {
    // A keyword found in both places earns the 3 points of the title, not 4.
    const double points = occurs(title, keyword) ? 3 : occurs(bodyExcerpt, keyword) ? 1 : 0;
    if (points == 0) continue;
    raw += points;
    // The size limit affects only the reason text; later hits still add to the score.
    if (keywords.size() <= 5) keywords.push_back(keyword);
  }
  if (isInvestmentHost(normalizedHost(sourceDomain))) raw += 4;
  std::vector<std::string> topics;
  for (const std::string& vaultTopic : vaultTopics) {
    const std::string topic = text::trimWhitespace(vaultTopic);
    // Blank topics and the catch-all "未分类" (uncategorised) name no subject, so they earn nothing.
    if (topic.empty() || topic == "未分类") continue;
    const double points = occurs(title, topic) ? 4 : occurs(bodyExcerpt, topic) ? 2 : 0;
    if (points == 0) continue;
    raw += points;
    if (topics.size() <= 2) topics.push_back(topic);
  }
  ValueScore result;
  // Hits reach their ceiling of 40 at a raw sum of 16, and length adds at most 20, so the score
  // stays within 60. For 2000 words from an investment host with "财报" and "指引" in the title, raw
  // is 3 + 3 + 4 = 10 and the score 20 + 25 = 45.
  result.score = lengthPoints(wordCount) + std::min(raw * 2.5, 40.0);
  if (!keywords.empty()) {
    // first() requires a count no larger than the span, hence the minimum.
    const std::size_t named = std::min<std::size_t>(keywords.size(), 4);
    result.reasonParts.push_back("命中：" + joined(std::span(keywords).first(named), "、"));
  }
  if (!topics.empty()) result.reasonParts.push_back("主题：" + joined(topics, "、"));
  return result;
}

double ArticleScoreModel::timelinessBonus(TimelinessClass value) { return info(value).bonus; }

ArticleScoreComponents ArticleScoreModel::components(std::string_view title, std::string_view bodyExcerpt,
                                                     std::string_view sourceDomain, std::int64_t wordCount,
                                                     const std::set<std::string>& vaultTopics) {
  ArticleScoreComponents out;
  out.timelinessClass = classifyTimeliness(title, bodyExcerpt, sourceDomain, wordCount);
  const ValueScore value = valueScore(title, bodyExcerpt, sourceDomain, wordCount, vaultTopics);
  out.valueScore = value.score;
  out.timelinessBonus = timelinessBonus(out.timelinessClass);
  // The cast drops the fraction in the text only: a score of 27.5 reads as 27, while the
  // valueScore field keeps 27.5.
  out.reason = "价值 " + std::to_string(static_cast<std::int64_t>(value.score));
  if (!value.reasonParts.empty()) out.reason += "（" + joined(value.reasonParts, "；") + "）";
  // Classes with a bonus show it, evergreen shows just its label, and unclassified adds nothing. A
  // market article scoring 45 on two hits reads "价值 45（命中：财报、指引） · 时效 行情 +25".
  switch (out.timelinessClass) {
    case TimelinessClass::flash:
    case TimelinessClass::market:
    case TimelinessClass::analysis:
      out.reason += " · 时效 " + std::string(label(out.timelinessClass)) + " +" +
                    std::to_string(static_cast<std::int64_t>(out.timelinessBonus));
      break;
    case TimelinessClass::evergreen:
      out.reason += " · " + std::string(label(out.timelinessClass));
      break;
    case TimelinessClass::unclassified:
      break;
  }
  return out;
}

// The factor runs from 1 for a fresh article down to 0. An age of zero or below, as for a time in
// the future, counts as fresh.
double ArticleScoreModel::decay(TimelinessClass value, double ageDays) {
  switch (value) {
    case TimelinessClass::flash:
      if (ageDays <= 0) return 1;
      // The cut-off makes a small jump: just before 7 days the factor is about 0.09 (2^-3.5), then
      // 0. The market class jumps by the same amount at 14 days, since 14 / 4 is also 3.5.
      return ageDays >= 7 ? 0 : halving(ageDays, 2);
    case TimelinessClass::market:
      if (ageDays <= 0) return 1;
      return ageDays >= 14 ? 0 : halving(ageDays, 4);
    case TimelinessClass::analysis:
      // Analysis fades without a cut-off: 28 days still give 0.25.
      return ageDays <= 0 ? 1 : halving(ageDays, 14);
    case TimelinessClass::evergreen:
    case TimelinessClass::unclassified:
      return 1;
  }
  return 1;
}

}  // namespace ls
