#include "app/secrets/qt_keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <future>

namespace ls {
namespace {

enum class JobKind { read, write, remove };

struct Outcome {
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
  QByteArray data;
};

SecretStoreError errorFor(const Outcome& outcome, const char* action) {
  switch (outcome.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NotImplemented:
      return SecretStoreError(SecretStoreError::Kind::unavailable, keyringUnavailableMessage());
    default:
      break;
  }
  // libsecret reports a missing Secret Service (no session bus, no keyring daemon) as OtherError.
  const QString detail = outcome.errorString.isEmpty() ? QStringLiteral("unknown error") : outcome.errorString;
  if (detail.contains(QLatin1String("org.freedesktop.secrets"), Qt::CaseInsensitive) ||
      detail.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive) ||
      detail.contains(QLatin1String("DBus"), Qt::CaseInsensitive) ||
      detail.contains(QLatin1String("not provided by any .service"), Qt::CaseInsensitive) ||
      detail.startsWith(QLatin1String("Could not connect"), Qt::CaseInsensitive)) {
    return SecretStoreError(SecretStoreError::Kind::unavailable, keyringUnavailableMessage());
  }
  return SecretStoreError(SecretStoreError::Kind::failed,
                          std::string("系统密钥环") + action + "失败：" + detail.toStdString());
}

// The one thread of every keyring job in the process: the library keeps its job queue in an
// object that lives on the thread of the first job, so that thread must outlive every store. It
// runs until the process ends.
QObject* keyringContext() {
  static QObject* context = [] {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("keyring"));
    auto* object = new QObject;
    object->moveToThread(thread);
    thread->start();
    return object;
  }();
  return context;
}

}  // namespace

struct QtKeychainSecretStore::Impl {
  QString service;
  std::chrono::milliseconds answerTimeout;

  Outcome run(JobKind kind, const QString& key, const QByteArray& value) {
    // Shared with the job, which may finish after a caller gave up waiting.
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> future = promise->get_future();
    const QString serviceName = service;
    const bool posted = QMetaObject::invokeMethod(
        keyringContext(),
        [kind, key, value, serviceName, promise] {
          QKeychain::Job* job = nullptr;
          if (kind == JobKind::read) {
            job = new QKeychain::ReadPasswordJob(serviceName);
          } else if (kind == JobKind::write) {
            auto* writeJob = new QKeychain::WritePasswordJob(serviceName);
            writeJob->setBinaryData(value);
            job = writeJob;
          } else {
            job = new QKeychain::DeletePasswordJob(serviceName);
          }
          job->setAutoDelete(true);
          job->setInsecureFallback(false);
          job->setKey(key);
          QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* finished) {
            Outcome outcome{finished->error(), finished->errorString(), {}};
            if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(finished); readJob && outcome.error == QKeychain::NoError) {
              outcome.data = readJob->binaryData();
            }
            promise->set_value(std::move(outcome));
          });
          job->start();
        },
        Qt::QueuedConnection);
    if (!posted || future.wait_for(answerTimeout) != std::future_status::ready) {
      throw SecretStoreError(SecretStoreError::Kind::unavailable, keyringUnavailableMessage());
    }
    return future.get();
  }
};

QtKeychainSecretStore::QtKeychainSecretStore(QString service, std::chrono::milliseconds answerTimeout)
    : impl_(std::make_unique<Impl>()) {
  impl_->service = std::move(service);
  impl_->answerTimeout = answerTimeout;
}

QtKeychainSecretStore::~QtKeychainSecretStore() = default;

std::optional<std::string> QtKeychainSecretStore::read(const std::string& key) {
  const Outcome outcome = impl_->run(JobKind::read, QString::fromStdString(key), {});
  if (outcome.error == QKeychain::EntryNotFound) return std::nullopt;
  if (outcome.error != QKeychain::NoError) throw errorFor(outcome, "读取");
  return outcome.data.toStdString();
}

void QtKeychainSecretStore::write(const std::string& key, const std::string& value) {
  const Outcome outcome =
      impl_->run(JobKind::write, QString::fromStdString(key), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
  if (outcome.error != QKeychain::NoError) throw errorFor(outcome, "保存");
}

void QtKeychainSecretStore::remove(const std::string& key) {
  const Outcome outcome = impl_->run(JobKind::remove, QString::fromStdString(key), {});
  if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) throw errorFor(outcome, "删除");
}

}  // namespace ls
