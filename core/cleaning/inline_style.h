#pragma once

// The inline-style filter: which declarations of an imported element's "style" survive, and the
// colour arithmetic (WCAG 2.0 luminance and contrast) that judges colours against the reader's
// paper or the element's readable background.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ls::html {
class Element;
}

namespace ls {

struct InlineCSSColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  // Source-over compositing of this colour over `background`.
  InlineCSSColor blended(const InlineCSSColor& background) const;

  bool operator==(const InlineCSSColor&) const = default;
};

struct InlineStyleDeclaration {
  std::string prop;
  std::string value;
  bool operator==(const InlineStyleDeclaration&) const = default;
};

enum class InlineStyleMode { general, weChat };

// The reader's paper colour, #FBFAF7, and its relative luminance.
inline constexpr InlineCSSColor kPaperColor{251.0 / 255.0, 250.0 / 255.0, 247.0 / 255.0, 1.0};
inline constexpr double kPaperLuminance = 0.9559584425209583;

bool isSafeInlineStyleProp(std::string_view lowerProp);
bool isSafeWeChatInlineStyleProp(std::string_view lowerProp);
// The colour of one of the twelve understood names, lower case.
std::optional<InlineCSSColor> namedCssColor(std::string_view lowerName);

// Removes every "!important" (any letter case), then trims white space and line breaks.
std::string normalizedStyleValue(std::string_view value);
// The declarations of a style text in order: property lower-cased, value normalised; pieces
// without ":" or with an empty side are skipped.
std::vector<InlineStyleDeclaration> parseInlineStyleDeclarations(std::string_view style);

std::optional<InlineCSSColor> parsePureCssColor(std::string_view value);
// Hex digits without the "#": 3, 4, 6 or 8 of them.
std::optional<InlineCSSColor> parseHexCssColor(std::string_view hex);
std::optional<InlineCSSColor> parseRgbCssColor(std::string_view value);
std::optional<double> parseRgbComponent(std::string_view piece);
std::optional<double> parseAlphaComponent(std::string_view piece);

double relativeLuminance(const InlineCSSColor& color);
double contrastRatio(double luminanceA, double luminanceB);

// The first declaration of a style that is a readable background (a dark enough, opaque enough
// pure colour in "background" or "background-color"), as its colour.
std::optional<InlineCSSColor> readableBackgroundColor(std::string_view style);
// The nearest ancestor's readable background; always none in the general mode.
std::optional<InlineCSSColor> inheritedReadableBackgroundColor(const html::Element& element, InlineStyleMode mode);

// The filtered style text ("prop: value" joined by "; "); empty when nothing passes.
std::string sanitizeInlineStyle(std::string_view style, InlineStyleMode mode,
                                std::optional<InlineCSSColor> inheritedBackground);

}  // namespace ls
