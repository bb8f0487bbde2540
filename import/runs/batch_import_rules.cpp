/*
 * Turns errors, addresses and routes into the texts and decisions a batch import works with.
 * Errors become either a stored reason text or, for failures of a browser source, a structured
 * source failure. Addresses and titles are sorted into content, functional pages and the app's own
 * pages, and a resolved route is mapped to an action and a capture path. The functions keep no
 * state and work from their arguments, so they can be called in whatever order a caller needs.
 */
#include "import/runs/batch_import_rules.h"

#include "core/importing/import_domain.h"
#include "core/importing/import_source_definition.h"
#include "core/linkimport/article_link_import_policy.h"
#include "core/net/url.h"
#include "core/records/radov_iruzi.h"
#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/chromium_browser_source.h"

namespace ls {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator, bool dropEmpty) {
  std::string out;
  // A flag rather than a test for empty output, because a kept empty first part still needs its
  // separator: "" and "a" give ": a" when empties are kept.
  bool first = true;
  for (const auto& part : parts) {
    if (dropEmpty && part.empty()) continue;
    if (!first) out += separator;
    out += part;
    first = false;
  }
  return out;
}

// The host without an IPv6 literal's brackets, lower-cased; nothing without one.
std::optional<std::string> plainLowercasedHost(const Url& url) {
  if (!url.host()) return std::nullopt;
  std::string host = text::asciiLower(*url.host());
  // "[::1]" has five characters, so the three from position 1 remain: "::1". The size test keeps a
  // lone bracket from being cut.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

std::string importFailureReason(const std::exception& error) {
  if (const auto* radov = dynamic_cast<const RadovIruzi*>(&error)) {
    switch (radov->kind()) {
      case RadovIruzi::Kind::notFound:
      case RadovIruzi::Kind::badRequest:
      case RadovIruzi::Kind::internalInconsistency: return radov->text();
      case RadovIruzi::Kind::conflict: {
        std::vector<std::string> parts{radov->reason()};
        // Reason and details go through one list so that blanks vanish with their separators:
        // reason "x" with details "" and "y" gives "x: y".
        parts.insert(parts.end(), radov->details().begin(), radov->details().end());
        return joined(parts, ": ", true);
      }
      case RadovIruzi::Kind::chromeUnavailable:
        if (radov->details().empty()) return "chrome_unavailable";
        // Empty details are kept here, unlike for a conflict, so "a", "" and "b" give "a: : b".
        return joined(radov->details(), ": ", false);
    }
  }
  const char* description = error.what();
  if (description != nullptr && *description != '\0') return description;
  return std::string(kGenericErrorDescription);
}

std::string importFailureReason(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined behaviour, so null is answered before the try.
  if (!error) return std::string(kGenericErrorDescription);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return importFailureReason(e);
  } catch (...) {
    // Something thrown that is not a std::exception has no description to read.
    return std::string(kGenericErrorDescription);
  }
}

std::optional<ChromeSkipReason> skipReasonForNonArticleSurface(std::string_view url, std::string_view title) {
  if (const auto reason = ArticleLinkImportPolicy::skipReason(url, {}, {})) {
    switch (*reason) {
      case ArticleLinkImportSkipReason::nonArticleSurface:
      case ArticleLinkImportSkipReason::shareUrl:
      case ArticleLinkImportSkipReason::advertisingUrl:
      case ArticleLinkImportSkipReason::resourceUrl: return ChromeSkipReason::nonArticleSurface;
      case ArticleLinkImportSkipReason::selfOwnedDomain: return ChromeSkipReason::localAppUrl;
      case ArticleLinkImportSkipReason::sensitiveAccountPage: return ChromeSkipReason::sensitiveAccountPage;
      // Other policy reasons do not mark a functional page here; the title check below still
      // applies to them.
      default: break;
    }
  }
  if (resolveImportRoute(url).sourceKind != ImportSourceKind::normalWeb) return std::nullopt;
  // The whole title must match: "Dashboard" is skipped, "Sales dashboard" is not.
  const std::string lowered = text::toLower(title);
  if (lowered == "dashboard" || lowered == "console") return ChromeSkipReason::nonArticleSurface;
  return std::nullopt;
}

bool isLocalLarkspanUrl(std::string_view url, std::string_view title) {
  const auto parsed = Url::parse(url);
  if (!parsed) return false;
  const auto host = plainLowercasedHost(*parsed);
  if (!host || (*host != "localhost" && *host != "127.0.0.1" && *host != "::1")) return false;
  if (text::containsIgnoringCase(title, "Larkspan") || text::containsIgnoringCase(title, "栖铃")) return true;
  return parsed->port().has_value();
}

bool isContentCandidate(std::string_view url) {
  const auto parsed = Url::parse(url);
  // Scheme and host are checked first, because the comparison below dereferences the optional
  // scheme.
  if (!parsed || !parsed->scheme() || !parsed->hasNonEmptyHost()) return false;
  return *parsed->scheme() == "http" || *parsed->scheme() == "https";
}

std::string browserSourceFailureBatchMessage(const std::vector<BrowserSourceFailure>& failures) {
  std::vector<std::string> messages;
  messages.reserve(failures.size());
  for (const auto& failure : failures) messages.push_back(failure.displayMessage());
  // Two failures displayed as A and B give "chromium_sources_failed: A; B"; an empty list leaves
  // just the prefix.
  return "chromium_sources_failed: " + joined(messages, "; ", false);
}

std::optional<BrowserSourceFailure> chromeExtensionEnumerationSourceFailure(const std::exception_ptr& error,
                                                                            std::string_view browserName) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const BrowserSourceOperationFailure& failure) {
    return failure.failure();
  } catch (const ChromeCaptureError& captureError) {
    const std::string& chrome = ChromiumBrowserSource::chrome().bundleId;
    if (captureError.kind() == ChromeCaptureError::Kind::browserNotRunning) {
      // Uses the name carried by the error and ignores browserName, which serves only the bridge
      // failures below.
      return BrowserSourceFailure{captureError.name(), chrome, std::string(captureError.diagnosticCode()),
                                  captureError.description()};
    }
    if (captureError.kind() != ChromeCaptureError::Kind::automationFailed) return std::nullopt;
    const std::string& message = captureError.message();
    std::string code;
    // The unavailable code must be the entire message, whereas the failed code must be followed by
    // a colon and may carry detail. For "chrome_extension_bridge_failed:x" the code becomes the
    // part before the colon and the message keeps the full text.
    if (message == ChromeExtensionCapture::unavailableDiagnosticCode) {
      code = std::string(ChromeExtensionCapture::unavailableDiagnosticCode);
    } else if (text::startsWith(message, std::string(ChromeExtensionCapture::diagnosticCode) + ":")) {
      code = std::string(ChromeExtensionCapture::diagnosticCode);
    } else {
      return std::nullopt;
    }
    return BrowserSourceFailure{std::string(browserName), chrome, code, message};
  } catch (...) {
    return std::nullopt;
  }
}

bool isTimingTimeout(std::string_view failureReason) {
  const std::string lowered = text::toLower(failureReason);
  // Plain substring tests: "Watchdog fired" counts, "timed out" does not. The wall-clock code
  // needs its own test because it contains neither of the other words.
  return text::contains(lowered, "timeout") || text::contains(lowered, "watchdog") ||
         text::contains(lowered, "browser_source_wall_clock_exceeded");
}

std::string failedItemText(std::string_view title, std::string_view url, std::string_view reason) {
  std::string text(title.empty() ? url : title);
  text += ": ";
  text += reason;
  return text;
}

// The unit pairs a fixed kind with the normalized domain, so tabs whose addresses normalize alike
// share one unit.
ImportWorkItem chromeTabWorkItem(std::string_view url) { return {"chrome_extension", ImportDomain::normalize(url)}; }

ImportWorkItem weChatWorkItem(std::string_view url) { return {"wechat", ImportDomain::normalize(url)}; }

CapturePath processedTimingCapturePath(const ImportRoute& route) {
  return route.domStrategy == DomStrategy::readability ? CapturePath::readabilityFallback : CapturePath::perHostRule;
}

ChromeImportAction routeAction(const ImportRoute& route, bool deferred) {
  // The order matters: deferral overrides every route, and a WeChat route is fetched as such even
  // if its strategy is readability.
  if (deferred) return ChromeImportAction::deferredSkip;
  if (route.sourceKind == ImportSourceKind::wechat) return ChromeImportAction::fetchWeChatArticle;
  if (route.domStrategy == DomStrategy::readability) return ChromeImportAction::urlReadability;
  return ChromeImportAction::readOpenTabDom;
}

}  // namespace ls
