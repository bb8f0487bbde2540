/*
 * Sorts a failed import attempt into a failure class by walking a fixed, ordered table of groups.
 * Each group has warnings and text fragments, and a hit on either one is enough. classify first
 * drops the results that are not failures, then normalises the reason text once and returns the
 * code of the first group that matches. The order of the table is therefore part of the result.
 */
#include "core/importing/import_failure_taxonomy.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/text/text.h"

namespace ls::ImportFailureTaxonomy {
namespace {

// The needles must be lower-case, because they are searched for in text that classify has already
// lower-cased; one with a capital Latin letter would never match.
struct Group {
  ImportFailureCode code;
  std::vector<ImportWarning> warnings;
  std::vector<std::string_view> needles;
};

// Tried in this order: a bridge that is gone explains a time-out, and a time-out explains the
// connection errors that follow it.
const std::array<Group, 6>& groups() {
  // Built once, on the first call, and shared from then on. Moving a row changes the class of
  // failures that match more than one group.
  static const std::array<Group, 6> table{{
      {ImportFailureCode::bridgeDisconnected,
       {},
       {"chrome_extension_bridge", "bridge_unavailable", "bridge disconnected", "bridge_disconnected",
        "extension_not_ready", "桥接", "扩展未连接"}},
      {ImportFailureCode::sourceUnauthorized,
       {ImportWarning::authWall},
       {"not authorized", "permission", "denied", "not_automatable", "needs_open_tab", "auth_wall", "未授权", "权限",
        "拒绝访问"}},
      {ImportFailureCode::timeout,
       {},
       {"timeout", "timed out", "watchdog", "wall_clock_exceeded", "超时", "未响应"}},
      {ImportFailureCode::emptyContent,
       {ImportWarning::emptyDomText, ImportWarning::emptyReaderSurface, ImportWarning::shortText},
       {"empty_content", "empty_dom", "empty reader", "short_text", "no readable content", "空正文", "正文为空",
        "未提取到正文", "正文过短"}},
      {ImportFailureCode::parseFailed,
       {ImportWarning::extractorFailed},
       {"extractor_failed", "parse_failed", "parse error", "parsing", "invalid html", "decode",
        "unknown wechat template", "解析", "未知微信模板", "环境验证页"}},
      {ImportFailureCode::network,
       {ImportWarning::fetchFailed},
       {"network", "offline", "not connected", "connection", "cannot connect", "could not connect", "dns", "internet",
        "urlerror", "fetch_failed", "断网", "网络", "连接失败", "无法连接"}},
  }};
  return table;
}

// An empty reason matches no needle, so such a failure can be classed by its warnings alone.
bool matches(const Group& group, const std::string& text, const std::vector<ImportWarning>& warnings) {
  for (ImportWarning warning : group.warnings)
    if (std::find(warnings.begin(), warnings.end(), warning) != warnings.end()) return true;
  for (std::string_view needle : group.needles)
    if (text.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace

std::optional<ImportFailureCode> classify(ImportAttemptResult result, std::string_view failureReason,
                                          const std::vector<ImportWarning>& warnings) {
  // Lists the results without a default, so a compiler that warns about unhandled enum values can
  // point here when one is added.
  switch (result) {
    case ImportAttemptResult::ok:
    case ImportAttemptResult::needsReview:
    case ImportAttemptResult::skipped:
      return std::nullopt;
    case ImportAttemptResult::systemDiagnostic:
    case ImportAttemptResult::sourceFailed:
    case ImportAttemptResult::failed:
      break;
  }
  const std::string text = text::toLower(text::trimWhitespace(failureReason));
  // "Connection timed out" holds needles of both timeout and network and comes out as timeout,
  // which stands earlier. Text does not outrank warnings: an authWall warning with the reason
  // "timeout" gives sourceUnauthorized, as that group is tried first.
  for (const Group& group : groups())
    if (matches(group, text, warnings)) return group.code;
  return ImportFailureCode::unknown;
}

}  // namespace ls::ImportFailureTaxonomy
