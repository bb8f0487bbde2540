// The keyring secret store when the keyring itself changes under it: the keyring daemon restarts,
// a desktop whose keyring has no "login" collection, one with no collection that lasts at all.
// Runs only inside its own private keyring session (LS_KEYRING_TEST=changes), whose gnome-keyring
// daemon the tests stop and start again; elsewhere every test skips.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdlib>
#include <string>

#include "app/secrets/qt_keychain_secret_store.h"
#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

const QString kChangesService = QStringLiteral("com.larkspan.tests.keyring.changes");
const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");

bool inChangesSession() {
  const char* value = std::getenv("LS_KEYRING_TEST");
  return value != nullptr && std::string(value) == "changes";
}

QDBusMessage callSecrets(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message);
}

bool secretsOwned() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets).value(); }

// The session's keyring daemon, stopped by its process id and started again, over the session's
// own keyrings (unlocked with the session's password, as tests/support/keyring-session does) or
// over an empty folder of keyrings that has no "login" one.
class KeyringChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inChangesSession()) GTEST_SKIP() << "needs LS_KEYRING_TEST=changes (a private keyring to stop and start)";
    qDBusRegisterMetaType<QMap<QString, QString>>();
  }
  void TearDown() override {
    if (inChangesSession()) restartDaemon({});
  }

  // Starts a daemon over these keyrings (the session's own when none is given), the old one gone.
  void restartDaemon(const QString& keyrings) {
    stopDaemon();
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!keyrings.isEmpty()) environment.insert(QStringLiteral("XDG_DATA_HOME"), keyrings);
    daemon.setProcessEnvironment(environment);
    const QStringList arguments = keyrings.isEmpty()
                                      ? QStringList{QStringLiteral("--unlock"), QStringLiteral("--components=secrets")}
                                      : QStringList{QStringLiteral("--start"), QStringLiteral("--components=secrets")};
    daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (keyrings.isEmpty()) daemon.write("test-password");
    daemon.closeWriteChannel();
    ASSERT_TRUE(daemon.waitForFinished(30000));  // it leaves a daemon of its own behind
    ASSERT_TRUE(test::waitUntil([] { return secretsOwned(); }));
  }

  void stopDaemon() {
    if (!secretsOwned()) return;
    const auto pid = QDBusConnection::sessionBus().interface()->servicePid(kSecrets);
    ASSERT_TRUE(pid.isValid());
    ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
    ASSERT_TRUE(test::waitUntil([] { return !secretsOwned(); }));
  }

  // A collection made without the unlock prompt no test could answer, through GNOME Keyring's
  // own interface for that.
  QString createCollection(const QString& label) {
    const QDBusMessage session = callSecrets(kSecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                             QStringLiteral("OpenSession"),
                                             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    EXPECT_EQ(session.type(), QDBusMessage::ReplyMessage) << session.errorMessage().toStdString();
    QDBusArgument master;
    master.beginStructure();
    master << session.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << QByteArray("master")
           << QStringLiteral("text/plain");
    master.endStructure();
    const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), label}};
    const QDBusMessage created =
        callSecrets(kSecretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                    QStringLiteral("CreateWithMasterPassword"), {properties, QVariant::fromValue(master)});
    EXPECT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
    return created.arguments().value(0).value<QDBusObjectPath>().path();
  }

  // The items holding the key, by their paths.
  QStringList itemsOf(const std::string& key) {
    const QMap<QString, QString> attributes{{QStringLiteral("user"), QString::fromStdString(key)},
                                            {QStringLiteral("server"), kChangesService}};
    const QDBusMessage found = callSecrets(kSecretsPath, QStringLiteral("org.freedesktop.Secret.Service"),
                                           QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    QStringList paths;
    for (const QVariant& list : found.arguments()) {
      for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(list.value<QDBusArgument>())) {
        paths << path.path();
      }
    }
    return paths;
  }

  test::TempDir keyrings;
};

TEST_F(KeyringChanges, AfterTheKeyringRestartsTheSameStoreWorksOn) {
  QtKeychainSecretStore store(kChangesService);
  store.write("claude_api_key", "before");
  restartDaemon({});
  EXPECT_EQ(store.read("claude_api_key"), "before");
  store.write("claude_api_key", "after");
  EXPECT_EQ(store.read("claude_api_key"), "after");
  store.remove("claude_api_key");
}

// No "login" keyring and no default set: the key goes to the keyring there is, whatever its name.
TEST_F(KeyringChanges, WithoutALoginKeyringTheKeyGoesToTheKeyringThereIs) {
  restartDaemon(QString::fromStdString(keyrings.path().string()));
  const QString collection = createCollection(QStringLiteral("私人"));
  ASSERT_FALSE(collection.isEmpty());
  ASSERT_NE(collection, QStringLiteral("/org/freedesktop/secrets/collection/login"));
  QtKeychainSecretStore store(kChangesService);
  store.write("claude_api_key", "sk-的");
  EXPECT_EQ(store.read("claude_api_key"), "sk-的");
  const QStringList items = itemsOf("claude_api_key");
  ASSERT_EQ(items.size(), 1);
  EXPECT_TRUE(items[0].startsWith(collection + QLatin1Char('/'))) << items[0].toStdString();
}

// A keyring that keeps nothing past the session stores nothing, and the message says so in
// Chinese and names the other ways a key is read.
TEST_F(KeyringChanges, WithNoKeyringThatLastsNothingIsStoredAndTheOtherWaysAreNamed) {
  restartDaemon(QString::fromStdString(keyrings.path().string()));
  QtKeychainSecretStore store(kChangesService);
  try {
    store.write("claude_api_key", "k");
    ADD_FAILURE() << "stored in a keyring that does not last";
  } catch (const SecretStoreError& error) {
    EXPECT_EQ(error.kind(), SecretStoreError::Kind::unavailable);
    EXPECT_EQ(std::string(error.what()), keyringWithoutCollectionMessage());
    for (const char* named : {"ANTHROPIC_API_KEY", "ai-credentials.json"}) {
      EXPECT_NE(std::string(error.what()).find(named), std::string::npos) << named;
    }
  }
  EXPECT_TRUE(itemsOf("claude_api_key").isEmpty());
  EXPECT_EQ(store.read("claude_api_key"), std::nullopt);
  EXPECT_NO_THROW(store.remove("claude_api_key"));
}

}  // namespace
}  // namespace ls
