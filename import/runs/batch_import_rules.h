#pragma once

// The small rules the import roads share: the failure-reason text stored on attempts and queue
// entries, which tabs are content, the app's own pages or functional pages, the message and
// source failure of failing browser sources, and the time-out test of a failure text.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_route.h"
#include "core/importing/import_vocabulary.h"
#include "core/importtiming/import_work_item.h"
#include "import/capture/browser_source_failure.h"
#include "import/runs/chrome_import_vocabulary.h"

namespace ls {

// The one failure text of an error: a RadovIruzi's payload (a conflict's reason and non-empty
// details joined by ": "; "chrome_unavailable" for an unavailable browser without details,
// otherwise its details joined by ": "), else the error's own non-empty description, else a
// generic text. Never throws.
std::string importFailureReason(const std::exception& error);
std::string importFailureReason(const std::exception_ptr& error);

// The generic text of an error that describes nothing, in the interface's language.
inline constexpr std::string_view kGenericErrorDescription = "未能完成操作。";

// A functional page among the tabs: the link policy's functional reasons (the app's own site is
// localAppUrl, sensitive pages keep their reason, share, advertising and resource links are
// nonArticleSurface); then, for ordinary web pages only, a title that is "dashboard" or "console".
std::optional<ChromeSkipReason> skipReasonForNonArticleSurface(std::string_view url, std::string_view title);

// A page the app itself serves on this machine: a loopback host ("localhost", "127.0.0.1",
// "::1") and a title naming the product ("Larkspan", "栖铃", any case) or an explicit port.
bool isLocalLarkspanUrl(std::string_view url, std::string_view title);

// An "http" or "https" address (exactly so written) with a non-empty host.
bool isContentCandidate(std::string_view url);

// "chromium_sources_failed: " and the failures' display messages joined by "; ".
std::string browserSourceFailureBatchMessage(const std::vector<BrowserSourceFailure>& failures);

// The source failure an extension enumeration error stands for: the failure a
// BrowserSourceOperationFailure carries; a failure of the Chrome source, under the user's
// browser's name, for the bridge's "chrome_extension_bridge_unavailable" and
// "chrome_extension_bridge_failed:…" automation failures and for a browser that does not run
// ("chrome_not_running", named as the error names it); nothing for any other error, which ends
// the batch.
std::optional<BrowserSourceFailure> chromeExtensionEnumerationSourceFailure(const std::exception_ptr& error,
                                                                            std::string_view browserName = "Google Chrome");

// Whether a failure text reports a time-out: lower-cased, it contains "timeout", "watchdog" or
// "browser_source_wall_clock_exceeded".
bool isTimingTimeout(std::string_view failureReason);

// "<title, or the URL when the title is empty>: <reason>", one entry of a result's failed list.
std::string failedItemText(std::string_view title, std::string_view url, std::string_view reason);

// The estimator's unit for a browser tab ("chrome_extension") or a WeChat candidate ("wechat").
ImportWorkItem chromeTabWorkItem(std::string_view url);
ImportWorkItem weChatWorkItem(std::string_view url);

// The capture path a tab's timing sample records once it was processed: readability routes fall
// back to the readable-article extraction, the others ran their site's own rule.
CapturePath processedTimingCapturePath(const ImportRoute& route);

// The action a content candidate's route leads to in a plan.
ChromeImportAction routeAction(const ImportRoute& route, bool deferred);

}  // namespace ls
