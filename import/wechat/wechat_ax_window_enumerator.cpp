/*
 * Finds the web link shown in each open WeChat window by walking an accessibility tree, and turns
 * the links found into article candidates. enumerateOpenWindows checks the trust flag, picks and
 * orders the matching applications, searches each window depth-first for a usable link and records
 * one snapshot per window. The import source then passes the snapshots' links, in window order, to
 * the cache scanner's clipboard rule. A second enumerator behind the same interface only throws,
 * so a caller should ask isAvailableOnThisSystem before enumerating. Nothing is kept between
 * calls: the enumerator's settings are fixed at construction and the visit counter lives on the
 * stack.
 */
#include "import/wechat/wechat_ax_window_enumerator.h"

#include <algorithm>
#include <stdexcept>

#include "core/json/json.h"
#include "core/text/regex.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"

namespace ls {
namespace {

// An empty string counts as absent; the label choice, the bundle filter and the URL host check all
// rely on this.
bool presentAndNotEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

class UnavailableEnumerator final : public WeChatAXWindowEnumerating {
 public:
  std::vector<WeChatAXWindowSnapshot> enumerateOpenWindows() const override {
    throw WeChatAXWindowEnumerationError::unavailable(WeChatAXWindowEnumerationError::unavailableMessage());
  }
  bool isAvailableOnThisSystem() const override { return false; }
};

}  // namespace

std::string WeChatAXWindowSnapshot::toJson() const {
  Json out = Json::object();
  out["title"] = title;
  if (url) out["url"] = *url;
  out["axPath"] = axPath;
  if (bundleId) out["bundleId"] = *bundleId;
  return dumpCompact(out);
}

// A null member reads as absent, so a null url is accepted but a null title is refused as missing.
// An empty title passes. A member of the wrong type throws even when it is optional, rather than
// being dropped.
WeChatAXWindowSnapshot WeChatAXWindowSnapshot::fromJson(std::string_view json) {
  const auto parsed = parseJson(json);
  if (!parsed || !parsed->is_object()) throw std::invalid_argument("window snapshot: not a JSON object");
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = parsed->find(key);
    if (found == parsed->end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw std::invalid_argument(std::string("window snapshot: ") + key + " is not text");
    return found->get<std::string>();
  };
  auto title = text("title");
  auto axPath = text("axPath");
  if (!title || !axPath) throw std::invalid_argument("window snapshot: title and axPath are required");
  return WeChatAXWindowSnapshot{std::move(*title), text("url"), std::move(*axPath), text("bundleId")};
}

std::string WeChatAXRunningApplicationSnapshot::processLabel() const {
  for (const auto* candidate : {&executableName, &localizedName, &bundleIdentifier})
    if (presentAndNotEmpty(*candidate)) return **candidate;
  return "WeChat";
}

// Built on the first call and kept in a static, so the returned reference outlives the caller's
// use of it.
const std::string& WeChatAXWindowEnumerationError::accessibilityPermissionMessage() {
  // This platform's settings path; the host to allow is whatever started the app.
  static const std::string message = std::string("permission_required:") + " " +
                                     "请打开 系统设置 > 辅助功能，开启辅助技术支持，允许当前运行 Larkspan 的宿主" + " " +
                                     "（终端或 Larkspan 本身）然后重新启动 Larkspan 再导入。";
  return message;
}

const std::string& WeChatAXWindowEnumerationError::unavailableMessage() {
  static const std::string message =
      "unavailable: 此系统无法读取微信窗口中打开的文章；请在微信文章右上角复制链接，在浏览器中打开后点「导入」";
  return message;
}

std::shared_ptr<const WeChatAXWindowEnumerating> unavailableWeChatAXWindowEnumerator() {
  return std::make_shared<UnavailableEnumerator>();
}

const std::set<std::string, std::less<>>& WeChatAXWindowEnumerator::defaultBundleIdPrefixes() {
  static const std::set<std::string, std::less<>> prefixes{"com.tencent.xinWeChat"};
  return prefixes;
}

WeChatAXWindowEnumerator::WeChatAXWindowEnumerator(std::set<std::string, std::less<>> bundleIdPrefixes,
                                                   std::shared_ptr<const WeChatAXSystem> workspace, int maxDepth,
                                                   int maxVisitedElements)
    : bundleIdPrefixes_(std::move(bundleIdPrefixes)),
      workspace_(std::move(workspace)),
      maxDepth_(maxDepth),
      maxVisitedElements_(maxVisitedElements) {}

std::vector<WeChatAXRunningApplicationSnapshot> WeChatAXWindowEnumerator::matchingWeChatApplications(
    const std::vector<WeChatAXRunningApplicationSnapshot>& applications,
    const std::set<std::string, std::less<>>& bundleIdPrefixes) {
  std::vector<WeChatAXRunningApplicationSnapshot> matches;
  for (const auto& application : applications) {
    if (!presentAndNotEmpty(application.bundleIdentifier)) continue;
    // The comparison is a case-sensitive prefix test, so a longer identifier that extends a listed
    // one also matches. An empty prefix set matches no application.
    const bool matching = std::any_of(bundleIdPrefixes.begin(), bundleIdPrefixes.end(), [&](const std::string& prefix) {
      return application.bundleIdentifier->starts_with(prefix);
    });
    if (matching) matches.push_back(application);
  }
  // Paths and snapshots follow this order, so it must not depend on how the system lists
  // processes. Labels compare by bytes, which puts upper case before lower case; the process
  // identifier separates two instances with the same label.
  std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
    const std::string labelA = a.processLabel();
    const std::string labelB = b.processLabel();
    if (labelA != labelB) return labelA < labelB;
    return a.processIdentifier < b.processIdentifier;
  });
  return matches;
}

std::optional<std::string> WeChatAXWindowEnumerator::stringValue(const WeChatAXValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* url = std::get_if<Url>(&value)) return url->string();
  return std::nullopt;
}

// Takes the first http or https link found anywhere in the text, so a link inside a sentence works
// too.
std::optional<std::string> WeChatAXWindowEnumerator::normalizedURLString(const WeChatAXValue& value) {
  static const Regex link(R"re(https?://[^\s<>"']+)re");
  const auto raw = stringValue(value);
  if (!raw) return std::nullopt;
  const std::string trimmed = text::trimWhitespace(*raw);
  if (trimmed.empty()) return std::nullopt;
  if (auto match = link.find(trimmed)) {
    std::string_view found = match->group();
    // The pattern stops at white space, quotes and angle brackets but lets these characters
    // through, so punctuation that follows a link is cut here: a match ending in "/s)." loses "."
    // and then ")", leaving "/s".
    constexpr std::string_view trailing = ".,);]";
    while (!found.empty() && trailing.find(found.front()) != std::string_view::npos) found.remove_prefix(1);
    while (!found.empty() && trailing.find(found.back()) != std::string_view::npos) found.remove_suffix(1);
    return std::string(found);
  }
  // Reached only when the pattern matched nothing. The whole trimmed text must then parse as an
  // http or https address with a host, and it is returned unchanged.
  const auto components = UrlComponents::parse(trimmed);
  if (!components) return std::nullopt;
  const auto scheme = components->lowercasedScheme();
  if ((scheme == "http" || scheme == "https") && presentAndNotEmpty(components->host())) return trimmed;
  return std::nullopt;
}

// Pre-order search: an element's own attributes come before its children, and the first link found
// ends the walk. The depth limit is inclusive: with maxDepth_ 2, a window (depth 0), its children
// and its grandchildren are read. visited is passed by reference, so all branches draw on one
// budget.
std::optional<WeChatAXWindowEnumerator::Probe> WeChatAXWindowEnumerator::findURLProbe(const WeChatAXElement& element,
                                                                                     const std::string& path,
                                                                                     int depth, int& visited) const {
  if (depth > maxDepth_ || visited >= maxVisitedElements_) return std::nullopt;
  ++visited;
  for (const std::string_view attribute : {"AXURL", "AXDocument"}) {
    if (auto value = element.copyAttribute(attribute)) {
      // A value that holds no usable link doesn't end the search; AXDocument is still tried after
      // AXURL, then the children.
      if (auto url = normalizedURLString(*value)) return Probe{std::move(*url), path};
    }
  }
  const auto children = element.copyElementArrayAttribute("AXChildren");
  for (std::size_t index = 0; index < children.size(); ++index) {
    // Null entries are skipped but still use up an index, so the number in a path is the position
    // in the list as read.
    if (!children[index]) continue;
    std::string role = "AXElement";
    if (auto value = children[index]->copyAttribute("AXRole")) {
      if (auto text = stringValue(*value)) role = std::move(*text);
    }
    // Paths grow by role and index, for example "WeChat[42]/AXWindow[0]/AXGroup[1]".
    const std::string childPath = path + "/" + role + "[" + std::to_string(index) + "]";
    if (auto probe = findURLProbe(*children[index], childPath, depth + 1, visited)) return probe;
  }
  return std::nullopt;
}

std::vector<WeChatAXWindowSnapshot> WeChatAXWindowEnumerator::enumerateOpenWindows() const {
  // A missing workspace is reported in the same way as a refused permission, before any
  // application is read.
  if (!workspace_ || !workspace_->isProcessTrusted())
    throw WeChatAXWindowEnumerationError::permissionRequired(
        WeChatAXWindowEnumerationError::accessibilityPermissionMessage());
  std::vector<WeChatAXWindowSnapshot> snapshots;
  for (const auto& application : matchingWeChatApplications(workspace_->runningApplications(), bundleIdPrefixes_)) {
    const auto element = workspace_->applicationElement(application.processIdentifier);
    // An application that gives no element is passed over, so the others are still read.
    if (!element) continue;
    const auto windows = element->copyElementArrayAttribute("AXWindows");
    const std::string label = application.processLabel();
    for (std::size_t index = 0; index < windows.size(); ++index) {
      if (!windows[index]) continue;
      std::string title;
      if (auto value = windows[index]->copyAttribute("AXTitle")) title = stringValue(*value).value_or("");
      const std::string windowPath = label + "[" + std::to_string(application.processIdentifier) + "]/AXWindow[" +
                                     std::to_string(index) + "]";
      // The count restarts for each window, so one with a huge tree can't use up the budget of
      // those after it.
      int visited = 0;
      auto probe = findURLProbe(*windows[index], windowPath, 0, visited);
      // A window without a link is still recorded, with no url and its own path in place of the
      // path to the element holding the link.
      snapshots.push_back(WeChatAXWindowSnapshot{
          std::move(title), probe ? std::optional<std::string>(probe->url) : std::nullopt,
          probe ? probe->axPath : windowPath, application.bundleIdentifier});
    }
  }
  return snapshots;
}

std::vector<Url> WeChatWindowImportSource::articleURLs(const std::vector<WeChatAXWindowSnapshot>& windows) const {
  std::vector<Url> urls;
  for (const auto& candidate : articleCandidates(windows)) urls.push_back(candidate.signedURL);
  return urls;
}

std::vector<WeChatArticleCandidate> DefaultWeChatWindowImportSource::articleCandidates(
    const std::vector<WeChatAXWindowSnapshot>& windows) const {
  // Windows without a link drop out here, so candidates can't be matched to windows by index.
  std::vector<std::string> links;
  for (const auto& window : windows)
    if (window.url) links.push_back(*window.url);
  return WeChatArticleCacheScanner::clipboardArticleCandidates(links);
}

}  // namespace ls
