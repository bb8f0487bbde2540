#pragma once

// The reader page: one article's clean HTML turned into the complete page text (style sheet,
// theme, typography, the head scripts and the body, optionally with its translation). Pure text
// building: no state, no files.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/reading_settings.h"

namespace ls {

namespace ReaderHighlightTokens {
// "rgba(222, 197, 141, A)" with A printed to two decimals.
std::string rgba(double alpha);
}  // namespace ReaderHighlightTokens

namespace ReaderHtmlDocument {

enum class TranslationMode { original, translation, bilingual };

inline constexpr std::array<TranslationMode, 3> kAllTranslationModes = {
    TranslationMode::original, TranslationMode::translation, TranslationMode::bilingual};

std::string_view toRaw(TranslationMode mode);
std::optional<TranslationMode> fromRaw(std::string_view raw);

// The page text. `translatedContent` comes from an AI answer, so it is cleaned by the reader's
// sanitiser before it goes into the page; `contentHtml` is stored clean HTML and goes in as is.
std::string build(std::string_view contentHtml, const ReadingSettings& settings,
                  std::optional<double> availableWidth, std::string_view translatedContent,
                  TranslationMode translationMode);

// The page's policy: scripts only from the page scheme's script folder, no inline script; the one
// style element whose text is `styleText`, and the style attributes the cleaner kept; images from
// the article image scheme, data: and the web; nothing else.
std::string contentSecurityPolicy(std::string_view styleText);

// The six palette declarations of a theme ("dark", "light", anything else is warm).
std::string themeCssVars(std::string_view theme);
std::string darkThemeOverrideCss(bool isDark);
std::vector<std::string> splitParagraphs(std::string_view html);
std::string mergeBilingual(std::string_view original, std::string_view translation);

}  // namespace ReaderHtmlDocument

// The constant style sheet that opens every reader page; built once.
const std::string& readerCSS();

}  // namespace ls
