#pragma once

// One running app per user and channel: two copies over one library would each run the start-up
// jobs and import loops and rewrite the same state files, the last writer winning. The first start
// holds a lock file and listens on a private socket in the channel's folder; a later start asks it
// to bring its window forward and ends.

#include <chrono>
#include <filesystem>
#include <memory>

#include <QLockFile>
#include <QObject>

class QLocalServer;

namespace ls {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // Takes the app's place in the folder (the lock "app-instance.lock" and the socket
  // "app-instance.sock"). Null when another start holds it; that one has then been asked to come
  // forward (waiting at most `patience` for it to listen, as it may still be starting). Without a
  // folder, or one where no lock can be made, this start runs alone rather than not at all.
  static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& folder,
                                               std::chrono::milliseconds patience = std::chrono::seconds(10));
  ~SingleInstance() override;

 signals:
  // A later start asked for the window.
  void activationRequested();

 private:
  SingleInstance(std::unique_ptr<QLockFile> lock, QLocalServer* server);
  void answer();

  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_;
};

}  // namespace ls
