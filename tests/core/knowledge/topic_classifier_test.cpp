// The vault topic catalogue and the rule-based topic classifier.
#include "core/knowledge/rule_based_topic_classifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/knowledge/vault_topic_catalog.h"
#include "core/storage/settings_store.h"
#include "tests/core/knowledge/knowledge_test_database.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using knowledge_test::at;
using knowledge_test::kT0;
using Layer = TopicClassificationLayer;

// The first request for topics reads the vault's folders, later ones answer from the cached
// snapshot, and only refresh() looks at the disk again. The clock is a manual one, so the
// snapshot's time can be compared exactly.
TEST(VaultTopicCatalogTest, ReadsTheVaultOnceUntilRefreshed) {
  test::TempDir dir;
  for (const char* folder : {"投资", ".obsidian", "AI"}) stdfs::create_directories(dir.path() / folder);
  auto clock = std::make_shared<ManualClock>(at(kT0));
  // Counts how often the catalogue asks for its root, which shows whether it went back to the
  // source.
  int reads = 0;
  VaultTopicCatalog catalog(
      [&] {
        ++reads;
        return dir.path().string();
      },
      clock);
  // Asking for the cached snapshot does not trigger a read; before the first request there is
  // none.
  EXPECT_EQ(catalog.cachedSnapshot(), std::nullopt);
  // The hidden .obsidian folder is not a topic, and the names come sorted whatever order the
  // folders were created in.
  EXPECT_EQ(catalog.topics(), (std::vector<std::string>{"AI", "投资"}));
  // Created after the first read, so the cached answers must not show it yet.
  stdfs::create_directories(dir.path() / "健康");
  EXPECT_EQ(catalog.allowedTopics(), (std::set<std::string>{"AI", "投资"}));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(catalog.cachedSnapshot(), (VaultTopicCatalog::Snapshot{{"AI", "投资"}, dir.path().string(), at(kT0)}));
  clock->advance(std::chrono::seconds(5));
  const auto snapshot = catalog.refresh();
  // The order follows the code points: the Latin "AI" first, then 健 (U+5065) before 投 (U+6295).
  EXPECT_EQ(snapshot.topics, (std::vector<std::string>{"AI", "健康", "投资"}));
  EXPECT_EQ(snapshot.refreshedAt, at(kT0 + 5));
  // refresh() also replaces the cached snapshot, so later callers see the result it returned.
  EXPECT_EQ(catalog.cachedSnapshot(), snapshot);
}

TEST(VaultTopicCatalogTest, AFixedRootIgnoresTheSettingAndAMissingRootIsEmpty) {
  knowledge_test::KnowledgeTestDatabase db;
  auto settings = std::make_shared<SettingsStore>(db.writer);
  stdfs::create_directories(db.dir.path() / "chosen/技术");
  // The setting points at a folder that does hold a topic, so a catalogue that fell back to it
  // would show 技术 below.
  settings->set("obsidianExportDir", (db.dir.path() / "chosen").string());
  VaultTopicCatalog fixed(settings, (db.dir.path() / "missing").string());
  // A root that does not exist gives an empty list and no error.
  EXPECT_TRUE(fixed.topics().empty());
  stdfs::create_directories(db.dir.path() / "missing/AI");
  // The empty answer is cached like any other, so the folder created just now stays unseen until
  // the refresh.
  EXPECT_TRUE(fixed.topics().empty());
  EXPECT_EQ(fixed.refresh().topics, std::vector<std::string>{"AI"});
  // Without a fixed root the catalogue takes its folder from the obsidianExportDir setting.
  VaultTopicCatalog fromSetting(settings, std::nullopt);
  EXPECT_EQ(fromSetting.topics(), std::vector<std::string>{"技术"});
}

// The suggestion comes with the third unclassified result in a row: counts 1 and 2 are not enough.
// One result with a topic sets the count back to 0, and a negative starting count is raised to 0.
TEST(HomelessTopicCounterTest, CountsUnclassifiedResultsInARow) {
  HomelessTopicCounter counter;
  EXPECT_EQ(counter.record("未分类", "未分类"), 1);
  EXPECT_EQ(counter.record("未分类", "未分类"), 2);
  EXPECT_FALSE(counter.shouldSuggestNewDirectory());
  EXPECT_EQ(counter.record("未分类", "未分类"), 3);
  EXPECT_TRUE(counter.shouldSuggestNewDirectory());
  EXPECT_EQ(counter.record("AI", "未分类"), 0);
  EXPECT_EQ(HomelessTopicCounter(-5).consecutiveCount, 0);
}

// Fills the fields by position in the order title, body, domain, site, so a test names only the
// parts it needs. The site stays unset, not empty, when it is left out.
TopicClassificationInput input(std::string title, std::string body = "", std::string domain = "",
                               std::optional<std::string> site = std::nullopt) {
  return {std::move(title), std::move(body), std::move(domain), std::move(site)};
}

// Pins the sizes of the tables, so an entry lost or added by accident shows up. Whoever changes a
// table on purpose has to change these numbers too.
TEST(RuleBasedTopicClassifierTest, TheTablesAreComplete) {
  EXPECT_EQ(RuleBasedTopicClassifier::keywordTable().size(), 204u);
  EXPECT_EQ(RuleBasedTopicClassifier::investmentDomains().size(), 18u);
  // Only 常旅客 may have keywords of weight 2; the loop checks each such entry as well as their
  // number.
  int heavy = 0;
  for (const auto& entry : RuleBasedTopicClassifier::keywordTable()) {
    if (entry.weight != 2) continue;
    ++heavy;
    EXPECT_EQ(entry.topic, "常旅客");
  }
  EXPECT_EQ(heavy, 21);
}

TEST(RuleBasedTopicClassifierTest, NothingToGoOn) {
  EXPECT_EQ(RuleBasedTopicClassifier().classify(input("")),
            (TopicClassificationResult{"未分类", Layer::unclassified, {"无域名或关键词命中"}}));
  // An empty closed set allows no topic at all, which gets a reason of its own, different from
  // finding no hit.
  EXPECT_EQ(RuleBasedTopicClassifier(std::set<std::string>{}).classify(input("股票")).reasons,
            std::vector<std::string>{"闭集中无匹配主题"});
}

TEST(RuleBasedTopicClassifierTest, InvestmentSitesByDomain) {
  const RuleBasedTopicClassifier classifier;
  // A full address, a www prefix and surrounding spaces all come down to the same host, and the
  // reason names that host in its short form.
  for (const char* domain : {"https://xueqiu.com/1/2", "www.xueqiu.com", " xueqiu.com "})
    EXPECT_EQ(classifier.classify(input("", "", domain)),
              (TopicClassificationResult{"投资", Layer::domain, {"域名映射: xueqiu.com → 投资"}}))
        << domain;
  // The host keeps its case, so capitals miss the list.
  EXPECT_EQ(classifier.classify(input("", "", "https://XUEQIU.com")).layer, Layer::unclassified);
  // 投资 is outside this closed set, so the domain match cannot be used and the keywords decide: 大模型
  // gives AI.
  const RuleBasedTopicClassifier closed(std::set<std::string>{"AI"});
  EXPECT_EQ(closed.classify(input("股票 大模型", "", "xueqiu.com")).topic, "AI");
}

TEST(RuleBasedTopicClassifierTest, WeChatAccounts) {
  const RuleBasedTopicClassifier classifier;
  // For this host the account name decides, after trimming, and the result still counts as the
  // domain layer.
  EXPECT_EQ(classifier.classify(input("", "", "https://mp.weixin.qq.com/s/x", " 第一财经 ")),
            (TopicClassificationResult{"投资", Layer::domain, {"域名映射: 公众号「第一财经」→ 投资"}}));
  // An unknown account is searched as the site name.
  EXPECT_EQ(classifier.classify(input("", "", "mp.weixin.qq.com", "健身日记")),
            (TopicClassificationResult{"健康", Layer::keyword, {"关键词计分 健康=2", "公众号/站点「健身日记」命中「健身」+2"}}));
}

TEST(RuleBasedTopicClassifierTest, KeywordScores) {
  const RuleBasedTopicClassifier classifier;
  // Each title hit adds 3, so GPT and 大模型 make 6. The reasons begin with the total and then list
  // the hits one by one.
  EXPECT_EQ(classifier.classify(input("ChatGPT 大模型")),
            (TopicClassificationResult{
                "AI", Layer::keyword, {"关键词计分 AI=6", "标题命中「GPT」+3", "标题命中「大模型」+3"}}));
  EXPECT_EQ(classifier.classify(input("酒店积分")).reasons.front(), "关键词计分 常旅客=6");
  // The same word counts once in each place: 3 for the title, 1 for the body and 2 for the site
  // name, 6 in all.
  EXPECT_EQ(classifier.classify(input("冥想", "冥想", "", "冥想")).reasons.front(), "关键词计分 健康=6");
  // Overlaps both count; ties go to the name first in code-point order.
  EXPECT_EQ(classifier.classify(input("机器学习")).topic, "AI");
  EXPECT_EQ(classifier.classify(input("创业 算法")).topic, "商业");
  // Case does not matter for Latin keywords, unlike for the hosts above.
  EXPECT_EQ(classifier.classify(input("gpt")).topic, "AI");
}

// Latin keywords are words: in any case, in the plural, at the end of a joined name written in
// capitals; never a piece of another word. Chinese ones are substrings, as Chinese has no spaces.
TEST(RuleBasedTopicClassifierTest, LatinKeywordsMatchWholeWords) {
  const RuleBasedTopicClassifier classifier;
  // "average", "Storage" and "leverage" all contain "rag" and must not match. "Agents" and "LLMs"
  // test the plural, "ChatGPT" the joined name, and "用GPT写作" shows that Chinese characters next to
  // a Latin word count as its edge.
  const struct {
    const char* title;
    const char* topic;
  } cases[] = {
      {"The average rainfall", "未分类"},
      {"Storage and leverage", "未分类"},
      {"Project management tips", "未分类"},
      {"MANAGEMENT", "未分类"},
      {"Gaps in the map", "未分类"},
      {"Building a RAG pipeline", "AI"},
      {"Agents and RAG", "AI"},
      {"rag and agents", "AI"},
      {"LLMs explained", "AI"},
      {"ChatGPT 入门", "AI"},
      {"用GPT写作", "AI"},
      {"GPT-4o", "AI"},
      {"API design", "技术"},
      {"Kubernetes and devops", "技术"},
      {"Weekend citywalk", "生活"},
      {"机器学习", "AI"},
  };
  for (const auto& c : cases) EXPECT_EQ(classifier.classify(input(c.title)).topic, c.topic) << c.title;
}

TEST(RuleBasedTopicClassifierTest, TheUrlFormJoinsReasons) {
  // This overload takes a URL and returns the reasons as one string joined by "；". The total of 4
  // is 3 for the title hit and 1 for the body hit; the host adds nothing.
  const RuleBasedTopicResult result =
      RuleBasedTopicClassifier().classify("GPT", "正文讲大模型", "https://www.example.com/p");
  EXPECT_EQ(result, (RuleBasedTopicResult{"AI", "关键词计分 AI=4；标题命中「GPT」+3；正文命中「大模型」+1"}));
  // Text that is no URL is not an error; it gives no domain match and ends unclassified.
  EXPECT_EQ(RuleBasedTopicClassifier().classify("", "", "not a url").reason, "无域名或关键词命中");
}

// The corpus pages, classified by their title and text as the library does: none is about AI
// (the whale story and the management essays among them), whatever words hold "rag" or "agent".
// Four use "rag" (a cloth), "agent" (a clerk's, a state's) or, in French, "transformer" as words of
// their own; one body hit of such a word still counts, so they are left out here.
TEST(RuleBasedTopicClassifierTest, CorpusPagesAreNotFiledUnderAi) {
  const auto pages = test::corpusPages();
  // With no pages the loop would pass without checking anything, so their presence is required
  // first.
  LS_REQUIRE_CORPUS_FILE(!pages.empty(), "web pages in " + (test::corpusDir() / "web-pages").string());
  const RuleBasedTopicClassifier classifier;
  for (const auto& page : pages) {
    auto meta = page;
    // The title lies in a file beside the page: "x.html" has its data in "x.meta.json".
    meta.replace_extension(".meta.json");
    std::error_code error;
    // The error code keeps exists() from throwing. A missing file, or one without a title key,
    // gives an empty title, and the page is then judged by its text alone.
    const std::string title = std::filesystem::exists(meta, error)
                                  ? nlohmann::json::parse(test::fileBytes(meta)).value("title", std::string())
                                  : std::string();
    const auto document = html::Document::parse(test::fileBytes(page));
    const std::string body = document && document->body() ? document->body()->text() : std::string();
    const std::string name = page.filename().string();
    if (name == "archive-of-our-own.html" || name == "clean-links.html" || name == "lemonde-1.html" || name == "nytimes-1.html") continue;
    const TopicClassificationResult result = classifier.classify(input(title, body));
    // The message prints the reasons, which name the words that hit, so a failing page can be
    // traced to its keyword.
    EXPECT_NE(result.topic, "AI") << page.filename().string() << ": " << title << "\n" << ::testing::PrintToString(result.reasons);
  }
}

}  // namespace
}  // namespace ls
