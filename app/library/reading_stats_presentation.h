#pragma once

// The four number cards and the four-week trend bars of the reading-statistics panel. Pure.

#include <cstdint>
#include <string>
#include <vector>

#include "core/metrics/reading_stats.h"

namespace ls {

struct ReadingStatsCardContent {
  std::string emoji;
  std::string label;
  std::string value;
  std::string unit;
  std::string tooltip;
  bool operator==(const ReadingStatsCardContent&) const = default;
};

struct ReadingTrendBarContent {
  std::string id;
  std::string weekLabel;
  std::int64_t interruptionCount = 0;
  std::int64_t bounceCount = 0;
  double interruptionHeightFraction = 0;  // 0 to 1
  double bounceHeightFraction = 0;        // 0 to 1
  bool operator==(const ReadingTrendBarContent&) const = default;
};

namespace ReadingStatsPresentation {

// "59m", "1h", "1h30m". A negative count reads as 0.
std::string formatTime(std::int64_t minutes);
std::vector<ReadingStatsCardContent> cards(const ReadingStatsSummary& summary);
std::vector<ReadingTrendBarContent> trendBars(const ReadingStatsSummary& summary);
// "本周：打断 3 次 · 跳出 1 次".
std::string barTooltip(const ReadingTrendBarContent& bar);
std::string trendHeaderTooltip();
inline constexpr std::string_view trendTitle = "打断 / 跳出 · 近 4 周";
// The bar's drawn height in points out of 48, never below 2.
double barHeight(double fraction);

}  // namespace ReadingStatsPresentation
}  // namespace ls
