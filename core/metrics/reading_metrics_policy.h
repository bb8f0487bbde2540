#pragma once

// The one rule set for measuring a reading session: its wall-clock length in whole seconds,
// which idle events are interruptions (and deducted), and what counts for a session too long to
// be believed. Pure and stateless; callers pass the events of one session.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/records/reading_event.h"
#include "core/time/timestamp.h"

namespace ls {

struct ReadingMetricsPolicy {
  // An idle event of at least this many seconds is an interruption and is deducted.
  static constexpr std::int64_t inactiveThresholdSeconds = 30;
  // An article needs this many active seconds before it gets a reading speed.
  static constexpr std::int64_t minimumActiveSecondsForSpeed = 30;
  // Four hours; a longer session is implausible (exactly four hours is not).
  static constexpr std::int64_t maxPlausibleSessionSeconds = 14400;

  // Help texts of the statistics view, shown verbatim.
  struct Tooltip {
    static constexpr std::string_view sessionDuration = "从选中文章到完成或切走，扣除失活超过 30 秒的区间。";
    static constexpr std::string_view readingSpeed =
        "仅侧栏已读完文章：完成前累计有效阅读 ≥30 秒者，按「字符数 ÷ 有效分钟」取篇均值。";
    static constexpr std::string_view interruptions = "单次会话内 App 失活 ≥30 秒的次数；应用内面板不计。";
    static constexpr std::string_view bounces = "未完成阅读且 24 小时内未回到该文，记一次跳出（文章粒度）。";
  };

  struct ClampedActiveSeconds {
    std::int64_t activeSeconds = 0;
    bool wasClamped = false;
    friend bool operator==(const ClampedActiveSeconds&, const ClampedActiveSeconds&) = default;
  };

  // Whole seconds from start to end, halves away from zero; 0 without an end or for an interval
  // that is not positive.
  static std::int64_t secondsBetween(Timestamp start, std::optional<Timestamp> end);
  static bool isQualifyingIdle(const ReadingEvent& event);
  // Sum of the qualifying idle durations (a negative duration counts as 0).
  static std::int64_t deductibleInactiveSeconds(std::span<const ReadingEvent> events);
  static std::int64_t interruptionCount(std::span<const ReadingEvent> events);
  // 0 for an implausible session.
  static std::int64_t interruptionCount(std::span<const ReadingEvent> events, std::int64_t sessionTotalSeconds);
  // Total less deductible idle time, never negative.
  static std::int64_t activeSeconds(std::int64_t totalSeconds, std::span<const ReadingEvent> events);
  // With orphanAware set, an implausible session counts 0.
  static std::int64_t activeSeconds(std::int64_t totalSeconds, std::span<const ReadingEvent> events,
                                    bool orphanAware);
  static bool isImplausibleSession(std::int64_t totalSeconds);
  static bool isZeroDurationSession(std::int64_t totalSeconds, std::int64_t activeSeconds);
  // An implausible session is measured from its start to its last event of any type instead.
  static ClampedActiveSeconds sanityClampedActiveSeconds(Timestamp startedAt, std::int64_t totalSeconds,
                                                         std::span<const ReadingEvent> events);
};

}  // namespace ls
