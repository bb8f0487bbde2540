/*
 * Answers which class an element or attribute name belongs to by binary search in tables sorted at
 * compile time, and supplies the ASCII case and trimming helpers. The class lookups compare bytes
 * exactly, so callers must pass lower-case names. The helpers work on bytes without a locale and
 * leave UTF-8 sequences intact.
 */
#include "core/html/tags.h"

#include <algorithm>
#include <array>

namespace ls::html {
namespace {

// Small sorted tables: a binary search over string_views beats hashing for names this short.
template <std::size_t N>
constexpr std::array<std::string_view, N> sorted(std::array<std::string_view, N> names) {
  // The binary search relies on this order. Sorting here lets the lists below be written in any
  // order, at no cost at run time.
  std::sort(names.begin(), names.end());
  return names;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::binary_search(table.begin(), table.end(), name);
}

// The array size must equal the number of names. Too many do not compile, but too few leave empty
// entries at the end, and the empty name would then count as a member.
constexpr auto kBlockTags = sorted(std::array<std::string_view, 68>{
    "html", "head", "body", "frameset", "script", "noscript", "style", "meta", "link", "title",
    "frame", "noframes", "section", "nav", "aside", "hgroup", "header", "footer", "p", "h1", "h2",
    "h3", "h4", "h5", "h6", "ul", "ol", "pre", "div", "blockquote", "hr", "address", "figure",
    "figcaption", "form", "fieldset", "ins", "del", "dl", "dt", "dd", "li", "table", "caption",
    "thead", "tfoot", "tbody", "colgroup", "col", "tr", "th", "td", "video", "audio", "canvas",
    "details", "menu", "plaintext", "template", "article", "main", "svg", "math", "center", "dir",
    "applet", "marquee", "listing"});

constexpr auto kVoidTags = sorted(std::array<std::string_view, 17>{
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img", "input",
    "keygen", "link", "meta", "param", "source", "track"});

// The serialiser leaves text unescaped only under these. Textarea and title are absent because
// entities are decoded in them, so their text must be escaped.
constexpr auto kRawTextTags = sorted(std::array<std::string_view, 7>{
    "iframe", "noembed", "noframes", "plaintext", "script", "style", "xmp"});

constexpr auto kBooleanAttributes = sorted(std::array<std::string_view, 30>{
    "allowfullscreen", "async", "autofocus", "checked", "compact", "declare", "default", "defer",
    "disabled", "formnovalidate", "hidden", "inert", "ismap", "itemscope", "multiple", "muted",
    "nohref", "noresize", "noshade", "novalidate", "nowrap", "open", "readonly", "required",
    "reversed", "seamless", "selected", "sortable", "truespeed", "typemustmatch"});

}  // namespace

bool isBlockTag(std::string_view name) { return contains(kBlockTags, name); }

// The table does not list "wbr", so it is tested separately.
bool isVoidTag(std::string_view name) { return name == "wbr" || contains(kVoidTags, name); }

bool isRawTextTag(std::string_view name) { return contains(kRawTextTags, name); }

bool isPreserveWhitespaceTag(std::string_view name) {
  return name == "pre" || name == "textarea" || name == "title" || name == "plaintext";
}

bool isDataTag(std::string_view name) { return name == "script" || name == "style"; }

bool isBooleanAttribute(std::string_view name) { return contains(kBooleanAttributes, name); }

namespace detail {

// Only A to Z change, so the length stays the same and bytes of multi-byte characters pass
// through.
std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLowerChar(c);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Folding never changes the length, so different sizes settle the answer.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLowerChar(a[i]) != asciiLowerChar(b[i])) return false;
  }
  return true;
}

bool isWritableTagName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed and
    // would be refused as control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || c == '/' || c == '>' || c == '<' || c == '"' || c == '\'' || c == '=') return false;
  }
  return true;
}

// The result is a view into the same storage, valid only as long as the text. Text made only of
// such bytes gives an empty view, as the second loop stops at begin.
std::string_view trimControlAndSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

}  // namespace detail
}  // namespace ls::html
