#pragma once

// The clipboard import's self-test: sixteen built-in clipboard samples through the clipboard
// reader and five pasted texts imported through the pasted-HTML import of a private in-memory
// library (app/shell/clipboard_smoke_services.h), judged into one flag per behaviour and a list
// of English failure texts. Nothing the application runs calls it; tests and developers do. It
// reads and writes no user data.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "app/importsetup/import_clipboard_payload.h"
#include "core/records/article.h"

namespace ls {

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

using Reader = std::function<ImportClipboardPayload(const std::optional<std::string>&, const std::optional<std::string>&,
                                                    const std::optional<std::string>&)>;
// Title, HTML and source address to the stored article; the function keeps its library alive.
using PastedHtmlImport = std::function<QCoro::Task<Article>(QString title, QString html, QString sourceUrl)>;
// A fresh private library's import, made once per run; may throw.
using ImportFactory = std::function<PastedHtmlImport()>;

// On the interface thread, where the library's services live. Never throws: errors end up in
// `failures`. An empty reader is the clipboard reader.
QCoro::Task<ImportClipboardDiagnosticsReport> runSampleSmoke(Reader reader, ImportFactory makeImport);

}  // namespace ImportClipboardDiagnostics
}  // namespace ls
