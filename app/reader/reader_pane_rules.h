#pragma once

// The small decision rules of the reader pane, as plain values: what a completed article may
// still do, the load key, the keyboard block shortcuts, the translation mode, and the banner
// contents.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/reader/reader_html_document.h"
#include "core/time/timestamp.h"

namespace ls {

namespace ReaderReReadPresentation {
bool shouldStartReadingSession(const std::optional<Timestamp>& completedAt);
bool showsCompleteAction(const std::optional<Timestamp>& completedAt, bool actionsContainComplete);
bool showsGrowthPoint(const std::optional<Timestamp>& completedAt, bool sanctuarySessionIsNil);
}  // namespace ReaderReReadPresentation

namespace ReaderContentReloadIdentity {
// "42-false", "-1-true".
std::string key(std::optional<std::int64_t> articleId, bool readerReload);
}  // namespace ReaderContentReloadIdentity

enum class ReaderBlockNavigationDirection { next, previous };
enum class ReaderBlockActionKind { highlight, askAi };

namespace ReaderBlockShortcutPresentation {
std::optional<ReaderBlockNavigationDirection> moveDirection(const std::optional<std::string>& characters,
                                                            bool hasModifiers);
// Whether the key may be taken from the control that has the keyboard focus: nothing focused, or
// the reader page. Qt's web views are named "…WebEngineView" (and their render widget
// "RenderWidgetHostViewQtDelegate…"), beside the names the shortcut rules have always known.
bool shouldHandle(const std::optional<std::string>& firstResponderClassName);

// What a key press does once it is allowed (a pure form of the key handler's steps).
enum class KeyOutcome { passOn, moveNext, movePrevious, highlight, askAi, complete };
KeyOutcome outcome(bool articleShown, const std::optional<std::string>& firstResponderClassName,
                   bool hasModifiers, const std::optional<std::string>& characters);
}  // namespace ReaderBlockShortcutPresentation

namespace ReaderTranslationPresentation {
// The stored user default "readerTranslationMode": "translation" and "bilingual" as named,
// anything else original.
ReaderHtmlDocument::TranslationMode storedMode(std::string_view raw);
// The mode the page is built in: the stored one only for an English article with a translation.
ReaderHtmlDocument::TranslationMode translationMode(std::string_view sourceLanguage,
                                                    std::string_view translatedContent, std::string_view storedRaw);
// Whether the translation row is shown at all, and whether it shows the picker (else the notice).
bool showsTranslationRow(std::string_view sourceLanguage);
bool showsPicker(std::string_view sourceLanguage, std::string_view translatedContent);
inline constexpr std::string_view kPendingNotice = "AI 翻译中…";
std::string_view segmentTitle(ReaderHtmlDocument::TranslationMode mode);
}  // namespace ReaderTranslationPresentation

struct ReaderSaveFeedbackContent {
  std::string message;
  std::string systemImage;
  bool isWarning = false;
  friend bool operator==(const ReaderSaveFeedbackContent&, const ReaderSaveFeedbackContent&) = default;

  static ReaderSaveFeedbackContent saved() { return {"摘抄已保存", "checkmark.circle.fill", false}; }
  static ReaderSaveFeedbackContent failed() { return {"摘抄没有保存，请再试一次", "exclamationmark.triangle.fill", true}; }
  // The article stays unread; `reason` is the line the user reads for the store's error.
  static ReaderSaveFeedbackContent completionFailed(const std::string& reason) {
    return {"没有标为读完：" + reason, "exclamationmark.triangle.fill", true};
  }
};

struct ReaderJumpFeedbackContent {
  std::string message;
  std::string systemImage;
  bool isWarning = false;
  friend bool operator==(const ReaderJumpFeedbackContent&, const ReaderJumpFeedbackContent&) = default;

  static ReaderJumpFeedbackContent locating() { return {"正在定位摘抄", "text.viewfinder", false}; }
  static ReaderJumpFeedbackContent found() { return {"已定位到原文", "checkmark.circle.fill", false}; }
  static ReaderJumpFeedbackContent notFound() {
    return {"没有在正文里找到这段摘抄", "exclamationmark.triangle.fill", true};
  }
};

namespace ReaderFeedbackTimings {
inline constexpr int kSaveBannerMs = 1600;
inline constexpr int kJumpBannerMs = 2200;
inline constexpr int kResumeBannerMs = 3000;
inline constexpr int kAiReplyToastMs = 4000;
inline constexpr int kPageRevealDelayMs = 150;
inline constexpr int kExcerptSearchDelayMs = 180;
// Whether a saved reading position shows the resume indicator.
bool showsResumeIndicator(const std::optional<double>& position);
}  // namespace ReaderFeedbackTimings

namespace ReaderLinkPolicy {
// The address a clicked link opens in the user's browser: http and https with a host only;
// nothing for every other scheme.
std::optional<std::string> externalUrlToOpen(std::string_view url);
}  // namespace ReaderLinkPolicy

}  // namespace ls
