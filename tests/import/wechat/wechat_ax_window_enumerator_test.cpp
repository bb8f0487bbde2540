/*
 * Runs the window enumerator against an in-memory accessibility tree, so no real client or system
 * permission is needed. The fake system hands out running applications and one root element per
 * process; the enumerator walks from each root through its windows and children, looking for a
 * link, and returns one snapshot per window. Further tests cover the refusal when the process is
 * not trusted, the clean-up of link values, and the step from snapshots to article candidates and
 * JSON.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "import/wechat/wechat_ax_window_enumerator.h"

namespace ls {
namespace {

const std::string kArticle = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa";

// Stands in for one accessibility node. A name that was not set reads as nullopt, and only
// AXChildren and AXWindows return elements, so a test must put windows in the windows field for
// them to be listed.
class FakeElement final : public WeChatAXElement {
 public:
  // The transparent comparator std::less<> lets find take the string_view directly, without
  // building a std::string for each lookup.
  std::map<std::string, WeChatAXValue, std::less<>> attributes;
  std::vector<std::shared_ptr<const WeChatAXElement>> children;
  std::vector<std::shared_ptr<const WeChatAXElement>> windows;
  mutable int reads = 0;

  std::optional<WeChatAXValue> copyAttribute(std::string_view name) const override {
    ++reads;
    const auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::shared_ptr<const WeChatAXElement>> copyElementArrayAttribute(std::string_view name) const override {
    if (name == "AXChildren") return children;
    if (name == "AXWindows") return windows;
    return {};
  }
};

std::shared_ptr<FakeElement> element(std::map<std::string, WeChatAXValue, std::less<>> attributes = {},
                                     std::vector<std::shared_ptr<const WeChatAXElement>> children = {}) {
  auto made = std::make_shared<FakeElement>();
  made->attributes = std::move(attributes);
  made->children = std::move(children);
  return made;
}

// A chain of `levels` elements below the window; the last one carries the link.
std::shared_ptr<FakeElement> chainWithLinkAt(int levels) {
  auto node = element({{"AXRole", std::string("AXWebArea")}, {"AXURL", kArticle}});
  // Builds from the bottom up: the link node is level `levels`, and the loop wraps it in levels -
  // 1 groups. For 13 that is 12 groups under the titled window; for 1 the loop does not run.
  for (int level = levels - 1; level > 0; --level) node = element({{"AXRole", std::string("AXGroup")}}, {node});
  return element({{"AXTitle", std::string("deep")}}, {node});
}

class FakeSystem final : public WeChatAXSystem {
 public:
  bool trusted = true;
  // Set as soon as the application list is requested, which lets the trust test prove that the
  // check comes before any reading. It is mutable because the interface method is const.
  mutable bool applicationsRead = false;
  std::vector<WeChatAXRunningApplicationSnapshot> applications;
  std::map<std::int32_t, std::shared_ptr<FakeElement>> elements;

  bool isProcessTrusted() const override { return trusted; }
  std::vector<WeChatAXRunningApplicationSnapshot> runningApplications() const override {
    applicationsRead = true;
    return applications;
  }
  std::shared_ptr<const WeChatAXElement> applicationElement(std::int32_t pid) const override {
    const auto found = elements.find(pid);
    return found == elements.end() ? nullptr : found->second;
  }
};

TEST(WeChatAXWindows, WalksTheTreeInOrderWithinItsLimits) {
  auto system = std::make_shared<FakeSystem>();
  // The helper is listed first but is expected last, so the result order cannot come from this
  // list. The path label of process 812 is its last field, WeChat, not 微信.
  system->applications = {
      {900, std::string("com.tencent.xinWeChat.Helper"), std::nullopt, std::nullopt},
      {812, std::string("com.tencent.xinWeChat"), std::string("微信"), std::string("WeChat")},
      {7, std::nullopt, std::string("WeChat"), std::string("WeChat")},
      {8, std::string(""), std::string("WeChat"), std::string("WeChat")},
  };
  auto app = element();
  // Window 0: no title; the link on a child wins over a deeper one; AXURL wins over AXDocument.
  auto first = element({{"AXRole", std::string("AXGroup")}, {"AXURL", std::string("见 " + kArticle + ").")},
                        {"AXDocument", std::string("https://example.org/doc")}},
                       {element({{"AXURL", std::string("https://example.org/deeper")}})});
  // The first child has no link, so the walk goes on to its sibling, which gives the step
  // AXGroup[1] in the path. The text around the address, 见 in front and ). behind, must be gone
  // from the result.
  app->windows.push_back(element({}, {element({{"AXRole", std::string("AXSplitGroup")}}), first}));
  // Window 1: link at level 13 is beyond the depth limit.
  app->windows.push_back(chainWithLinkAt(13));
  // Window 2: link at level 12 is found; a child without a role is an AXElement step.
  auto window2 = element({{"AXTitle", std::string("文章")}},
                         {element({}, {element({{"AXDocument", *Url::parse("https://example.org/x")}})})});
  // Here AXDocument holds a Url value, not a string, and the link sits two steps below the window,
  // which gives two AXElement[0] steps in the path.
  app->windows.push_back(window2);
  system->elements[812] = app;
  auto helper = element();
  helper->windows.push_back(element({{"AXTitle", std::string("helper")}}));
  system->elements[900] = helper;

  // The last two arguments are the depth limit and the number of elements that may be visited in
  // one window.
  WeChatAXWindowEnumerator enumerator(WeChatAXWindowEnumerator::defaultBundleIdPrefixes(), system, 12, 1200);
  const auto windows = enumerator.enumerateOpenWindows();
  ASSERT_EQ(windows.size(), 4u);
  EXPECT_EQ(windows[0], (WeChatAXWindowSnapshot{"", kArticle, "WeChat[812]/AXWindow[0]/AXGroup[1]",
                                                std::string("com.tencent.xinWeChat")}));
  EXPECT_EQ(windows[1].title, "deep");
  EXPECT_FALSE(windows[1].url.has_value());
  // Without a link the path stays at the window itself, and the window is still reported.
  EXPECT_EQ(windows[1].axPath, "WeChat[812]/AXWindow[1]");
  EXPECT_EQ(windows[2].url, "https://example.org/x");
  EXPECT_EQ(windows[2].axPath, "WeChat[812]/AXWindow[2]/AXElement[0]/AXElement[0]");
  // The helper process is labelled by its bundle identifier, which sorts after "WeChat".
  EXPECT_EQ(windows[3].axPath, "com.tencent.xinWeChat.Helper[900]/AXWindow[0]");

  // One more level of depth is enough to reach the link at level 13 that the limit of 12 missed.
  WeChatAXWindowEnumerator shallow(WeChatAXWindowEnumerator::defaultBundleIdPrefixes(), system, 13, 1200);
  EXPECT_EQ(shallow.enumerateOpenWindows()[1].url, kArticle);
  // The visited count is per window: three elements are enough for window 0 but not for window 2.
  WeChatAXWindowEnumerator few(WeChatAXWindowEnumerator::defaultBundleIdPrefixes(), system, 12, 3);
  // The window itself counts as a visit. Window 2 needs three: the window, its child and the
  // grandchild with the link. A limit of 3 therefore finds it and a limit of 2 does not. A count
  // carried over from window 0 would already be used up here.
  const auto limited = few.enumerateOpenWindows();
  EXPECT_EQ(limited[0].url, kArticle);
  EXPECT_EQ(limited[2].url, "https://example.org/x");
  WeChatAXWindowEnumerator two(WeChatAXWindowEnumerator::defaultBundleIdPrefixes(), system, 12, 2);
  EXPECT_FALSE(two.enumerateOpenWindows()[2].url.has_value());
}

TEST(WeChatAXWindows, WithoutTrustNothingIsRead) {
  auto system = std::make_shared<FakeSystem>();
  system->trusted = false;
  WeChatAXWindowEnumerator enumerator(WeChatAXWindowEnumerator::defaultBundleIdPrefixes(), system, 12, 1200);
  // Written as try and catch because the kind and text of the error are checked, not just its
  // type. FAIL covers the case where the call returns normally.
  try {
    enumerator.enumerateOpenWindows();
    FAIL();
  } catch (const WeChatAXWindowEnumerationError& error) {
    EXPECT_EQ(error.kind(), WeChatAXWindowEnumerationError::Kind::permissionRequired);
    EXPECT_TRUE(error.text().starts_with("permission_required: "));
  }
  EXPECT_FALSE(system->applicationsRead);
  EXPECT_THROW(unavailableWeChatAXWindowEnumerator()->enumerateOpenWindows(), WeChatAXWindowEnumerationError);
}

TEST(WeChatAXWindows, LinkValues) {
  struct Case {
    WeChatAXValue value;
    std::optional<std::string> link;
  };
  // Only http and https links pass, whatever the case of the scheme, and the accepted text keeps
  // its own spelling. Surrounding blanks, brackets and closing punctuation are cut off; a value of
  // another type gives no link.
  const Case cases[] = {
      {std::string("  HTTPS://Example.org/A  "), "HTTPS://Example.org/A"},
      {std::string("ftp://example.org/a"), std::nullopt},
      {std::string("mailto:x@example.org"), std::nullopt},
      {std::string("   "), std::nullopt},
      {WeChatAXOtherValue{}, std::nullopt},
      {std::string("[http://a.example/b]."), "http://a.example/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(WeChatAXWindowEnumerator::normalizedURLString(c.value), c.link);
}

TEST(WeChatAXWindows, CandidatesAndSnapshotJson) {
  // The first two links differ only in the added scene parameter, so they are one article and
  // leave one candidate. A window without a link and one on another host contribute nothing.
  const std::vector<WeChatAXWindowSnapshot> windows = {
      {"a", kArticle, "p", std::nullopt},
      {"b", kArticle + "&scene=1", "p", std::nullopt},
      {"c", std::nullopt, "p", std::nullopt},
      {"d", std::string("https://example.org/"), "p", std::nullopt},
  };
  DefaultWeChatWindowImportSource source;
  const auto candidates = source.articleCandidates(windows);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(source.articleURLs(windows), std::vector<Url>{candidates[0].signedURL});

  const WeChatAXWindowSnapshot snapshot{"标题", std::nullopt, "WeChat[1]/AXWindow[0]", std::string("x")};
  // A missing url is left out of the JSON instead of being written as null, and reading it back
  // must restore the empty optional.
  EXPECT_EQ(snapshot.toJson(), R"({"axPath":"WeChat[1]/AXWindow[0]","bundleId":"x","title":"标题"})");
  EXPECT_EQ(WeChatAXWindowSnapshot::fromJson(snapshot.toJson()), snapshot);
  EXPECT_THROW(WeChatAXWindowSnapshot::fromJson("[]"), std::invalid_argument);
}

}  // namespace
}  // namespace ls
