/*
 * Filters the text of an element's "style" down to declarations that keep imported content
 * readable. The text is split into lower-cased properties and normalised values, which
 * sanitizeInlineStyle then passes, rewrites or drops in order. Layout properties are judged by
 * name or by a pattern; colours are parsed to channels from 0 to 1 and judged by contrast. The
 * background is settled before that pass, because text and border colours are measured against it.
 * An ancestor's background can be found with inheritedReadableBackgroundColor and handed in; the
 * element's own readable background takes precedence.
 */
#include "core/cleaning/inline_style.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <algorithm>
#include <array>

#include "core/cleaning/cleaning_text.h"
#include "core/html/element.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// These pass in both modes once dangerousValuePattern has let the value by. The search compares
// exactly, so names must stay lower case here.
constexpr std::array<std::string_view, 11> kSafeProps{
    "text-align", "text-decoration", "font-weight", "font-style", "border-left-width", "border-left-style",
    "border-radius", "padding-left", "padding", "margin-left", "letter-spacing"};

// Kept in weChat mode alone, and then only if weChatValuePasses accepts the value. A name added
// here without a branch there is judged as a margin.
constexpr std::array<std::string_view, 6> kWeChatOnlyProps{"display", "line-height", "margin",
                                                           "margin-top", "margin-right", "margin-bottom"};

struct NamedColor {
  std::string_view name;
  InlineCSSColor color;
};

constexpr double c8(int value) { return value / 255.0; }

constexpr std::array<NamedColor, 12> kNamedColors{{
    {"black", {0, 0, 0, 1}},
    {"white", {1, 1, 1, 1}},
    {"red", {1, 0, 0, 1}},
    {"green", {0, c8(128), 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 1, 0, 1}},
    {"orange", {1, c8(165), 0, 1}},
    {"purple", {c8(128), 0, c8(128), 1}},
    {"pink", {1, c8(192), c8(203), 1}},
    {"gray", {c8(128), c8(128), c8(128), 1}},
    {"grey", {c8(128), c8(128), c8(128), 1}},
    {"transparent", {0, 0, 0, 0}},
}};

const Regex& dangerousValuePattern() {
  static const Regex pattern(R"(url\s*\(|expression\s*\(|javascript:|vbscript:|@import|behavior\s*:)",
                             Regex::CaseInsensitive);
  return pattern;
}

const Regex& displayPattern() {
  static const Regex pattern(R"(^(block|inline-block)$)", Regex::CaseInsensitive);
  return pattern;
}

const Regex& lineHeightPattern() {
  static const Regex pattern(R"(^((\d+|\d*\.\d+)(px|em|rem|%)?|normal)$)", Regex::CaseInsensitive);
  return pattern;
}

// One to four lengths separated by white space. A unit is required except on a plain 0, so "-8px
// 0" passes while "10" and "0 auto" are dropped.
const Regex& marginPattern() {
  static const Regex pattern(
      R"(^(-?(\d+|\d*\.\d+)(px|em|rem|%)|0)(\s+(-?(\d+|\d*\.\d+)(px|em|rem|%)|0)){0,3}$)",
      Regex::CaseInsensitive);
  return pattern;
}

bool weChatValuePasses(std::string_view prop, std::string_view value) {
  if (prop == "display") return displayPattern().search(value);
  if (prop == "line-height") return lineHeightPattern().search(value);
  return marginPattern().search(value);
}

// strtod in the C locale, whatever locale the process runs in; the whole text must be used.
std::optional<double> parseCNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const unsigned char first = static_cast<unsigned char>(text.front());
  if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
  // Created once on first use and kept for the life of the process. Under a locale with a decimal
  // comma, plain strtod would stop at the point in "0.5".
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string copy(text);
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, cLocale);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// NaN has to be caught first because std::clamp hands it back unchanged. It can arrive here:
// strtod reads "nan", and the two comparisons in parseRgbComponent are false for it.
double clamp01(double value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, 0.0, 1.0);
}

double linearised(double channel) {
  const double c = clamp01(channel);
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The whole value must be one colour, so a "background" shorthand with a position or image fails.
// With paper at about 0.956, the contrast limit needs 1.006 / (L + 0.05) >= 1.35, a luminance of
// at most about 0.695: black passes at about 20, yellow (0.928) fails at 1.03. Luminance ignores
// alpha, so nearly transparent colours are turned away first. `color` is written only on success
// and may be null.
bool isReadableBackgroundDeclaration(const InlineStyleDeclaration& declaration, InlineCSSColor* color) {
  if (declaration.prop != "background-color" && declaration.prop != "background") return false;
  if (dangerousValuePattern().search(declaration.value)) return false;
  const auto parsed = parsePureCssColor(declaration.value);
  if (!parsed || parsed->alpha < 0.75) return false;
  if (contrastRatio(relativeLuminance(*parsed), kPaperLuminance) < 1.35) return false;
  if (color != nullptr) *color = *parsed;
  return true;
}

std::optional<InlineCSSColor> firstReadableBackground(const std::vector<InlineStyleDeclaration>& declarations) {
  InlineCSSColor color;
  for (const auto& declaration : declarations)
    if (isReadableBackgroundDeclaration(declaration, &color)) return color;
  return std::nullopt;
}

}  // namespace

// The weighted sum is divided by the resulting alpha because channels are stored without alpha
// multiplied in. Black at 0.5 over opaque white gives (0 * 0.5 + 1 * 0.5) / 1 = 0.5 with alpha 1.
// Two fully transparent colours would divide by zero, hence the early return.
InlineCSSColor InlineCSSColor::blended(const InlineCSSColor& background) const {
  const double fa = clamp01(alpha);
  const double ba = clamp01(background.alpha);
  const double outAlpha = fa + ba * (1 - fa);
  if (outAlpha <= 0) return {1, 1, 1, 0};
  auto channel = [&](double f, double b) { return (f * fa + b * ba * (1 - fa)) / outAlpha; };
  return {channel(red, background.red), channel(green, background.green), channel(blue, background.blue), outAlpha};
}

bool isSafeInlineStyleProp(std::string_view lowerProp) {
  return std::find(kSafeProps.begin(), kSafeProps.end(), lowerProp) != kSafeProps.end();
}

bool isSafeWeChatInlineStyleProp(std::string_view lowerProp) {
  return isSafeInlineStyleProp(lowerProp) ||
         std::find(kWeChatOnlyProps.begin(), kWeChatOnlyProps.end(), lowerProp) != kWeChatOnlyProps.end();
}

std::optional<InlineCSSColor> namedCssColor(std::string_view lowerName) {
  for (const auto& named : kNamedColors)
    if (named.name == lowerName) return named.color;
  return std::nullopt;
}

std::string normalizedStyleValue(std::string_view value) {
  static constexpr std::string_view kImportant = "!important";
  std::string out;
  out.reserve(value.size());
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == '!' && cleaning::startsWithAsciiNoCase(value.substr(i), kImportant)) {
      i += kImportant.size();
      continue;
    }
    out.push_back(value[i++]);
  }
  return text::trimWhitespace(out);
}

// Splits at each ";", even one inside brackets: "background:url(data:image/png;base64,x)" becomes
// a piece that still holds "url(" and a piece without a colon, which is skipped. Colons after the
// first stay in the value.
std::vector<InlineStyleDeclaration> parseInlineStyleDeclarations(std::string_view style) {
  std::vector<InlineStyleDeclaration> declarations;
  std::size_t start = 0;
  while (start <= style.size()) {
    std::size_t end = style.find(';', start);
    if (end == std::string_view::npos) end = style.size();
    const std::string piece = text::trimWhitespace(style.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t colon = piece.find(':');
    if (colon == std::string::npos) continue;
    std::string prop = cleaning::lowercased(text::trimWhitespace(std::string_view(piece).substr(0, colon)));
    std::string value = normalizedStyleValue(std::string_view(piece).substr(colon + 1));
    if (!prop.empty() && !value.empty()) declarations.push_back({std::move(prop), std::move(value)});
  }
  return declarations;
}

std::optional<InlineCSSColor> parsePureCssColor(std::string_view value) {
  const std::string normalized = cleaning::lowercased(normalizedStyleValue(value));
  if (normalized.empty()) return std::nullopt;
  if (auto named = namedCssColor(normalized)) return named;
  if (normalized.front() == '#') return parseHexCssColor(std::string_view(normalized).substr(1));
  if (normalized.starts_with("rgb(") || normalized.starts_with("rgba(")) return parseRgbCssColor(normalized);
  return std::nullopt;
}

std::optional<InlineCSSColor> parseHexCssColor(std::string_view hex) {
  if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Short forms double each digit, so "f80c" becomes "ff8800cc": 1, 0.533, 0 and alpha 204 / 255 =
  // 0.8. From here on there are six or eight digits.
  std::string expanded;
  for (char c : hex) {
    if (digit(c) < 0) return std::nullopt;
    expanded.push_back(c);
    if (hex.size() <= 4) expanded.push_back(c);
  }
  auto pair = [&](std::size_t index) { return (digit(expanded[index * 2]) * 16 + digit(expanded[index * 2 + 1])) / 255.0; };
  InlineCSSColor color{pair(0), pair(1), pair(2), 1};
  if (expanded.size() == 8) color.alpha = pair(3);
  return color;
}

std::optional<InlineCSSColor> parseRgbCssColor(std::string_view value) {
  const std::size_t open = value.find('(');
  const std::size_t close = value.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return std::nullopt;
  // Commas and slashes become spaces, so "255, 0, 0, .5" and "255 0 0 / 50%" split alike. The
  // pieces are views into `inner`, which must not change once they are taken.
  std::string inner(value.substr(open + 1, close - open - 1));
  std::replace(inner.begin(), inner.end(), ',', ' ');
  std::replace(inner.begin(), inner.end(), '/', ' ');
  std::vector<std::string_view> pieces;
  std::string_view rest = inner;
  while (!rest.empty()) {
    std::size_t i = 0;
    while (i < rest.size() && isWhite(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !isWhite(rest[j])) ++j;
    if (j > i) pieces.push_back(rest.substr(i, j - i));
    rest.remove_prefix(j);
  }
  if (pieces.size() != 3 && pieces.size() != 4) return std::nullopt;
  const auto red = parseRgbComponent(pieces[0]);
  const auto green = parseRgbComponent(pieces[1]);
  const auto blue = parseRgbComponent(pieces[2]);
  if (!red || !green || !blue) return std::nullopt;
  double alpha = 1;
  // An alpha that cannot be read counts as opaque, whereas an unreadable channel rejects the
  // colour.
  if (pieces.size() == 4) alpha = parseAlphaComponent(pieces[3]).value_or(1);
  return InlineCSSColor{*red, *green, *blue, alpha};
}

// A percentage is divided by 100 and a plain number by 255, then limited to the range 0 to 1:
// "50%" gives 0.5 and "300" gives 1.
std::optional<double> parseRgbComponent(std::string_view piece) {
  std::optional<double> value;
  if (!piece.empty() && piece.back() == '%') {
    const auto number = parseCNumber(piece.substr(0, piece.size() - 1));
    if (!number) return std::nullopt;
    value = *number / 100;
  } else {
    const auto number = parseCNumber(piece);
    if (!number) return std::nullopt;
    value = *number / 255;
  }
  if (*value > 1) value = 1;
  if (*value < 0) value = 0;
  return value;
}

std::optional<double> parseAlphaComponent(std::string_view piece) {
  const bool percent = !piece.empty() && piece.back() == '%';
  const auto number = parseCNumber(percent ? piece.substr(0, piece.size() - 1) : piece);
  if (!number) return std::nullopt;
  const double value = percent ? *number / 100 : *number;
  if (std::isnan(value)) return std::nullopt;
  return std::clamp(value, 0.0, 1.0);
}

// The weights add up to 1, so white gives 1 and black 0. Alpha plays no part: callers blend first
// or set a minimum alpha.
double relativeLuminance(const InlineCSSColor& color) {
  return 0.2126 * linearised(color.red) + 0.7152 * linearised(color.green) + 0.0722 * linearised(color.blue);
}

double contrastRatio(double luminanceA, double luminanceB) {
  const double lighter = std::max(luminanceA, luminanceB);
  const double darker = std::min(luminanceA, luminanceB);
  return (lighter + 0.05) / (darker + 0.05);
}

std::optional<InlineCSSColor> readableBackgroundColor(std::string_view style) {
  if (style.empty()) return std::nullopt;
  return firstReadableBackground(parseInlineStyleDeclarations(style));
}

// Starts at the parent, since sanitizeInlineStyle finds the element's own background itself, and
// stops at the first ancestor that has a readable one.
std::optional<InlineCSSColor> inheritedReadableBackgroundColor(const html::Element& element, InlineStyleMode mode) {
  if (mode != InlineStyleMode::weChat) return std::nullopt;
  for (const html::Element* ancestor = element.parent(); ancestor != nullptr; ancestor = ancestor->parent()) {
    if (auto color = readableBackgroundColor(ancestor->attr("style"))) return color;
  }
  return std::nullopt;
}

std::string sanitizeInlineStyle(std::string_view style, InlineStyleMode mode,
                                std::optional<InlineCSSColor> inheritedBackground) {
  if (style.empty()) return {};
  const auto declarations = parseInlineStyleDeclarations(style);
  if (declarations.empty()) return {};

  InlineCSSColor background = kPaperColor;
  bool hasBackground = false;
  std::optional<InlineCSSColor> own;
  // Found before the declarations are filtered, because a "color" may stand ahead of the
  // background it is judged against.
  if (mode == InlineStyleMode::weChat) own = firstReadableBackground(declarations);
  if (own) {
    background = *own;
    hasBackground = true;
  } else if (inheritedBackground) {
    background = *inheritedBackground;
    hasBackground = true;
  }
  const double backgroundLuminance = relativeLuminance(background);

  std::string out;
  auto emit = [&](std::string_view prop, std::string_view value) {
    if (!out.empty()) out += "; ";
    out.append(prop);
    out += ": ";
    out.append(value);
  };
  for (const auto& declaration : declarations) {
    const std::string& prop = declaration.prop;
    const std::string& value = declaration.value;
    if (dangerousValuePattern().search(value)) continue;
    if (isSafeInlineStyleProp(prop)) {
      emit(prop, value);
      continue;
    }
    // General mode ends here, so colours and backgrounds never survive in it, even with an
    // inherited background handed in.
    if (mode == InlineStyleMode::general) continue;
    if (isSafeWeChatInlineStyleProp(prop)) {
      if (weChatValuePasses(prop, value)) emit(prop, value);
      continue;
    }
    if (prop == "background-color" || prop == "background") {
      // The shorthand can be written as "background-color" because a value that passed is a single
      // colour.
      if (isReadableBackgroundDeclaration(declaration, nullptr)) emit("background-color", value);
      continue;
    }
    if (prop == "color") {
      // Text colour is kept only where a readable background is known. On black, red gives 0.2626
      // / 0.05 = 5.25 and stays; blue gives 0.1222 / 0.05 = 2.44 and goes.
      if (!hasBackground) continue;
      const auto color = parsePureCssColor(value);
      if (!color) continue;
      if (contrastRatio(relativeLuminance(color->blended(background)), backgroundLuminance) >= 3) emit(prop, value);
      continue;
    }
    if (prop == "border-color" || prop == "border-left-color") {
      const auto color = parsePureCssColor(value);
      // Borders need no known background: with none, `backgroundLuminance` is that of the paper,
      // and colours above a luminance of about 0.755 are dropped as too faint.
      if (!color || color->alpha < 0.5) continue;
      if (contrastRatio(relativeLuminance(*color), backgroundLuminance) >= 1.25) emit(prop, value);
      continue;
    }
  }
  return out;
}

}  // namespace ls
