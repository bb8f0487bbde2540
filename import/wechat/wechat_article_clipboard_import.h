#pragma once

// Copied WeChat article links: every article link in the text of the clipboard, even glued to
// Chinese punctuation, wrapped in brackets or stuffed with invisible characters, as candidates;
// and a probe that looks at the clipboard once per change, when the app becomes active. The
// clipboard is an interface: the interface layer implements it over the system clipboard, with a
// change count of its own that goes up on each change signal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wechat/wechat_article_candidate.h"

namespace ls {

class WeChatClipboard {
 public:
  virtual ~WeChatClipboard() = default;
  // The plain text on the clipboard; nothing when it holds none.
  virtual std::optional<std::string> plainText() const = 0;
  // Goes up whenever the clipboard's content changes.
  virtual std::int64_t changeCount() const = 0;
};

struct WeChatArticleClipboardImportRequest {
  std::vector<WeChatArticleCandidate> candidates;
  std::optional<std::string> guidance;  // when there are no candidates

  bool shouldImport() const { return !candidates.empty(); }
  friend bool operator==(const WeChatArticleClipboardImportRequest&, const WeChatArticleClipboardImportRequest&) =
      default;
};

struct WeChatArticleClipboardImport {
  static constexpr std::string_view emptyClipboardGuidance = "在微信文章右上角复制链接后回来";

  static WeChatArticleClipboardImportRequest read(const WeChatClipboard& clipboard);
  static WeChatArticleClipboardImportRequest makeRequest(const std::optional<std::string>& text);
  // The article links of the text, cleaned, in order; duplicates stay.
  static std::vector<std::string> articleURLs(std::string_view text);
  static std::string removingInvisibleUrlArtifacts(std::string_view text);
  static std::string cleanTrailingPunctuation(std::string_view text);
};

class WeChatArticleClipboardActivationProbe {
 public:
  // The request when the change count moved since the last call and the text holds article
  // links; nothing otherwise.
  std::optional<WeChatArticleClipboardImportRequest> checkOnceOnActivation(const WeChatClipboard& clipboard);
  std::optional<WeChatArticleClipboardImportRequest> checkOnceOnActivation(const std::optional<std::string>& text,
                                                                           std::int64_t changeCount);

  friend bool operator==(const WeChatArticleClipboardActivationProbe&, const WeChatArticleClipboardActivationProbe&) =
      default;

 private:
  std::optional<std::int64_t> lastCheckedChangeCount_;
};

}  // namespace ls
