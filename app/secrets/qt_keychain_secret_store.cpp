#include "app/secrets/qt_keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QThread>

#include <future>

#include "app/secrets/secret_service_client.h"
#include "core/log/log.h"

namespace ls {
namespace {

enum class JobKind { read, write, remove };

using Outcome = secret_service::Outcome;
using Kind = Outcome::Kind;
using Promise = std::shared_ptr<std::promise<Outcome>>;

// A keyring the bus starts on demand is up within a fraction of a second; one that is not by then
// counts as missing, and the caller reads its keys from elsewhere at once.
constexpr std::chrono::milliseconds kServiceStartBudget{800};

Outcome outcomeOf(const QKeychain::Job& job) {
  switch (job.error()) {
    case QKeychain::NoError:
      return {};
    case QKeychain::EntryNotFound:
      return {Kind::notFound, {}, {}};
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NotImplemented:
      return {Kind::unavailable, {}, job.errorString()};
    default:
      break;
  }
  // libsecret reports a missing Secret Service (no session bus, no keyring daemon) as OtherError.
  const QString detail = job.errorString().isEmpty() ? QStringLiteral("unknown error") : job.errorString();
  const bool away = detail.contains(QLatin1String("org.freedesktop.secrets"), Qt::CaseInsensitive) ||
                    detail.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive) ||
                    detail.contains(QLatin1String("DBus"), Qt::CaseInsensitive) ||
                    detail.contains(QLatin1String("not provided by any .service"), Qt::CaseInsensitive) ||
                    detail.startsWith(QLatin1String("Could not connect"), Qt::CaseInsensitive);
  return {away ? Kind::unavailable : Kind::failed, {}, detail};
}

// What the user reads when the keyring kept nothing; the service's own (English) words go to the
// log.
SecretStoreError errorFor(const Outcome& outcome, const char* action) {
  if (!outcome.detail.isEmpty()) {
    logger("keyring").error(std::string("keyring ") + action + " failed: " + outcome.detail.toStdString());
  }
  switch (outcome.kind) {
    case Kind::noCollection:
      return SecretStoreError(SecretStoreError::Kind::unavailable, keyringWithoutCollectionMessage());
    case Kind::failed:
      return SecretStoreError(SecretStoreError::Kind::failed, keyringFailedMessage(action));
    default:
      return SecretStoreError(SecretStoreError::Kind::unavailable, keyringUnavailableMessage());
  }
}

// The one thread of every keyring call in the process: QtKeychain keeps its job queue in an
// object that lives on the thread of the first job, so that thread must outlive every store; the
// Secret Service's replies and prompts come back to it too. It runs until the application object
// goes, which stops and joins it.
QThread* keyringThread = nullptr;

void stopKeyringThread() {
  if (!keyringThread) return;
  keyringThread->quit();
  keyringThread->wait();
}

QObject* keyringContext() {
  static QObject* context = [] {
    keyringThread = new QThread;
    keyringThread->setObjectName(QStringLiteral("keyring"));
    auto* object = new QObject;
    object->moveToThread(keyringThread);
    QObject::connect(keyringThread, &QThread::finished, object, &QObject::deleteLater);
    keyringThread->start();
    qAddPostRoutine(&stopKeyringThread);
    return object;
  }();
  return context;
}

QCoro::Task<void> runOnSecretService(QDBusConnection bus, JobKind kind, QString service, QString key, QByteArray value,
                                     Promise promise) {
  Outcome outcome;
  switch (kind) {
    case JobKind::read:
      outcome = co_await secret_service::read(bus, service, key);
      break;
    case JobKind::write:
      outcome = co_await secret_service::write(bus, service, key, value);
      break;
    case JobKind::remove:
      outcome = co_await secret_service::remove(bus, service, key);
      break;
  }
  promise->set_value(std::move(outcome));
}

void runKeychainJob(JobKind kind, const QString& service, const QString& key, const QByteArray& value,
                    const Promise& promise) {
  QKeychain::Job* job = nullptr;
  if (kind == JobKind::read) {
    job = new QKeychain::ReadPasswordJob(service);
  } else if (kind == JobKind::write) {
    auto* writeJob = new QKeychain::WritePasswordJob(service);
    writeJob->setBinaryData(value);
    job = writeJob;
  } else {
    job = new QKeychain::DeletePasswordJob(service);
  }
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* finished) {
    Outcome outcome = outcomeOf(*finished);
    if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(finished); readJob && outcome.kind == Kind::ok) {
      outcome.data = readJob->binaryData();
    }
    promise->set_value(std::move(outcome));
  });
  job->start();
}

}  // namespace

struct QtKeychainSecretStore::Impl {
  QString service;
  std::chrono::milliseconds answerTimeout;

  Outcome run(JobKind kind, const QString& key, const QByteArray& value) {
    // Shared with the call, which may finish after a caller gave up waiting.
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> future = promise->get_future();
    const QString serviceName = service;
    const bool posted = QMetaObject::invokeMethod(
        keyringContext(),
        [kind, key, value, serviceName, promise] {
          const QDBusConnection bus = QDBusConnection::sessionBus();
          if (secret_service::present(bus)) {
            if (!secret_service::running(bus, kServiceStartBudget)) {
              promise->set_value({Kind::unavailable, {}, QStringLiteral("the Secret Service did not start")});
              return;
            }
            runOnSecretService(bus, kind, serviceName, key, value, promise);
          } else {
            // No Secret Service on the bus: QtKeychain's other back ends (KDE's wallet).
            runKeychainJob(kind, serviceName, key, value, promise);
          }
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
  if (outcome.kind == Kind::notFound) return std::nullopt;
  if (outcome.kind != Kind::ok) throw errorFor(outcome, "读取");
  return outcome.data.toStdString();
}

void QtKeychainSecretStore::write(const std::string& key, const std::string& value) {
  const Outcome outcome =
      impl_->run(JobKind::write, QString::fromStdString(key), QByteArray(value.data(), static_cast<qsizetype>(value.size())));
  if (outcome.kind != Kind::ok) throw errorFor(outcome, "保存");
}

void QtKeychainSecretStore::remove(const std::string& key) {
  const Outcome outcome = impl_->run(JobKind::remove, QString::fromStdString(key), {});
  if (outcome.kind != Kind::ok && outcome.kind != Kind::notFound) throw errorFor(outcome, "删除");
}

}  // namespace ls
