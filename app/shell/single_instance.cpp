#include "app/shell/single_instance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>

#include <cerrno>

#include <signal.h>

#include "core/log/log.h"

namespace ls {
namespace {

constexpr QByteArrayView kActivate = "activate\n";
constexpr QByteArrayView kDone = "ok\n";

const Logger& log() {
  static const Logger instance = logger("single-instance");
  return instance;
}

// Asks the running app to come forward; false when it could not be reached in time.
bool askToComeForward(const QString& socketPath, std::chrono::milliseconds patience) {
  QDeadlineTimer deadline(patience);
  while (!deadline.hasExpired()) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      socket.write(kActivate.data(), kActivate.size());
      if (socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime()))) &&
          socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
        return socket.readLine() == kDone.toByteArray();
      }
      return false;
    }
    // Not listening yet: the other start is still getting there.
    QThread::msleep(50);
  }
  return false;
}

// Whether the lock was left by a start that has ended. Qt takes such a lock over by itself unless
// it cannot write its own marker beside it (a full disk): then no app runs to answer either.
bool heldByAnEndedProcess(const QLockFile& lock) {
  qint64 pid = 0;
  QString host, app;
  if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0) return false;
  if (host != QSysInfo::machineHostName()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& folder,
                                                      std::chrono::milliseconds patience) {
  if (folder.empty()) return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr, nullptr));
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const QString socketPath = QString::fromStdString((folder / "app-instance.sock").string());
  auto lock = std::make_unique<QLockFile>(QString::fromStdString((folder / "app-instance.lock").string()));
  // Held for as long as the app runs: only a lock whose process has ended is stale.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (lock->error() != QLockFile::LockFailedError || heldByAnEndedProcess(*lock)) {
      log().error("the instance lock cannot be taken in " + folder.string());
      return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr, nullptr));
    }
    if (askToComeForward(socketPath, patience)) {
      log().notice("the app already runs; its window was brought forward");
    } else {
      log().notice("the app already runs but did not answer");
    }
    return nullptr;
  }
  auto* server = new QLocalServer;
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // What a copy that ended without cleaning up left behind; the lock says none runs now.
  QLocalServer::removeServer(socketPath);
  if (!server->listen(socketPath)) log().error("cannot listen for later starts: " + server->errorString().toStdString());
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), server));
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock, QLocalServer* server)
    : lock_(std::move(lock)), server_(server) {
  if (!server_) return;
  server_->setParent(this);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

void SingleInstance::answer() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > 64) socket->abort();
        return;
      }
      if (socket->readLine(64) == kActivate.toByteArray()) {
        log().notice("a later start asked for the window");
        emit activationRequested();
        socket->write(kDone.data(), kDone.size());
      }
      socket->disconnectFromServer();
    });
  }
}

}  // namespace ls
