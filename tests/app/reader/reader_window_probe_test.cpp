// The reader's window probe over real Qt windows: no window before it is placed, the window and
// its number once it is, the new window after a move, and a queued report that finds the probe
// gone does nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

#include "app/reader/reader_window_identity_reader.h"

namespace ls {
namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(ReaderWindowProbeTest, ReportsTheWindowItIsIn) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQuickWindow first;
  QQuickWindow second;
  ReaderWindowIdentityReader probe;
  QSignalSpy reports(&probe, &ReaderWindowIdentityReader::reported);

  probe.report();
  settle();
  EXPECT_EQ(reports.count(), 1);
  EXPECT_FALSE(probe.windowNumber().isValid());
  EXPECT_EQ(probe.hostWindow(), nullptr);

  probe.setParentItem(first.contentItem());
  settle();
  EXPECT_EQ(probe.hostWindow(), &first);
  const QVariant firstNumber = probe.windowNumber();
  ASSERT_TRUE(firstNumber.isValid());
  EXPECT_EQ(firstNumber.toLongLong(), ReaderWindowIdentityReader::numberOf(&first));

  probe.setParentItem(second.contentItem());
  settle();
  EXPECT_EQ(probe.hostWindow(), &second);
  EXPECT_NE(probe.windowNumber(), firstNumber);

  // A window keeps its number.
  probe.setParentItem(first.contentItem());
  settle();
  EXPECT_EQ(probe.windowNumber(), firstNumber);

  probe.setParentItem(nullptr);
  settle();
  EXPECT_FALSE(probe.windowNumber().isValid());
  EXPECT_EQ(probe.hostWindow(), nullptr);
}

TEST(ReaderWindowProbeTest, AReportQueuedForAProbeThatWentDoesNothing) {
  QQuickWindow window;
  auto probe = std::make_unique<ReaderWindowIdentityReader>();
  probe->setParentItem(window.contentItem());
  int reports = 0;
  QObject::connect(probe.get(), &ReaderWindowIdentityReader::reported, [&] { ++reports; });
  probe->report();
  probe.reset();
  settle();
  EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace ls
