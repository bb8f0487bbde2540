#pragma once

// Which article each open window of the WeChat client shows, read from an accessibility tree.
// The walk is written over interfaces of our own (the running applications, the trust check,
// elements with attributes and children), so it runs on any tree a platform layer provides and
// on fakes in tests. This platform offers no such tree for the client's windows: the enumerator
// the application uses here (unavailableWeChatAXWindowEnumerator) says so with a clear reason,
// and links come from the cache, copied links and the message copy instead.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/net/url.h"
#include "core/wechat/wechat_article_candidate.h"

namespace ls {

struct WeChatAXWindowSnapshot {
  std::string title;
  std::optional<std::string> url;
  std::string axPath;
  std::optional<std::string> bundleId;

  // {"title","url","axPath","bundleId"}; absent optionals are left out.
  std::string toJson() const;
  // Throws std::invalid_argument for text that is not such an object.
  static WeChatAXWindowSnapshot fromJson(std::string_view json);

  friend bool operator==(const WeChatAXWindowSnapshot&, const WeChatAXWindowSnapshot&) = default;
};

struct WeChatAXRunningApplicationSnapshot {
  std::int32_t processIdentifier = 0;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> localizedName;
  std::optional<std::string> executableName;

  // Executable name, localised name, bundle identifier: the first present and not empty;
  // "WeChat" otherwise.
  std::string processLabel() const;

  friend bool operator==(const WeChatAXRunningApplicationSnapshot&, const WeChatAXRunningApplicationSnapshot&) =
      default;
};

class WeChatAXWindowEnumerationError : public std::exception {
 public:
  enum class Kind { permissionRequired, unavailable };

  static WeChatAXWindowEnumerationError permissionRequired(std::string text) {
    return {Kind::permissionRequired, std::move(text)};
  }
  // No accessibility tree of other applications on this system.
  static WeChatAXWindowEnumerationError unavailable(std::string text) { return {Kind::unavailable, std::move(text)}; }

  // "permission_required: …": how to let this app read other applications' windows.
  static const std::string& accessibilityPermissionMessage();
  static const std::string& unavailableMessage();

  Kind kind() const noexcept { return kind_; }
  const std::string& text() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  friend bool operator==(const WeChatAXWindowEnumerationError& a, const WeChatAXWindowEnumerationError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  WeChatAXWindowEnumerationError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

// An attribute value: a text, a URL object, or anything else (a number, a flag).
struct WeChatAXOtherValue {};
using WeChatAXValue = std::variant<std::string, Url, WeChatAXOtherValue>;

class WeChatAXElement {
 public:
  virtual ~WeChatAXElement() = default;
  // Nothing when the read fails or gives no value.
  virtual std::optional<WeChatAXValue> copyAttribute(std::string_view name) const = 0;
  // The elements of a list attribute; empty when it is absent, unreadable or not a list.
  virtual std::vector<std::shared_ptr<const WeChatAXElement>> copyElementArrayAttribute(std::string_view name) const = 0;
};

class WeChatAXSystem {
 public:
  virtual ~WeChatAXSystem() = default;
  virtual bool isProcessTrusted() const = 0;
  virtual std::vector<WeChatAXRunningApplicationSnapshot> runningApplications() const = 0;
  virtual std::shared_ptr<const WeChatAXElement> applicationElement(std::int32_t processIdentifier) const = 0;
};

class WeChatAXWindowEnumerating {
 public:
  virtual ~WeChatAXWindowEnumerating() = default;
  // Throws WeChatAXWindowEnumerationError. Blocking inter-process reads: not for the interface
  // thread.
  virtual std::vector<WeChatAXWindowSnapshot> enumerateOpenWindows() const = 0;
  // False where this system offers no way to read the client's windows at all: the source is then
  // not tried, rather than failing on every import.
  virtual bool isAvailableOnThisSystem() const { return true; }
};

class WeChatAXWindowEnumerator final : public WeChatAXWindowEnumerating {
 public:
  static const std::set<std::string, std::less<>>& defaultBundleIdPrefixes();

  WeChatAXWindowEnumerator(std::set<std::string, std::less<>> bundleIdPrefixes,
                           std::shared_ptr<const WeChatAXSystem> workspace, int maxDepth, int maxVisitedElements);

  std::vector<WeChatAXWindowSnapshot> enumerateOpenWindows() const override;

  // Bundle identifier present, not empty and starting with a prefix; sorted by label, then
  // process identifier.
  static std::vector<WeChatAXRunningApplicationSnapshot> matchingWeChatApplications(
      const std::vector<WeChatAXRunningApplicationSnapshot>& applications,
      const std::set<std::string, std::less<>>& bundleIdPrefixes);
  static std::optional<std::string> stringValue(const WeChatAXValue& value);
  static std::optional<std::string> normalizedURLString(const WeChatAXValue& value);

 private:
  struct Probe {
    std::string url;
    std::string axPath;
  };
  std::optional<Probe> findURLProbe(const WeChatAXElement& element, const std::string& path, int depth,
                                    int& visited) const;

  std::set<std::string, std::less<>> bundleIdPrefixes_;
  std::shared_ptr<const WeChatAXSystem> workspace_;
  int maxDepth_;
  int maxVisitedElements_;
};

// The enumerator of this platform: always throws WeChatAXWindowEnumerationError::unavailable.
std::shared_ptr<const WeChatAXWindowEnumerating> unavailableWeChatAXWindowEnumerator();

class WeChatWindowImportSource {
 public:
  virtual ~WeChatWindowImportSource() = default;
  virtual std::vector<WeChatArticleCandidate> articleCandidates(
      const std::vector<WeChatAXWindowSnapshot>& windows) const = 0;
  // The signed link of each candidate, in order.
  std::vector<Url> articleURLs(const std::vector<WeChatAXWindowSnapshot>& windows) const;
};

// The windows' links through the free-text candidate rule: article links only, duplicates out.
class DefaultWeChatWindowImportSource final : public WeChatWindowImportSource {
 public:
  std::vector<WeChatArticleCandidate> articleCandidates(
      const std::vector<WeChatAXWindowSnapshot>& windows) const override;
};

}  // namespace ls
