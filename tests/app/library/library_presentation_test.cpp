// Row texts, recommendation reasons, statistics cards, the recently-removed rules, site-icon tiles
// and which stored addresses may open in the browser.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/library/article_row_presentation.h"
#include "app/ui/external_link_policy.h"
#include "app/library/library_sidebar_recommendation_presentation.h"
#include "app/library/reading_stats_presentation.h"
#include "app/library/recently_removed_presentation.h"
#include "app/library/source_icon_rules.h"
#include "core/importing/readable_body_text.h"
#include "core/metrics/reading_metrics_policy.h"
#include "tests/app/library/library_test_articles.h"

namespace ls {
namespace {

using test::daysBefore;
using test::libraryArticle;
using test::libraryNow;

TEST(ArticleRowPresentation, DisplayTitleAndSource) {
  using namespace ArticleRowPresentation;
  // A title of nothing but whitespace counts as missing and gets the placeholder.
  EXPECT_EQ(displayTitle(libraryArticle(1, "  \n ")), "（无标题）");
  EXPECT_EQ(displayTitle(libraryArticle(1, "  好文章 ")), "好文章");
  // The title merely repeats the article's own address, so it is replaced by the import fallback,
  // built from that address and the creation time.
  Article urlTitle = libraryArticle(1, "https://www.example.com/p", "https://www.example.com/p");
  EXPECT_EQ(displayTitle(urlTitle), fallbackImportTitle("https://www.example.com/p", urlTitle.createdAt));
  // Looking like an address is not enough to be replaced: this title is just trimmed.
  EXPECT_EQ(displayTitle(libraryArticle(1, " https://x.example/a ")), "https://x.example/a");
  // The title is the tail of the source address, not the whole of it, and is still not shown as it
  // stands.
  Article biz = libraryArticle(1, "s?__biz=MzA", "https://mp.weixin.qq.com/s?__biz=MzA");
  EXPECT_NE(displayTitle(biz), "s?__biz=MzA");

  Article wechat = libraryArticle(1, "t", "https://mp.weixin.qq.com/s/abc");
  // A blank author counts as none, so the label falls back to the general name for this host.
  wechat.author = "  ";
  EXPECT_EQ(sourceLabel(wechat), "公众号");
  wechat.author = " 某作者 ";
  EXPECT_EQ(sourceLabel(wechat), "某作者");
  // A run of line breaks and tabs inside the name becomes one blank, which keeps the label on a
  // single line.
  wechat.author = "By\n\t\t\tScott Cunningham";
  EXPECT_EQ(sourceLabel(wechat), "By Scott Cunningham");
  EXPECT_EQ(sourceLabel(libraryArticle(1, "t", "https://www.example.com/a")), "example.com");
  EXPECT_EQ(sourceLabel(libraryArticle(1, "t", "https://news.example.com/a")), "news.example.com");
  EXPECT_EQ(sourceLabel(libraryArticle(1, "t", "not a url")), std::nullopt);
  EXPECT_EQ(sourceLabel(libraryArticle(1, "t", "")), std::nullopt);
  EXPECT_EQ(sourceLabel(libraryArticle(1, "t", "ls-sample://welcome-what-is-larkspan")), std::nullopt);
}

TEST(ArticleRowPresentation, ProgressBadgeAndMarks) {
  using namespace ArticleRowPresentation;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Progress up to and including 0.01 has no label, so 0.011 is the first row to show 1%.
  // Percentages round half up (12.5 becomes 13, 45.6 becomes 46) and stop at 100, even for
  // infinity. NaN is treated like no progress.
  struct Row {
    std::optional<double> value;
    std::optional<std::string> label;
  } rows[] = {{std::nullopt, std::nullopt}, {0, std::nullopt},   {0.01, std::nullopt}, {nan, std::nullopt},
              {0.011, "1%"},                {0.456, "46%"},      {0.125, "13%"},       {1.7, "100%"},
              {std::numeric_limits<double>::infinity(), "100%"}};
  for (const auto& row : rows) EXPECT_EQ(progressPercentLabel(row.value), row.label);

  Article tagged = libraryArticle(1);
  // The first tag with the group prefix wins, and the prefix is cut off. A prefix with no name
  // after it falls back to 微信群, but the same word without the colon is an ordinary tag.
  tagged.tags = {"普通", "微信群:读书会", "微信群:第二个"};
  EXPECT_EQ(weChatGroupBadge(tagged), "读书会");
  tagged.tags = {"微信群:"};
  EXPECT_EQ(weChatGroupBadge(tagged), "微信群");
  tagged.tags = {"微信群"};
  EXPECT_EQ(weChatGroupBadge(tagged), std::nullopt);

  Article article = libraryArticle(1, "t", "https://example.com/a");
  article.qualityStatus = ImportQualityStatus::needsReview;
  article.highlightCount = 3;
  article.tags = {"微信群:读书会"};
  // The second argument decides whether the group badge may appear: false hides it here although
  // the tag is present, and true brings it back further down.
  ArticleRowMarks marks = ArticleRowPresentation::marks(article, false, "45%", "正文可能不完整");
  ASSERT_TRUE(marks.importBadge);
  EXPECT_EQ(marks.importBadge->label, "导入不完整");
  EXPECT_EQ(marks.importBadge->actionTitle, "移除");
  EXPECT_EQ(marks.weChatGroupBadge, std::nullopt);
  EXPECT_EQ(marks.sourceLabel, "example.com");
  EXPECT_EQ(marks.highlightCountLabel, "3 摘抄");
  EXPECT_EQ(marks.progressLabel, "读到 45%");
  EXPECT_EQ(ArticleRowPresentation::marks(article, true, std::nullopt, "").weChatGroupBadge, "读书会");

  article.completedAt = libraryNow();
  article.highlightCount = 0;
  article.sourceUrl.clear();
  article.tags.clear();
  // The quality status is still needsReview, so equality with a default ArticleRowMarks also shows
  // that this status alone does not bring the import badge back.
  EXPECT_EQ(ArticleRowPresentation::marks(article, true, std::nullopt, ""), ArticleRowMarks{});
}

TEST(ArticleRowPresentation, TopicLabelPrefersTheStoredTopicAndReadsOnly4000Characters) {
  using ArticleRowPresentation::topicLabel;
  Article article = libraryArticle(1, "周报");
  article.topic = " 宏观 ";
  EXPECT_EQ(topicLabel(article), "宏观");
  const std::string words = "大模型 人工智能 机器学习 深度学习 大模型";
  // These stored values count as having no topic, so the label is worked out from the text
  // instead.
  for (std::string stored : {"未分类", "非投资内容", "  "}) {
    article.topic = stored;
    article.content = words;
    EXPECT_EQ(topicLabel(article), "AI") << stored;
    // The 4000 filler characters push the same words past the part that is read, so nothing
    // matches. It also shows that the title 周报 gives no topic by itself.
    article.content = std::string(4000, 'x') + words;
    EXPECT_EQ(topicLabel(article), std::nullopt) << stored;
  }
}

TEST(LibrarySidebarRecommendationPresentation, GroupsAtThe33Threshold) {
  auto withScore = [](std::int64_t id, double value) {
    Article article = libraryArticle(id);
    article.valueScore = value;
    return article;
  };
  Article sample = withScore(5, 4);
  sample.sourceUrl = "ls-sample://welcome-what-is-larkspan";
  // 33 itself is recommended and 32.99 is not; a NaN score goes to the low group. Both groups keep
  // the order of the list.
  std::vector<Article> list = {withScore(1, 33), withScore(2, 32.99), withScore(3, std::nan("")), withScore(4, 40),
                               sample};
  auto groups = LibrarySidebarRecommendationPresentation::groups(list, libraryNow());
  ASSERT_EQ(groups.highlyRecommended.size(), 3u);
  EXPECT_EQ(groups.highlyRecommended[0].id, 1);
  EXPECT_EQ(groups.highlyRecommended[1].id, 4);
  EXPECT_EQ(groups.highlyRecommended[2].id, 5);  // the app's own sample is not folded away
  ASSERT_EQ(groups.lowRecommendation.size(), 2u);
  EXPECT_EQ(groups.lowRecommendation[0].id, 2);
}

TEST(LibrarySidebarRecommendationPresentation, HoverReasonParts) {
  using namespace LibrarySidebarRecommendationPresentation;
  Article article = libraryArticle(1);
  // The stored reason is split at the dots and only its 价值 part is reused, with surrounding
  // whitespace trimmed. The timeliness part is worked out afresh from class, bonus and age, so the
  // stored 快讯 text does not appear in the result.
  article.scoreReason = "时效 快讯 · \n 价值 18（关键词：财报）· 其他";
  article.valueScore = 18;
  article.timelinessClass = "flash";
  article.timelinessBonus = 40;
  article.publishedAt = daysBefore(libraryNow(), 0.5);
  article.highlightCount = 2;
  // 40 × 2^(−0.25) = 33.6
  EXPECT_EQ(hoverReason(article, libraryNow()), "价值 18（关键词：财报） · 时效 +34（快讯，今天） · 摘抄 +5");

  article.scoreReason = "价值18 · 其他";  // no blank after 价值
  article.valueScore = 12.5;
  // Halving every two days would still leave 40 × 2^(−3.5), about 3.5, after a week. The part is
  // missing from the result, so a flash item reaches zero by a cutoff and not by decay alone.
  article.publishedAt = daysBefore(libraryNow(), 7);  // flash decays to 0
  // With no highlights, the 5000 unread words bring the length penalty of 5.
  article.highlightCount = 0;
  article.wordCount = 5000;
  EXPECT_EQ(hoverReason(article, libraryNow()), "价值 13 · 超长未读 -5");

  // A single highlight gives the same +5 as the two above, so the bonus does not grow with the
  // count. A sum of 0 is left out of the text.
  article.highlightCount = 1;  // +5 and −5 cancel
  article.valueScore = std::nan("");
  // An unknown class is named 未分类, and at age 0 the bonus of 10 counts in full.
  article.timelinessClass = "weird";
  article.timelinessBonus = 10;
  article.publishedAt = libraryNow() + std::chrono::hours(48);  // future: age 0
  EXPECT_EQ(hoverReason(article, libraryNow()), "价值 0 · 时效 +10（未分类，今天）");

  article.timelinessClass = "market";
  // At 3.5 days the bonus of 10 has fallen to 5, while the age in the text is cut down to 3 whole
  // days.
  article.publishedAt = daysBefore(libraryNow(), 3.5);
  EXPECT_EQ(currentTimelinessReason(article, libraryNow()), "时效 +5（行情，3 天前）");

  // Halves round away from zero on both sides. Values that do not fit the integer type give
  // nothing, since converting them would be undefined behaviour.
  EXPECT_EQ(integerPart(2.5), 3);
  EXPECT_EQ(integerPart(-2.5), -3);
  EXPECT_EQ(integerPart(1e300), std::nullopt);
  EXPECT_EQ(integerPart(-std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(signedText(0), "0");
  EXPECT_EQ(signedText(-5), "-5");
  EXPECT_EQ(signedText(5), "+5");
}

TEST(ReadingStatsPresentation, FormatTimeCardsAndBars) {
  using namespace ReadingStatsPresentation;
  struct Row {
    std::int64_t minutes;
    const char* text;
  } rows[] = {{0, "0m"}, {59, "59m"}, {60, "1h"}, {61, "1h1m"}, {125, "2h5m"}, {1440, "24h"}, {-3, "0m"}};
  for (const auto& row : rows) EXPECT_EQ(formatTime(row.minutes), row.text);

  ReadingStatsSummary summary;
  summary.articlesCompleted = 12;
  summary.averageSpeed = 410;
  summary.currentStreak = 3;
  // With no weeks at all the first card shows zero and there are no bars, so neither may assume
  // that a last point exists.
  EXPECT_EQ(cards(summary)[0].value, "0m");
  EXPECT_TRUE(trendBars(summary).empty());
  for (std::int64_t week = 0; week < 6; ++week) {
    ReadingWeeklyTrendPoint point;
    // 604800 seconds are one week, so the six points start exactly a week apart.
    point.weekStart = timestampFromSeconds(1767225600.0 + week * 604800.0);
    // 3599 seconds are one short of an hour. The card shows 59m, so minutes are cut off and not
    // rounded.
    point.activeSeconds = 3599;
    point.interruptionCount = week == 1 ? 7 : 0;
    point.bounceCount = week == 5 ? 3 : 0;
    summary.weeklyTrend.push_back(point);
  }
  auto cardList = cards(summary);
  ASSERT_EQ(cardList.size(), 4u);
  EXPECT_EQ(cardList[0], (ReadingStatsCardContent{"⏱️", "本周专注时长", "59m", "",
                                                  std::string(ReadingMetricsPolicy::Tooltip::sessionDuration)}));
  EXPECT_EQ(cardList[1].value, "12");
  EXPECT_EQ(cardList[1].unit, "篇");
  EXPECT_EQ(cardList[2].unit, "字/分钟");
  EXPECT_EQ(cardList[3].label, "连续阅读");
  // Changing the last point alone moves the card to 1h, so the card reads the newest week and not
  // a sum over the trend.
  summary.weeklyTrend.back().activeSeconds = 3600;
  EXPECT_EQ(cards(summary)[0].value, "1h");

  auto bars = trendBars(summary);
  ASSERT_EQ(bars.size(), 6u);
  // Labels go by position: the first four have fixed names, and from the fifth on the number is
  // the index plus one.
  const char* labels[] = {"3 周前", "2 周前", "上周", "本周", "第 5 周", "第 6 周"};
  for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(bars[i].weekLabel, labels[i]);
  // The id is the start of the week in seconds written as text, which differs from bar to bar.
  EXPECT_EQ(bars[0].id, "1767225600.0");
  EXPECT_NE(bars[0].id, bars[1].id);
  // Interruptions and bounces share one scale, the largest count of either kind in the whole
  // trend. That is 7 here, so 3 bounces reach 3/7 and not the full height.
  EXPECT_DOUBLE_EQ(bars[1].interruptionHeightFraction, 1.0);
  EXPECT_DOUBLE_EQ(bars[5].bounceHeightFraction, 3.0 / 7.0);
  EXPECT_EQ(barTooltip(bars[5]), "第 6 周：打断 0 次 · 跳出 3 次");
  // Fractions from 0 to 1 map to heights from 2 to 48, and NaN falls back to the lowest.
  EXPECT_DOUBLE_EQ(barHeight(0), 2);
  EXPECT_DOUBLE_EQ(barHeight(1), 48);
  EXPECT_DOUBLE_EQ(barHeight(std::nan("")), 2);

  ReadingStatsSummary zeros;
  // When all counts are zero the largest one is zero too; the fractions must come out as 0 and not
  // as the NaN of 0/0.
  zeros.weeklyTrend.resize(4);
  for (const auto& bar : trendBars(zeros)) {
    EXPECT_EQ(bar.interruptionHeightFraction, 0);
    EXPECT_EQ(bar.bounceHeightFraction, 0);
  }
  zeros.weeklyTrend[2].interruptionCount = 1;
  EXPECT_DOUBLE_EQ(trendBars(zeros)[2].interruptionHeightFraction, 1.0);
}

TEST(RecentlyRemovedPresentation, ItemsWithinThirtyCalendarDaysNewestFirst) {
  // This zone moves its clocks forward between the removal dates and now. The thirty days back to
  // March 11, 10:00 therefore last 721 hours, and a plain 720-hour window would wrongly drop id 2.
  const std::string zone = "Europe/Berlin";
  const Timestamp now = *parseTimestamp("2026-04-10T10:00:00+02:00");
  auto removed = [&](std::int64_t id, const char* at) {
    Article article = libraryArticle(id);
    article.archivedAt = *parseTimestamp(at);
    return article;
  };
  // Neither this article nor the completed one has a removal date; their other recent dates must
  // not bring them into the list.
  Article recentInbox = libraryArticle(9);
  recentInbox.lastImportedAt = now;
  Article completed = libraryArticle(8);
  completed.completedAt = now;
  std::vector<Article> list = {
      removed(1, "2026-03-12T10:00:00+01:00"),  // 29 days
      removed(2, "2026-03-11T10:00:00+01:00"),  // exactly 30 calendar days (across the clock change)
      removed(3, "2026-03-11T09:59:59+01:00"),  // just over
      removed(4, "2026-04-10T09:00:00+02:00"), removed(5, "2026-03-12T10:00:00+01:00"), recentInbox, completed,
  };
  std::vector<std::int64_t> ids;
  for (const auto& article : RecentlyRemovedPresentation::items(list, now, zone)) ids.push_back(article.id);
  // Id 4 is the newest. Ids 1 and 5 were removed at the same moment and stay in list order, and id
  // 2 sits exactly on the limit, which is included.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 1, 5, 2}));

  using RecentlyRemovedPresentation::removedAgoLabel;
  EXPECT_EQ(removedAgoLabel(std::nullopt, now, zone), "");
  // Midnight lies between the two times, but only two hours have passed. Days are counted as full
  // days elapsed, so this is still today.
  EXPECT_EQ(removedAgoLabel(*parseTimestamp("2026-04-09T23:00:00+02:00"), *parseTimestamp("2026-04-10T01:00:00+02:00"),
                            zone),
            "今天移除");
  EXPECT_EQ(removedAgoLabel(now - std::chrono::hours(25), now, zone), "1 天前移除");
  EXPECT_EQ(RecentlyRemovedPresentation::batchConfirmTitle(3), "彻底移除后无法恢复，确定要彻底移除这 3 篇文章吗？");
  // With nothing selected, the label offers to select all instead of showing a count.
  EXPECT_EQ(RecentlyRemovedPresentation::selectionLabel(0), "全选");
  EXPECT_EQ(RecentlyRemovedPresentation::selectionLabel(2), "已选 2");
}

TEST(PermanentRemovalPolicy, AsksWheneverAssetsExistOrCannotBeRead) {
  const std::vector<std::int64_t> ids = {1, 2, 3};
  // Builds an asset reader from a table in which nullopt stands for a failed read. An id missing
  // from the table throws, so a test has to list each id that gets read.
  auto reader = [](std::map<std::int64_t, std::optional<bool>> table) {
    return [table](std::int64_t id) { return table.at(id); };
  };
  using D = PermanentRemovalDecision;
  // With no ids the answer is nothing, even though the second argument is true, and no reader is
  // needed.
  EXPECT_EQ(PermanentRemovalPolicy::decide({}, true, nullptr), D::nothing);
  EXPECT_EQ(PermanentRemovalPolicy::decide(ids, false, reader({{1, false}, {2, false}, {3, false}})), D::removeNow);
  EXPECT_EQ(PermanentRemovalPolicy::decide(ids, false, reader({{1, false}, {2, true}, {3, false}})), D::confirm);
  // A failed read never lets a removal skip its confirmation.
  EXPECT_EQ(PermanentRemovalPolicy::decide(ids, false, reader({{1, false}, {2, std::nullopt}, {3, false}})),
            D::confirm);
  // None of the three has assets, so the true second argument is what asks for confirmation here.
  EXPECT_EQ(PermanentRemovalPolicy::decide(ids, true, reader({{1, false}, {2, false}, {3, false}})), D::confirm);

  RecentlyRemovedSelection selection;
  selection.toggle(1);
  selection.toggle(2);
  selection.toggle(1);
  EXPECT_EQ(selection.selectedIds, (std::set<std::int64_t>{2}));
  // Neither id is among the listed ones, so the clearing below can only come from comparing
  // counts.
  selection.selectedIds = {7, 8};
  selection.toggleAll(std::vector<std::int64_t>{1, 2});  // as many selected as listed: clears
  EXPECT_TRUE(selection.selectedIds.empty());
  selection.toggleAll(std::vector<std::int64_t>{1, 2});
  EXPECT_EQ(selection.selectedIds, (std::set<std::int64_t>{1, 2}));
  // Keeps what is both selected and listed: 1 is dropped, and 3 is not added merely because it is
  // listed.
  selection.keepListed(std::vector<std::int64_t>{2, 3});
  EXPECT_EQ(selection.selectedIds, (std::set<std::int64_t>{2}));
}

TEST(SourceIconRules, HostKeyTileAndTooltip) {
  using namespace SourceIconRules;
  EXPECT_EQ(hostKey("https://WWW.Example.COM/a"), "www.example.com");
  EXPECT_EQ(hostKey("not a url"), "");
  EXPECT_EQ(hostKey("/local/file"), "");
  EXPECT_EQ(hostKey("ls-sample://welcome-what-is-larkspan"), "");
  EXPECT_EQ(tooltip(""), "本地");
  EXPECT_EQ(tileLetter("www.example.com"), "W");
  // Fixed results pin the hash, so a site keeps its tile colour from one run to the next.
  // std::hash makes no such promise.
  EXPECT_EQ(stableHash(""), 14695981039346656037ull);
  EXPECT_EQ(stableHash("abc") % 360, 291u);
  // The hue is the hash modulo 360 as a fraction of the full circle, so it stays below 1.
  EXPECT_DOUBLE_EQ(tileHue("abc"), 291.0 / 360.0);
  EXPECT_EQ(decodeFailureDetail(512), "512 bytes, unrecognized image format");
}

TEST(ExternalLinkPolicy, OnlyHttpAndHttpsWithAHostOpen) {
  struct Row {
    const char* stored;
    std::optional<std::string> opened;
  } rows[] = {
      {" https://example.com/a?b=1 ", "https://example.com/a?b=1"},
      {"HTTP://example.com", "HTTP://example.com"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"smb://host/share", std::nullopt},
      {"x-apple.systempreferences:foo", std::nullopt},
      {"https://", std::nullopt},
      {"", std::nullopt},
      {"example.com/a", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(ExternalLinkPolicy::openableUrl(row.stored), row.opened) << row.stored;
}

}  // namespace
}  // namespace ls
