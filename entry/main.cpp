// Program entry of the app.
#include <QApplication>

#include "app/shell/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ls::MainWindow window(QStringLiteral("栖铃"));
  window.show();
  return app.exec();
}
