/*
 * Sorts a text under a topic by fixed tables, trying the cheapest and surest evidence first. The
 * main classify normalizes the domain, asks domainLayer, then keywordLayer, and falls back to the
 * unclassified topic; the first layer with an answer ends the search. Both layers pass their
 * topics through allows, so a topic outside the permitted set cannot win. The three-text classify
 * builds an input, calls the main one and joins its reasons into one string. The tables are
 * constant and classification leaves the object unchanged.
 */
#include "core/knowledge/rule_based_topic_classifier.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/knowledge/vault_topic_catalog.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

struct KeywordGroup {
  // Compared letter for letter with the allowed topics. Groups that share a topic add to the same
  // score.
  std::string_view topic;
  int weight;
  // Consulted only for keywords with non-ASCII characters; fieldContains sends the others to
  // containsWord, which ignores case whatever this says.
  bool caseInsensitive;
  std::vector<std::string_view> keywords;
};

// clang-format off
const std::vector<KeywordGroup> kGroups = {
    {"投资", 1, false, {"股票", "股市", "基金", "债券", "估值", "财报", "市盈率", "分红", "涨停", "跌停", "宏观", "通胀", "利率", "央行", "并购", "融资", "IPO", "做空", "多头", "ETF", "期货", "稳定币", "券商", "仓位"}},
    {"AI", 1, false, {"人工智能", "大模型", "机器学习", "深度学习", "神经网络", "提示词", "微调", "算力", "推理", "多模态", "智能体", "生成式"}},
    {"AI", 1, true, {"GPT", "LLM", "Transformer", "Agent", "RAG"}},
    {"常旅客", 2, false, {"常旅客", "航空里程", "酒店积分", "奖励机票", "积分房", "免房券", "航司会籍", "酒店会籍", "贵宾室", "里程票", "升舱", "会籍保级", "万豪", "希尔顿", "凯悦", "洲际酒店"}},
    {"常旅客", 2, true, {"IHG", "Bonvoy", "Marriott", "Hilton", "Hyatt"}},
    {"技术", 1, false, {"编程", "代码", "算法", "架构", "开源", "数据库", "云计算", "容器", "分布式", "编译器", "操作系统", "网络协议", "后端", "前端", "性能优化", "调试", "重构", "单元测试", "API"}},
    {"技术", 1, true, {"Kubernetes", "DevOps"}},
    {"产品", 1, false, {"产品经理", "需求分析", "用户研究", "原型", "交互设计", "体验设计", "功能迭代", "路线图", "可用性", "留存", "转化漏斗", "增长实验", "用户旅程", "信息架构", "埋点"}},
    {"产品", 1, true, {"UX", "PRD", "MVP"}},
    {"健康", 1, false, {"健康", "睡眠", "运动", "饮食", "营养", "体检", "慢性病", "免疫力", "康复", "拉伸", "有氧", "健身", "冥想", "戒烟", "作息", "体重管理", "血糖", "血压"}},
    {"生活", 1, false, {"旅行", "美食", "咖啡", "探店", "家居", "收纳", "育儿", "宠物", "摄影", "电影", "音乐", "读书", "周末", "家务", "穿搭", "露营", "菜谱", "citywalk"}},
    {"心理学", 1, false, {"心理学", "焦虑", "抑郁", "情绪", "认知", "正念", "习惯", "拖延", "注意力", "动机", "自我效能", "心流", "压力", "人际关系", "原生家庭", "边界感", "内耗"}},
    {"商业", 1, false, {"商业", "创业", "营销", "品牌", "战略", "商业模式", "竞争", "供应链", "渠道", "定价", "用户增长", "消费者", "零售", "电商", "组织管理", "领导力"}},
    {"商业", 1, true, {"SaaS", "B2B"}},
    {"教育", 1, false, {"教育", "学习", "教学", "课程", "考试", "升学", "阅读方法", "笔记", "记忆", "自学", "老师", "学生", "启蒙", "职业教育", "在线课", "辅导"}},
    {"科学", 1, false, {"科学", "研究", "实验", "论文", "物理", "化学", "生物", "天文", "量子", "基因", "演化", "假说", "观测", "学术", "期刊", "样本"}},
};
// clang-format on

// Exchanges, financial news, market data and investor communities; matched exactly.
const std::set<std::string> kInvestmentDomains = {
    "sse.com.cn",     "szse.cn",          "hkex.com.hk",   "nyse.com",         "nasdaq.com",   "cninfo.com.cn",
    "eastmoney.com",  "xueqiu.com",       "10jqka.com.cn", "wallstreetcn.com", "cls.cn",       "jrj.com.cn",
    "stcn.com",       "cs.com.cn",        "investing.com", "seekingalpha.com", "bloomberg.com", "finance.sina.com.cn",
};

// The key must equal the trimmed site name exactly, case included. The table is consulted only for
// pages on the WeChat article host.
const std::map<std::string, std::string, std::less<>> kPublicAccounts = {
    {"第一财经", "投资"}, {"财新网", "投资"},  {"晚点LatePost", "商业"},    {"36氪", "商业"},
    {"虎嗅APP", "商业"},  {"机器之心", "AI"},  {"量子位", "AI"},           {"少数派", "技术"},
    {"码农手记", "技术"}, {"丁香医生", "健康"}, {"KnowYourself", "心理学"}, {"看理想", "生活"},
};

// The static is compiled on first use and shared afterwards. The anchor limits the match to the
// start of the name.
const Regex& leadingWww() {
  static const Regex regex("^www\\.");
  return regex;
}

std::optional<std::string> hostOf(std::string_view url) {
  std::optional<Url> parsed = Url::parse(url);
  if (!parsed || !parsed->hasNonEmptyHost()) return std::nullopt;
  return *parsed->host();
}

// Bytes of a UTF-8 Chinese character fall outside these ranges, so they act as word borders: "GPT"
// in "用GPT写作" stands as a word of its own.
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

// Digits count as Latin too, so "B2B" is matched as a word.
bool isLatin(std::string_view keyword) {
  return std::all_of(keyword.begin(), keyword.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only lower-case letters disqualify: "B2B" passes, "SaaS" and "DevOps" do not.
bool isAllCaps(std::string_view keyword) {
  return std::none_of(keyword.begin(), keyword.end(), isAsciiLower);
}

// A Latin keyword counts as a word of its own, in any case, or in the plural: "RAG" is not in
// "average" nor "Agent" in "management". An abbreviation written in capitals also counts at the
// end of a joined name ("ChatGPT"). Chinese has no spaces between words, so there a keyword is a
// substring.
bool containsWord(std::string_view field, std::string_view keyword) {
  // Positions found in the lowered copy are used on the original field, so lowering must keep
  // every byte in its place.
  const std::string lowerField = text::asciiLower(field);
  const std::string lowerKeyword = text::asciiLower(keyword);
  // A rejected hit does not end the search: in "average rag" the "rag" inside "average" fails on
  // the "e" after it, and the later one matches.
  for (std::size_t at = lowerField.find(lowerKeyword); at != std::string::npos;
       at = lowerField.find(lowerKeyword, at + 1)) {
    std::size_t end = at + keyword.size();
    // Takes in a plural "s" only where the word ends after it, so "LLMs" passes and "LLMsx" is
    // refused by the next check.
    if (end < field.size() && lowerField[end] == 's' && (end + 1 == field.size() || !isAsciiAlnum(field[end + 1]))) ++end;
    if (end < field.size() && isAsciiAlnum(field[end])) continue;
    if (at == 0 || !isAsciiAlnum(field[at - 1])) return true;
    // In "ChatGPT" the letter before is lower-case and the keyword stands in capitals, so it
    // counts. "chatgpt" fails on the spelling, and "DRAG" fails for "RAG" because "D" is a
    // capital.
    if (isAllCaps(keyword) && isAsciiLower(field[at - 1]) && field.substr(at, keyword.size()) == keyword) return true;
  }
  return false;
}

bool fieldContains(std::string_view field, const RuleBasedTopicClassifier::KeywordEntry& entry) {
  if (isLatin(entry.keyword)) return containsWord(field, entry.keyword);
  return entry.caseInsensitive ? text::containsIgnoringCase(field, entry.keyword)
                               : field.find(entry.keyword) != std::string_view::npos;
}

}  // namespace

std::string_view toRaw(TopicClassificationLayer layer) {
  switch (layer) {
    case TopicClassificationLayer::domain: return "domain";
    case TopicClassificationLayer::keyword: return "keyword";
    case TopicClassificationLayer::unclassified: return "unclassified";
  }
  // Reached only by a value that is none of the enumerators.
  return "unclassified";
}

RuleBasedTopicClassifier::RuleBasedTopicClassifier(std::set<std::string> allowedTopics)
    : allowedTopics_(std::move(allowedTopics)) {}

RuleBasedTopicClassifier::RuleBasedTopicClassifier(VaultTopicCatalog& catalog)
    : allowedTopics_(catalog.allowedTopics()) {}

// Flattens the groups once, on the first call. The entries hold views into string literals, so
// they stay valid for the whole run.
const std::vector<RuleBasedTopicClassifier::KeywordEntry>& RuleBasedTopicClassifier::keywordTable() {
  static const std::vector<KeywordEntry> table = [] {
    std::vector<KeywordEntry> entries;
    for (const KeywordGroup& group : kGroups)
      for (std::string_view keyword : group.keywords)
        entries.push_back({group.topic, keyword, group.weight, group.caseInsensitive});
    return entries;
  }();
  return table;
}

const std::set<std::string>& RuleBasedTopicClassifier::investmentDomains() { return kInvestmentDomains; }

std::string RuleBasedTopicClassifier::normalizedDomain(std::string_view sourceDomain) {
  const std::string trimmed = text::trimWhitespace(sourceDomain);
  if (trimmed.empty()) return {};
  const std::string url = text::startsWith(trimmed, "http") ? trimmed : "https://" + trimmed;
  if (std::optional<std::string> host = hostOf(url)) return leadingWww().replaceFirst(*host, "");
  // Text in which no host can be read is still given a comparable form instead of being dropped.
  return text::toLower(leadingWww().replaceFirst(trimmed, ""));
}

bool RuleBasedTopicClassifier::allows(std::string_view topic) const {
  return !allowedTopics_ || allowedTopics_->count(std::string(topic)) > 0;
}

std::optional<TopicClassificationResult> RuleBasedTopicClassifier::domainLayer(
    const std::string& domain, const std::optional<std::string>& siteName) const {
  // Subdomains are not folded: "finance.sina.com.cn" matches because it is listed itself, while
  // "quote.eastmoney.com" does not match "eastmoney.com". A hit whose topic is not allowed falls
  // through, so the keywords still get their turn.
  if (kInvestmentDomains.count(domain) > 0 && allows("投资"))
    return TopicClassificationResult{"投资", TopicClassificationLayer::domain, {"域名映射: " + domain + " \u2192 投资"}};
  // All public accounts share this host, so the account name has to decide. Without a site name
  // this layer gives no answer.
  if (domain == wechatArticleHost && siteName) {
    const std::string account = text::trimWhitespace(*siteName);
    auto mapped = kPublicAccounts.find(account);
    if (!account.empty() && mapped != kPublicAccounts.end() && allows(mapped->second))
      return TopicClassificationResult{
          mapped->second, TopicClassificationLayer::domain,
          {"域名映射: 公众号「" + account + "」\u2192 " + mapped->second}};
  }
  return std::nullopt;
}

std::optional<TopicClassificationResult> RuleBasedTopicClassifier::keywordLayer(
    const TopicClassificationInput& input) const {
  const std::string title = text::trimWhitespace(input.title);
  const std::string site = text::trimWhitespace(input.siteName.value_or(""));
  const std::string body = text::trimWhitespace(input.bodyText);
  if (title.empty() && site.empty() && body.empty()) return std::nullopt;

  // Both maps are keyed by topic and filled together by add, so each topic with a score also has
  // its reasons.
  std::map<std::string, int> scores;
  std::map<std::string, std::vector<std::string>> hits;
  const auto add = [&](const KeywordEntry& entry, int points, std::string hit) {
    // Dropping a forbidden topic here, before it scores, lets the best allowed topic win instead
    // of the whole layer failing.
    if (!allows(entry.topic)) return;
    std::string topic(entry.topic);
    scores[topic] += points;
    // The hit texts end in "+", so the points complete them, as in "+3".
    hits[topic].push_back(std::move(hit) + std::to_string(points));
  };
  for (const KeywordEntry& entry : keywordTable()) {
    const std::string keyword(entry.keyword);
    // A keyword counts once per field however often it occurs there, with a title worth 3, a site
    // name 2 and the body 1, times the weight. The title "万豪积分房攻略" hits two keywords of weight 2
    // and gives 常旅客 2 * 3 * 2 = 12. Keywords inside one another both count: "商业模式" also hits "商业",
    // 6 points in a title.
    if (!title.empty() && fieldContains(title, entry)) add(entry, 3 * entry.weight, "标题命中「" + keyword + "」+");
    if (!site.empty() && fieldContains(site, entry))
      add(entry, 2 * entry.weight, "公众号/站点「" + site + "」命中「" + keyword + "」+");
    if (!body.empty() && fieldContains(body, entry)) add(entry, entry.weight, "正文命中「" + keyword + "」+");
  }
  if (scores.empty()) return std::nullopt;
  // The map iterates in code-point order, so the first topic with the best score wins ties.
  auto best = scores.begin();
  // The strict comparison keeps the earlier topic on a tie. The title "机器学习" gives AI 3 points
  // and, through "学习", 教育 3 points; "AI" sorts first and wins.
  for (auto it = scores.begin(); it != scores.end(); ++it)
    if (it->second > best->second) best = it;
  // Matters only if a group is given a weight of zero or less; the present weights are 1 and 2.
  if (best->second < 1) return std::nullopt;
  std::vector<std::string> reasons = hits[best->first];
  // Sorted by text, not by points, so the order does not depend on where a keyword stands in the
  // table. The total goes in afterwards to stay in front.
  std::sort(reasons.begin(), reasons.end());
  reasons.insert(reasons.begin(), "关键词计分 " + best->first + "=" + std::to_string(best->second));
  return TopicClassificationResult{best->first, TopicClassificationLayer::keyword, std::move(reasons)};
}

// The domain goes first because a known origin outweighs any keyword score: a page from a listed
// investment site is 投资 even if its title is full of AI terms, as long as that topic is allowed.
TopicClassificationResult RuleBasedTopicClassifier::classify(const TopicClassificationInput& input) const {
  const std::string domain = normalizedDomain(input.sourceDomain);
  if (auto result = domainLayer(domain, input.siteName)) return *result;
  if (auto result = keywordLayer(input)) return *result;
  // The reason tells apart a search limited to a set of topics and one open to any topic.
  return TopicClassificationResult{std::string(unclassifiedTopic), TopicClassificationLayer::unclassified,
                                   {allowedTopics_ ? "闭集中无匹配主题" : "无域名或关键词命中"}};
}

// With no site name set, the account table and the site-name points cannot apply here, so an
// article on the WeChat host is judged by title and text alone.
RuleBasedTopicResult RuleBasedTopicClassifier::classify(std::string_view title, std::string_view content,
                                                        std::string_view sourceUrl) const {
  TopicClassificationInput input;
  input.title = std::string(title);
  input.bodyText = std::string(content);
  // An unreadable URL becomes an empty domain, which matches no entry and leaves the decision to
  // the keywords.
  input.sourceDomain = hostOf(sourceUrl).value_or("");
  TopicClassificationResult result = classify(input);
  std::string reason;
  // The separator is added only once there is text before it, so the result does not begin with
  // one.
  for (const std::string& part : result.reasons) reason += (reason.empty() ? "" : "\uFF1B") + part;
  return {result.topic, reason.empty() ? "无规则命中" : reason};
}

}  // namespace ls
