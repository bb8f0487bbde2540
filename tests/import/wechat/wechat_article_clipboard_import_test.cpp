/*
 * Checks how article links are found in copied text, how a request or a hint is made from them,
 * and how the activation probe avoids reading the same clipboard twice. A fake clipboard supplies
 * the text and the change count.
 */
#include <gtest/gtest.h>

#include "import/wechat/wechat_article_clipboard_import.h"

namespace ls {
namespace {

const std::string kLink = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa";

// Text and count are set separately, so a test can change the text without a change being
// announced.
class FakeClipboard final : public WeChatClipboard {
 public:
  std::optional<std::string> text;
  std::int64_t count = 0;
  std::optional<std::string> plainText() const override { return text; }
  std::int64_t changeCount() const override { return count; }
};

TEST(WeChatClipboardImport, FindsLinksInCopiedText) {
  struct Case {
    std::string text;
    std::vector<std::string> links;
  };
  const std::string shortLink = "https://mp.weixin.qq.com/s/AbC-12_x";
  const std::vector<Case> cases = {
      {"看这篇：" + kLink + "。很好", {kLink}},
      {"「" + kLink + "」，还有“" + shortLink + "”", {kLink, shortLink}},
      {"(" + kLink + ")", {kLink}},
      {"（见 " + kLink + "）。", {kLink}},
      {"https://mp.weixin.qq.com/s/a(b)", {"https://mp.weixin.qq.com/s/a(b)"}},
      {kLink + "?!.", {kLink}},
      {"https://mp.weixin.qq.com/s?__biz=MzA5&mid=1\u200B&idx=1\u00AD&sn=aaa\uFEFF", {kLink}},
      {"mp.weixin.qq.com/s/xyz", {"https://mp.weixin.qq.com/s/xyz"}},
      {"HTTPS://MP.WEIXIN.QQ.COM/s/xyz", {"HTTPS://MP.WEIXIN.QQ.COM/s/xyz"}},
      {"amp.weixin.qq.com/s/x 1mp.weixin.qq.com/s/x user@mp.weixin.qq.com/s/x -mp.weixin.qq.com/s/x", {}},
      {"no links here", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WeChatArticleClipboardImport::articleURLs(c.text), c.links) << c.text;
}

TEST(WeChatClipboardImport, RequestsAndGuidance) {
  // The second copy differs only by scene, which does not make it another article, so one
  // candidate remains.
  const auto request = WeChatArticleClipboardImport::makeRequest("两次：" + kLink + " 和 " + kLink + "&scene=1");
  EXPECT_TRUE(request.shouldImport());
  EXPECT_EQ(request.candidates.size(), 1u);
  EXPECT_FALSE(request.guidance.has_value());

  FakeClipboard clipboard;
  const auto empty = WeChatArticleClipboardImport::read(clipboard);
  EXPECT_FALSE(empty.shouldImport());
  EXPECT_EQ(empty.guidance, "在微信文章右上角复制链接后回来");
  clipboard.text = "https://example.org/s/x";
  EXPECT_EQ(WeChatArticleClipboardImport::read(clipboard), empty);
}

TEST(WeChatClipboardImport, ProbeLooksOncePerChange) {
  FakeClipboard clipboard;
  WeChatArticleClipboardActivationProbe probe;
  clipboard.count = 4;
  clipboard.text = "nothing";
  EXPECT_FALSE(probe.checkOnceOnActivation(clipboard).has_value());
  clipboard.text = kLink;
  // The count is still 4, so the new link goes unnoticed.
  EXPECT_FALSE(probe.checkOnceOnActivation(clipboard).has_value());
  clipboard.count = 5;
  const auto request = probe.checkOnceOnActivation(clipboard);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->candidates.size(), 1u);
  EXPECT_FALSE(probe.checkOnceOnActivation(clipboard).has_value());
  clipboard.count = 6;
  // The same text under a new count is reported again: the probe goes by the count, not the link.
  EXPECT_TRUE(probe.checkOnceOnActivation(clipboard).has_value());
  EXPECT_EQ(WeChatArticleClipboardActivationProbe{}, WeChatArticleClipboardActivationProbe{});
  EXPECT_NE(probe, WeChatArticleClipboardActivationProbe{});
}

}  // namespace
}  // namespace ls
