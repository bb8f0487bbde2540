// Program entry of the app.
#include <QApplication>
#include <QString>

#include "app/shell/main_window.h"
#include "channel/distribution_channel.h"
#include "core/log/log.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto channel = ls::DistributionChannel::current();
  ls::setDefaultLogSubsystem(std::string(channel.bundleIdentifier()));
  const auto title = channel.displayName();
  ls::MainWindow window(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  window.show();
  return app.exec();
}
