/*
 * Builds a titled window whose central splitter holds two fixed labels; Qt's parent links delete
 * them all with the window.
 */
#include "app/shell/main_window.h"

#include <QLabel>
#include <QSplitter>

namespace ls {

MainWindow::MainWindow(const QString& title, QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(title);
  auto* split = new QSplitter(this);
  split->addWidget(new QLabel(QStringLiteral("资料库"), split));
  split->addWidget(new QLabel(QStringLiteral("阅读"), split));
  setCentralWidget(split);
  resize(1100, 720);
}

}  // namespace ls
