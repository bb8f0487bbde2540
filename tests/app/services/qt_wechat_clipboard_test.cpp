// The clipboard's own change count drives the once-per-change WeChat link probe.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "app/services/qt_wechat_clipboard.h"

namespace ls {
namespace {

TEST(QtWeChatClipboard, EachChangeMovesTheCountAndTheProbeLooksOncePerChange) {
  // The cast gives null both when no application exists and when it is a console one. QClipboard
  // needs a QGuiApplication, so the test is skipped in those cases.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs the GUI application";
  QtWeChatClipboard clipboard;
  const std::int64_t before = clipboard.changeCount();
  QGuiApplication::clipboard()->setText("看这篇 https://mp.weixin.qq.com/s/AbCdEf123 。");
  // Lets pending clipboard notifications be delivered before the count is read.
  QCoreApplication::processEvents();
  EXPECT_GT(clipboard.changeCount(), before);
  EXPECT_EQ(clipboard.plainText(), "看这篇 https://mp.weixin.qq.com/s/AbCdEf123 。");

  // A new probe has not looked yet, so its first call examines the link. The second call finds the
  // same count and returns nothing, and the next setText makes it look again.
  WeChatArticleClipboardActivationProbe probe;
  const auto first = probe.checkOnceOnActivation(clipboard);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->shouldImport());
  EXPECT_FALSE(probe.checkOnceOnActivation(clipboard).has_value());  // nothing changed since

  QGuiApplication::clipboard()->setText("https://mp.weixin.qq.com/s/Other999");
  QCoreApplication::processEvents();
  EXPECT_TRUE(probe.checkOnceOnActivation(clipboard).has_value());
}

}  // namespace
}  // namespace ls
