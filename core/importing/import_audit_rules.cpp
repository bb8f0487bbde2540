/*
 * Checks one imported article's HTML, title and source URL for leftovers of an import and reports
 * them as violations. The entry point first repairs the HTML to valid UTF-8, because the helpers
 * work with byte offsets and decode scalars from it, then runs seven checks in a fixed order; the
 * sample helpers return a text when their pattern is found and nothing otherwise. A rule is
 * reported at most once per article, with the first sample found. Samples are shortened by
 * auditSample before they enter the result.
 */
#include "core/importing/import_audit_rules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.h"
#include "core/net/url.h"
#include "core/records/json_fields.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {

bool isBareUrlLikeImportTitle(std::string_view title) {
  const std::string prepared = text::toLower(text::trimWhitespace(title));
  if (prepared.empty()) return false;
  if (text::startsWith(prepared, "http://") || text::startsWith(prepared, "https://")) return true;
  return text::contains(prepared, "__biz=");
}

namespace ImportExperienceAudit {
namespace {

// Class names of the WeChat article page's shell, in the order they are reported.
constexpr std::array<std::string_view, 4> kShellResidueMarkers{"js_mpvedio_wrapper", "video_tail_module", "mpvoice",
                                                               "cm-editor"};
constexpr std::size_t kSampleLimit = 160;
constexpr std::size_t kProseWindow = 80;
// The count must exceed this, so six ideographs are the least that make prose.
constexpr std::int64_t kProseCjkMinimum = 5;

// Whether the text has more than `limit` user-perceived characters, without counting them all.
bool hasMoreGraphemesThan(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return false;  // a character takes at least one byte
  return text::graphemeCount(text::graphemePrefix(text, limit + 1)) > limit;
}

// A pattern that does not compile gives nothing instead of throwing; the callers then skip the
// step or check that needs it, and the rest of the audit still runs.
std::optional<Regex> compile(std::string_view pattern, unsigned flags = Regex::None) {
  try {
    return Regex(pattern, flags);
  } catch (const RegexError&) {
    return std::nullopt;
  }
}

// White space collapsed and trimmed; past 160 characters cut to 157 and "…".
std::string auditSample(std::string_view sample) {
  static const std::optional<Regex> whiteSpaceRuns = compile("\\s+");
  std::string collapsed = whiteSpaceRuns ? whiteSpaceRuns->replaceAll(sample, " ") : std::string(sample);
  collapsed = text::trimWhitespace(collapsed);
  if (!hasMoreGraphemesThan(collapsed, kSampleLimit)) return collapsed;
  // The result has 158 characters: 157 kept and the ellipsis.
  return text::graphemePrefix(collapsed, kSampleLimit - 3) + "\u2026";
}

// ASCII-case-insensitive search for an ASCII needle.
std::size_t findIgnoringAsciiCase(std::string_view haystack, std::string_view needle, std::size_t from = 0) {
  // Only the haystack is folded, so the needle must already be lower case; "DATA:" as a needle
  // would find nothing.
  if (needle.empty() || haystack.size() < needle.size()) return std::string_view::npos;
  for (std::size_t at = from; at + needle.size() <= haystack.size(); ++at) {
    bool equal = true;
    for (std::size_t i = 0; i < needle.size() && equal; ++i) {
      char c = haystack[at + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      equal = c == needle[i];
    }
    if (equal) return at;
  }
  return std::string_view::npos;
}

// Reports the first class attribute, in document order, that holds a whole token such as "w-4" or
// "flex". In "box w-4 flex" the token is "w-4"; "max-w-4" and "flex-1" do not match, since a token
// must be bounded by white space or the ends of the value.
std::optional<std::string> firstTailwindResidueSample(std::string_view html) {
  static const std::optional<Regex> classAttribute =
      compile("class\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')", Regex::CaseInsensitive);
  static const std::optional<Regex> utilityClass = compile("(?:^|\\s)(h-\\d\\S*|w-\\d\\S*|bg-\\[\\S*|flex)(?:\\s|$)");
  if (!classAttribute || !utilityClass) return std::nullopt;
  std::size_t from = 0;
  while (auto match = classAttribute->find(html, from)) {
    from = match->end() > match->begin() ? match->end() : match->end() + 1;
    const std::string_view value = match->matched(1) && !match->group(1).empty() ? match->group(1) : match->group(2);
    if (auto token = utilityClass->find(value)) {
      return "class 残留: " + text::graphemePrefix(value, 80) + " → " + std::string(token->group(1));
    }
  }
  return std::nullopt;
}

bool endsDataUri(char32_t c) {
  return c == '"' || c == '\'' || c == ')' || c == '<' || u_isUWhiteSpace(static_cast<UChar32>(c));
}

// The next scalar of valid UTF-8 at `i`, advancing `i`.
char32_t nextScalar(std::string_view text, std::size_t& i) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  auto at = static_cast<std::int64_t>(i);
  UChar32 c;
  U8_NEXT_OR_FFFD(bytes, at, length, c);
  i = static_cast<std::size_t>(at);
  return static_cast<char32_t>(c);
}

std::optional<std::string> firstGiantDataUriSample(std::string_view html) {
  // "data:" and 10236 characters more make a URI of 10241 characters, past the threshold.
  constexpr std::size_t kGiantBody = static_cast<std::size_t>(giantDataUriThresholdBytes) - 4;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = findIgnoringAsciiCase(html, "data:", from);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t end = start + 5;
    bool terminated = false;
    // end stays in front of the terminator: next reads ahead, and end takes its value only if the
    // scalar belongs to the URI. For "data:ab)" end stops at the ")" and the body is "ab".
    for (std::size_t next = end; end < html.size(); end = next) {
      next = end;
      if (endsDataUri(nextScalar(html, next))) {
        terminated = true;
        break;
      }
    }
    const std::string_view body = html.substr(start + 5, end - start - 5);
    if (hasMoreGraphemesThan(body, kGiantBody - 1)) {
      return "dataURI 长度 > " + std::to_string(giantDataUriThresholdBytes) + "B: " +
             text::graphemePrefix(html.substr(start), 48) + "\u2026";
    }
    // The URI ran to the end of the text; a further "data:" inside it would have a shorter body
    // and could not pass either.
    if (!terminated) return std::nullopt;
    from = end;
  }
}

// The last `count` characters before `end`, looking back only as far as needed.
std::string charactersBefore(std::string_view html, std::size_t end, std::size_t count) {
  constexpr std::size_t kLookBack = 4096;
  if (end > kLookBack) {
    // The cut may land inside a multi-byte character, so continuation bytes, which have the form
    // 10xxxxxx, are skipped up to the start of the next character.
    std::size_t start = end - kLookBack;
    while (start < end && (static_cast<unsigned char>(html[start]) & 0xC0) == 0x80) ++start;
    const std::string_view slice = html.substr(start, end - start);
    // With more characters in the slice than asked for, its cut start does not reach the result.
    if (hasMoreGraphemesThan(slice, count)) return text::graphemeSuffix(slice, count);
  }
  return text::graphemeSuffix(html.substr(0, end), count);
}

// Tells a marker inside running text from one that stands alone. The window is the match with up
// to 80 characters on both sides. Tags and all listed markers are blanked before counting, so that
// neither attribute text nor the markers' own ideographs pass for prose.
bool hasProseContext(std::size_t begin, std::size_t end, std::string_view html) {
  static const std::optional<Regex> tag = compile("<[^>]*>");
  std::string window = charactersBefore(html, begin, kProseWindow);
  window.append(html.substr(begin, end - begin));
  window += text::graphemePrefix(html.substr(end), kProseWindow);
  if (tag) window = tag->replaceAll(window, " ");
  for (std::string_view marker : uiLeakMarkers) {
    for (std::size_t at = window.find(marker); at != std::string::npos; at = window.find(marker, at + 1))
      window.replace(at, marker.size(), " ");
  }
  std::int64_t ideographs = 0;
  for (std::size_t i = 0; i < window.size();) {
    const char32_t c = nextScalar(window, i);
    if (c >= 0x4E00 && c <= 0x9FFF) ++ideographs;
  }
  return ideographs > kProseCjkMinimum;
}

// The markers are tried in list order, so the sample is the first listed marker with an occurrence
// outside prose, not the earliest in the HTML. The marker must fill the text between two tags
// exactly: a space beside it prevents the match.
std::optional<std::string> firstUiTextLeakSample(std::string_view html) {
  for (std::string_view marker : uiLeakMarkers) {
    const std::string needle = ">" + std::string(marker) + "<";
    for (std::size_t at = html.find(needle); at != std::string_view::npos; at = html.find(needle, at + needle.size())) {
      if (!hasProseContext(at, at + needle.size(), html)) return needle;
    }
  }
  return std::nullopt;
}

std::optional<std::string> emptySectionChainSample(std::string_view html) {
  // Matches sections that hold nothing but white space, non-breaking space entities or line
  // breaks, repeated at least the threshold number of times. Text or another element between two
  // sections breaks the chain.
  static const std::optional<Regex> chain =
      compile("(?:<section[^>]*>(?:\\s|&nbsp;|<br\\s*/?>)*</section>\\s*){" +
                  std::to_string(emptySectionChainThreshold) + ",}",
              Regex::CaseInsensitive);
  if (!chain) return std::nullopt;
  const auto match = chain->find(html);
  if (!match) return std::nullopt;
  return text::graphemePrefix(match->group(0), 120);
}

std::optional<std::string> unconvertedIframeSample(std::string_view html) {
  const std::size_t at = findIgnoringAsciiCase(html, "<iframe");
  if (at == std::string_view::npos) return std::nullopt;
  return text::graphemePrefix(html.substr(at), 120);
}

}  // namespace

void to_json(Json& out, const Violation& violation) {
  out = Json::object();
  out["articleId"] = violation.articleId;
  out["host"] = violation.host;
  out["rule"] = violation.rule;
  out["sample"] = violation.sample;
}

void from_json(const Json& in, Violation& violation) {
  using namespace json_fields;
  requireObject(in, "an audit violation");
  // All four reads run before the assignment, so a throw leaves the caller's object unchanged.
  violation = Violation{readInt64(in, "articleId"), readString(in, "host"), readString(in, "rule"),
                        readString(in, "sample")};
}

// A URL that does not parse or has no host gives the empty text, and the article's violations are
// still reported with it.
std::string auditHost(std::string_view sourceUrl) {
  const auto url = Url::parseEncodingInvalidCharacters(sourceUrl);
  if (!url || !url->host()) return {};
  return text::toLower(*url->host());
}

std::vector<Violation> violations(const ArticleRow& row) {
  // Offsets below are taken in and applied to the same valid text.
  const std::string html = text::toValidUtf8(row.contentHtml);
  const std::string host = auditHost(row.sourceUrl);
  std::vector<Violation> found;
  const auto add = [&](std::string_view rule, std::string_view sample) {
    found.push_back(Violation{row.id, host, std::string(rule), auditSample(sample)});
  };

  for (std::string_view marker : kShellResidueMarkers) {
    if (text::contains(html, marker)) {
      add(Rule::shellResidue, marker);
      break;
    }
  }
  if (auto sample = firstTailwindResidueSample(html)) add(Rule::tailwindResidue, *sample);
  if (isBareUrlLikeImportTitle(row.title)) add(Rule::bareUrlTitle, text::toValidUtf8(row.title));
  if (auto sample = firstGiantDataUriSample(html)) add(Rule::giantDataUri, *sample);
  if (auto sample = firstUiTextLeakSample(html)) add(Rule::uiTextLeak, *sample);
  if (auto sample = emptySectionChainSample(html)) add(Rule::emptySectionChain, *sample);
  if (auto sample = unconvertedIframeSample(html)) add(Rule::unconvertedIframe, *sample);
  return found;
}

}  // namespace ImportExperienceAudit
}  // namespace ls
