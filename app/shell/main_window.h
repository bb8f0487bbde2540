#pragma once

#include <QMainWindow>

namespace ls {

// The main window; for now it only carries the title and an empty split of the two columns.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(const QString& title, QWidget* parent = nullptr);
};

}  // namespace ls
