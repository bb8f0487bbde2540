// Who may run over a folder: a lock held by a running start sends a later one away; a lock left
// by a start that ended, which the disk keeps from being taken over, does not keep the app from
// starting.
#include <gtest/gtest.h>

#include <QLockFile>
#include <QSysInfo>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/shell/single_instance.h"
#include "core/fs/files.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstance, ALockOfARunningStartSendsALaterOneAway) {
  test::TempDir folder;
  QLockFile held(QString::fromStdString((folder / "app-instance.lock").string()));
  ASSERT_TRUE(held.tryLock(0));
  EXPECT_EQ(SingleInstance::claim(folder.path(), 200ms), nullptr);
}

TEST(SingleInstance, ALockLeftByAnEndedStartThatCannotBeTakenOverStillLetsTheAppRun) {
  test::TempDir folder;
  // Qt's own lock format (pid, app, host); no process has the largest pid.
  fs::writeFileAtomically(folder / "app-instance.lock",
                          "4194304\nLarkspan\n" + QSysInfo::machineHostName().toStdString() + "\n");
  // What a full disk does to Qt's take-over: the marker it writes beside the lock cannot be made.
  std::filesystem::create_directories(folder / "app-instance.lock.rmlock" / "in the way");
  EXPECT_NE(SingleInstance::claim(folder.path(), 200ms), nullptr);
}

}  // namespace
}  // namespace ls
