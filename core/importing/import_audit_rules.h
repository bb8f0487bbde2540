#pragma once

// The rules that look through one stored article for traces of a poor import: the source page's
// shell, utility-class styling, a title that is only a link, huge inline images, the WeChat page's
// button labels, runs of empty sections and frames that were never converted. Each finding
// carries a short sample (at most 160 characters) of the offending text. Pure; nothing here fails.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/json_coding.h"

namespace ls {

// Whether a title is only a link: it starts with http:// or https:// (after trimming, in any
// case), or holds the "__biz=" account parameter of WeChat article links.
bool isBareUrlLikeImportTitle(std::string_view title);

namespace ImportExperienceAudit {

struct ArticleRow {
  std::int64_t id = 0;
  std::string sourceUrl;
  std::string title;
  std::string contentHtml;
};

struct Violation {
  // 0 for findings that concern no article.
  std::int64_t articleId = 0;
  // The lower-cased host of the article's source URL; empty when it has none.
  std::string host;
  std::string rule;
  std::string sample;

  bool operator==(const Violation&) const = default;
};

// {"articleId", "host", "rule", "sample"}, all required when decoding (JsonError otherwise).
void to_json(Json& out, const Violation& violation);
void from_json(const Json& in, Violation& violation);

namespace Rule {
inline constexpr std::string_view shellResidue = "shell_residue";
inline constexpr std::string_view tailwindResidue = "tailwind_residue";
inline constexpr std::string_view bareUrlTitle = "bare_url_title";
inline constexpr std::string_view giantDataUri = "giant_data_uri";
inline constexpr std::string_view uiTextLeak = "ui_text_leak";
inline constexpr std::string_view emptySectionChain = "empty_section_chain";
inline constexpr std::string_view unconvertedIframe = "unconverted_iframe";
inline constexpr std::string_view queueBacklogRed = "queue_backlog_red";
}  // namespace Rule

inline constexpr std::int64_t giantDataUriThresholdBytes = 10240;
inline constexpr std::int64_t emptySectionChainThreshold = 3;
// Labels of the WeChat article page's buttons.
inline constexpr std::array<std::string_view, 5> uiLeakMarkers{"点赞", "在看", "分享", "重播", "已关注"};

// The lower-cased host of a source URL, or the empty text.
std::string auditHost(std::string_view sourceUrl);

// The article's findings, at most one per rule, in the fixed rule order: shell residue, utility
// classes, bare-link title, giant data URI, interface text, empty section chain, frame.
std::vector<Violation> violations(const ArticleRow& row);

}  // namespace ImportExperienceAudit
}  // namespace ls
