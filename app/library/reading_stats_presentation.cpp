/*
 * Formats a statistics summary into card texts and trend bars. trendBars labels the weeks by
 * position and scales both counts by one shared peak; barHeight then turns such a fraction into
 * points. The weekly trend has to run from oldest to newest, since both the labels and the
 * focus-time card depend on that order.
 */
#include "app/library/reading_stats_presentation.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/metrics/reading_metrics_policy.h"

namespace ls::ReadingStatsPresentation {

namespace {

// The shortest decimal that reads back as the same double, with ".0" on a whole number.
std::string weekId(Timestamp weekStart) {
  // to_chars picks the shorter of plain and exponent form: 1700006400 becomes "1700006400.0",
  // while 1700000000 comes out as "1.7e+09" and gets no suffix. The "n" in the search set covers
  // "inf" and "nan".
  const double seconds = secondsSince1970(weekStart);
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
  std::string text(buffer, error == std::errc() ? end : buffer);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Position 0 is the oldest of four weeks and 3 the current one; a fifth entry would read "第 5 周".
std::string weekLabel(std::size_t position) {
  switch (position) {
    case 0: return "3 周前";
    case 1: return "2 周前";
    case 2: return "上周";
    case 3: return "本周";
    default: return "第 " + std::to_string(position + 1) + " 周";
  }
}

// Counts outside 0…peak cannot come from the statistics; clamping keeps every fraction within
// 0 to 1 whatever a caller passes.
double fraction(std::int64_t count, double divisor) {
  const double value = static_cast<double>(count) / divisor;
  // clamp would pass a NaN through, so values that are not finite become 0 first.
  return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

}  // namespace

std::string formatTime(std::int64_t minutes) {
  // After this, 90 gives "1h30m", 60 gives "1h" and -5 gives "0m".
  minutes = std::max<std::int64_t>(minutes, 0);
  if (minutes < 60) return std::to_string(minutes) + "m";
  const std::int64_t hours = minutes / 60;
  const std::int64_t rest = minutes % 60;
  return rest != 0 ? std::to_string(hours) + "h" + std::to_string(rest) + "m" : std::to_string(hours) + "h";
}

std::vector<ReadingStatsCardContent> cards(const ReadingStatsSummary& summary) {
  // The last point counts as this week, and seconds round down: 3599 shows as "59m". back() on an
  // empty trend would be undefined, hence the test.
  const std::int64_t weekMinutes = summary.weeklyTrend.empty() ? 0 : summary.weeklyTrend.back().activeSeconds / 60;
  return {
      {"⏱️", "本周专注时长", formatTime(weekMinutes), "", std::string(ReadingMetricsPolicy::Tooltip::sessionDuration)},
      {"📚", "完成阅读篇数", std::to_string(summary.articlesCompleted), "篇", "完成阅读的文章累计数量。"},
      {"🚀", "平均速度", std::to_string(summary.averageSpeed), "字/分钟",
       std::string(ReadingMetricsPolicy::Tooltip::readingSpeed)},
      {"🔥", "连续阅读", std::to_string(summary.currentStreak), "天",
       "包含今天在内，每天至少完成一次阅读会话的连续天数；断一天就清零。"},
  };
}

std::vector<ReadingTrendBarContent> trendBars(const ReadingStatsSummary& summary) {
  std::int64_t peak = 0;
  for (const auto& point : summary.weeklyTrend) peak = std::max({peak, point.interruptionCount, point.bounceCount});
  // The floor of 1 avoids dividing by zero when all weeks are empty. With a peak of 4, counts of 4
  // and 1 become 1.0 and 0.25, drawn 48 and 12 points high.
  const double divisor = peak > 1 ? static_cast<double>(peak) : 1.0;
  std::vector<ReadingTrendBarContent> bars;
  bars.reserve(summary.weeklyTrend.size());
  for (std::size_t i = 0; i < summary.weeklyTrend.size(); ++i) {
    const auto& point = summary.weeklyTrend[i];
    // Members are filled by position, so swapping the two counts or the two fractions in the
    // struct would still compile and mix up the bars.
    bars.push_back({weekId(point.weekStart), weekLabel(i), point.interruptionCount, point.bounceCount,
                    fraction(point.interruptionCount, divisor), fraction(point.bounceCount, divisor)});
  }
  return bars;
}

std::string barTooltip(const ReadingTrendBarContent& bar) {
  return bar.weekLabel + "：打断 " + std::to_string(bar.interruptionCount) + " 次 · 跳出 " +
         std::to_string(bar.bounceCount) + " 次";
}

std::string trendHeaderTooltip() {
  return std::string(ReadingMetricsPolicy::Tooltip::interruptions) + " " +
         std::string(ReadingMetricsPolicy::Tooltip::bounces);
}

double barHeight(double value) {
  const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
  // The minimum keeps an empty week visible: 0.01 would be 0.48 points and is drawn as 2.
  return std::max(2.0, clamped * 48.0);
}

}  // namespace ls::ReadingStatsPresentation
