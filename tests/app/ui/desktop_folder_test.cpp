// Opening a folder on the desktop tells whether the desktop could: xdg-open that finds no way
// to open it (exit 3, "no method available"), one that succeeds, and none installed at all.
#include "app/ui/desktop_folder.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <fstream>
#include <optional>
#include <string>

#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// PATH holds only `bin` while it lives.
class OnlyOnPath {
 public:
  explicit OnlyOnPath(const std::filesystem::path& bin) : saved_(qgetenv("PATH")) {
    qputenv("PATH", QByteArray::fromStdString(bin.string()));
  }
  ~OnlyOnPath() { qputenv("PATH", saved_); }

 private:
  QByteArray saved_;
};

void writeXdgOpen(const std::filesystem::path& bin, const std::string& body) {
  std::filesystem::create_directories(bin);
  const auto script = bin / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

TEST(DesktopFolder, TheOpenSaysWhetherTheDesktopTookTheFolder) {
  test::TempDir dir;
  const auto seen = dir / "seen";
  struct Case {
    const char* name;
    std::optional<std::string> script;  // none: no xdg-open at all
    bool opened;
  };
  for (const Case& row : {Case{"no handler", "echo 'xdg-open: no method available for opening' >&2; exit 3", false},
                          Case{"opened", "printf '%s' \"$1\" > '" + seen.string() + "'", true},
                          Case{"not installed", std::nullopt, false}}) {
    SCOPED_TRACE(row.name);
    const auto bin = dir / row.name;
    std::filesystem::create_directories(bin);
    if (row.script) writeXdgOpen(bin, *row.script);
    OnlyOnPath path(bin);
    QObject context;
    std::optional<bool> answer;
    openFolderOnDesktop(QString::fromStdString((dir / "我的 库").string()), &context, [&](bool opened) { answer = opened; });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, row.opened);
  }
  QFile handed(QString::fromStdString(seen.string()));
  ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
  EXPECT_EQ(QUrl(QString::fromUtf8(handed.readAll())).toLocalFile().toStdString(), (dir / "我的 库").string());
}

}  // namespace
}  // namespace ls
