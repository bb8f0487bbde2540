/*
 * Pure decisions for the reader pane: each function works from its arguments alone and keeps no
 * state, so the same input gives the same answer. Key presses go through outcome, which first asks
 * shouldHandle about the focused control and then moveDirection about the key. The translation
 * functions share one language test, so the row, the picker and the page mode agree on which
 * articles qualify.
 */
#include "app/reader/reader_pane_rules.h"

#include "app/ui/external_link_policy.h"
#include "core/text/text.h"

using namespace ls::text;

namespace ls {

bool ReaderReReadPresentation::shouldStartReadingSession(const std::optional<Timestamp>& completedAt) {
  return !completedAt.has_value();
}

bool ReaderReReadPresentation::showsCompleteAction(const std::optional<Timestamp>& completedAt,
                                                   bool actionsContainComplete) {
  return actionsContainComplete && !completedAt.has_value();
}

bool ReaderReReadPresentation::showsGrowthPoint(const std::optional<Timestamp>& completedAt,
                                                bool sanctuarySessionIsNil) {
  return sanctuarySessionIsNil && !completedAt.has_value();
}

// A change of either part gives a new key: "42-false" becomes "42-true" when only the flag flips.
// No article is written as -1, so clearing the selection changes the key too.
std::string ReaderContentReloadIdentity::key(std::optional<std::int64_t> articleId, bool readerReload) {
  return std::to_string(articleId.value_or(-1)) + "-" + (readerReload ? "true" : "false");
}

std::optional<ReaderBlockNavigationDirection> ReaderBlockShortcutPresentation::moveDirection(
    const std::optional<std::string>& characters, bool hasModifiers) {
  if (hasModifiers || !characters) return std::nullopt;
  // Lowercasing lets "J" move like "j" as long as hasModifiers is false.
  std::string lowered = toLower(*characters);
  if (lowered == "j") return ReaderBlockNavigationDirection::next;
  if (lowered == "k") return ReaderBlockNavigationDirection::previous;
  return std::nullopt;
}

bool ReaderBlockShortcutPresentation::shouldHandle(const std::optional<std::string>& firstResponderClassName) {
  if (!firstResponderClassName || firstResponderClassName->empty()) return true;
  const std::string& name = *firstResponderClassName;
  for (std::string_view page : {"WKWebView", "WKContentView", "WebEngineView", "RenderWidgetHostViewQtDelegate"}) {
    // A substring match, because the class name may carry a prefix or suffix:
    // "QQuickWebEngineView" contains "WebEngineView" and is accepted, while a text field's name
    // falls through to false and keeps its keys.
    if (name.find(page) != std::string::npos) return true;
  }
  return false;
}

ReaderBlockShortcutPresentation::KeyOutcome ReaderBlockShortcutPresentation::outcome(
    bool articleShown, const std::optional<std::string>& firstResponderClassName, bool hasModifiers,
    const std::optional<std::string>& characters) {
  if (!articleShown || !shouldHandle(firstResponderClassName)) return KeyOutcome::passOn;
  if (auto direction = moveDirection(characters, hasModifiers)) {
    return *direction == ReaderBlockNavigationDirection::next ? KeyOutcome::moveNext : KeyOutcome::movePrevious;
  }
  // An empty moveDirection result does not tell a modified key from an unrelated one, so modifiers
  // are tested again; without this, "a" with a modifier would ask the AI.
  if (hasModifiers || !characters || characters->empty()) return KeyOutcome::passOn;
  std::string lowered = toLower(*characters);
  if (lowered == "h") return KeyOutcome::highlight;
  if (lowered == "a") return KeyOutcome::askAi;
  if (lowered == "e") return KeyOutcome::complete;
  return KeyOutcome::passOn;
}

ReaderHtmlDocument::TranslationMode ReaderTranslationPresentation::storedMode(std::string_view raw) {
  if (raw == "translation") return ReaderHtmlDocument::TranslationMode::translation;
  if (raw == "bilingual") return ReaderHtmlDocument::TranslationMode::bilingual;
  return ReaderHtmlDocument::TranslationMode::original;
}

ReaderHtmlDocument::TranslationMode ReaderTranslationPresentation::translationMode(
    std::string_view sourceLanguage, std::string_view translatedContent, std::string_view storedRaw) {
  // The language must be exactly "en": "en-US" gives the original even with a translation and a
  // stored "bilingual".
  if (sourceLanguage != "en" || translatedContent.empty()) return ReaderHtmlDocument::TranslationMode::original;
  return storedMode(storedRaw);
}

bool ReaderTranslationPresentation::showsTranslationRow(std::string_view sourceLanguage) {
  return sourceLanguage == "en";
}

bool ReaderTranslationPresentation::showsPicker(std::string_view sourceLanguage, std::string_view translatedContent) {
  return showsTranslationRow(sourceLanguage) && !translatedContent.empty();
}

std::string_view ReaderTranslationPresentation::segmentTitle(ReaderHtmlDocument::TranslationMode mode) {
  switch (mode) {
    case ReaderHtmlDocument::TranslationMode::original: return "原文";
    case ReaderHtmlDocument::TranslationMode::translation: return "译文";
    case ReaderHtmlDocument::TranslationMode::bilingual: return "对照";
  }
  // Reached only by a value outside the three enumerators, since the switch returns for each of
  // them.
  return "原文";
}

bool ReaderFeedbackTimings::showsResumeIndicator(const std::optional<double>& position) {
  // The bound is exclusive: 0.01 shows nothing, 0.02 does, and a missing position gives false.
  return position && *position > 0.01;
}

std::optional<std::string> ReaderLinkPolicy::externalUrlToOpen(std::string_view url) {
  return ExternalLinkPolicy::openableUrl(url);
}

}  // namespace ls
