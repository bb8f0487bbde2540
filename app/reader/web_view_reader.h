#pragma once

// What the reader column hands the web view host on every update: the page's inputs, the request
// counters and the callbacks through which the page reports back.

#include <functional>
#include <optional>
#include <string>

#include "app/reader/reader_html_document.h"
#include "app/reader/reader_pane_rules.h"
#include "app/services/reading_settings.h"

namespace ls {

struct WebViewReader {
  std::string html;
  // Where the article comes from: how far its remote images may be fetched from.
  std::string sourceUrl;
  ReadingSettings settings;
  std::optional<double> availableWidth;
  std::string translatedContent;
  ReaderHtmlDocument::TranslationMode translationMode = ReaderHtmlDocument::TranslationMode::original;
  std::optional<std::string> jumpExcerpt;
  long long jumpRequestId = 0;
  std::function<void(const std::string&)> onSelectionChange;
  std::function<void()> onJumpStart;
  std::function<void(bool)> onJumpResult;
  std::function<void(const std::string&)> onLinkActivated;
  std::function<void(double)> onScrollPositionChange;
  std::optional<double> restoreScrollPosition;
  long long focusMoveRequestId = 0;
  int focusMoveDirection = 0;
  long long blockActionRequestId = 0;
  std::optional<ReaderBlockActionKind> blockActionKind;
  std::function<void(ReaderBlockActionKind, const std::string&)> onBlockActionText;
};

}  // namespace ls
