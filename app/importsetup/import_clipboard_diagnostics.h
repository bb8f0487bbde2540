#pragma once

// The clipboard import's self-test: sixteen built-in clipboard samples through the clipboard
// reader and five pasted texts imported through the service object into a private in-memory
// library, judged into one flag per behaviour and a list of English failure texts. Nothing the
// application runs calls it; tests and developers do. It reads and writes no user data.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/importsetup/import_clipboard_payload.h"
#include "core/records/article.h"

namespace ls {

class AppServices;
class ArticleExtracting;

struct ImportClipboardDiagnosticsReport {
  int urlCount = 0;
  bool urlOnlyRichHtmlSuppressed = false;
  bool entityWhitespaceRichHtmlSuppressed = false;
  bool unquotedHrefRichHtmlSuppressed = false;
  bool explicitUrlRelativeHrefSuppressed = false;
  bool shortLinkPreviewSuppressed = false;
  bool longLinkPreviewSuppressed = false;
  bool genericLinkPreviewSuppressed = false;
  bool plainTextLinkPreviewSuppressed = false;
  bool sourceLinePlainTextLinkPreviewSuppressed = false;
  bool sourceUrlLinePlainTextLinkPreviewSuppressed = false;
  bool labelledSourceUrlLinePlainTextLinkPreviewSuppressed = false;
  bool labelledPlainTextLinkPreviewSuppressed = false;
  bool thumbnailLinkPreviewSuppressed = false;
  bool repeatedAnchorLinkPreviewSuppressed = false;
  bool richHtmlPreserved = false;
  bool markdownPasteConverted = false;
  bool cfHtmlFragmentHeadersTrimmed = false;
  bool xMediaVariantDeduplicated = false;
  bool embeddedUrlPlainTextPreserved = false;
  bool embeddedUrlNotUsedAsSource = false;
  std::string richArticleQualityStatus = "unknown";
  std::string shortArticleQualityStatus = "unknown";
  std::vector<std::string> shortArticleWarnings;
  std::vector<std::string> failures;

  bool passed() const { return failures.empty(); }

  // A JSON object of the 25 fields, in declaration order; `passed` is not written.
  std::string toJson() const;
  // Every one of the 25 keys is required with its type; throws JsonError otherwise.
  static ImportClipboardDiagnosticsReport fromJson(std::string_view json);

  bool operator==(const ImportClipboardDiagnosticsReport&) const = default;
};

namespace ImportClipboardDiagnostics {

// The five articles the run imports, in the order it imports them.
struct SmokeImports {
  Article rich;
  Article shortArticle;
  Article markdown;
  Article cfHtml;
  Article xMedia;
};

// The domain of every sample address; reserved for documentation.
inline constexpr std::string_view sampleDomain = "example.com";
std::string sampleArticleAddress();

// The sixteen clipboard samples as (plain text, rich HTML, URL text), in table order.
struct ClipboardSample {
  std::optional<std::string> plainText;
  std::optional<std::string> html;
  std::optional<std::string> urlText;
};
std::vector<ClipboardSample> clipboardSamples();

// The flags and the failure texts from the sixteen payloads and the five imported articles.
ImportClipboardDiagnosticsReport evaluate(const std::vector<ImportClipboardPayload>& payloads, const SmokeImports& imports);
// The report of a run whose database or an import failed.
ImportClipboardDiagnosticsReport failureReport(std::string_view description);

// A fresh service object over a private in-memory database, with every collaborator that could
// leave the machine or reach the user's files at its inert default.
std::unique_ptr<AppServices> inMemoryServices(std::shared_ptr<ArticleExtracting> extractor = nullptr);

using Reader = std::function<ImportClipboardPayload(const std::optional<std::string>&, const std::optional<std::string>&,
                                                    const std::optional<std::string>&)>;
using ServicesFactory = std::function<std::unique_ptr<AppServices>()>;

// On the interface thread, where the service object lives. Never throws: errors end up in
// `failures`. The defaults are the clipboard reader and inMemoryServices().
QCoro::Task<ImportClipboardDiagnosticsReport> runSampleSmoke(Reader reader = {}, ServicesFactory makeServices = {});

}  // namespace ImportClipboardDiagnostics
}  // namespace ls
