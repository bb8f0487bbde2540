/*
 * Reads, writes and removes keys in the Secret Service through asynchronous D-Bus calls written as
 * coroutines. Each operation finds its items or collection, unlocks them with the service's prompt
 * if needed, and reports an Outcome rather than throwing. Reading and writing also open a session
 * of their own, through which the secret travels, and close it once the secret has passed. Helpers
 * that can fail return an empty optional and fill the caller's `failure`. `present` and `running`
 * are the blocking checks to make before the first operation, in that order.
 */
#include "app/secrets/secret_service_client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMap>
#include <QObject>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

#include <mutex>
#include <optional>

#include "app/secrets/secret_service_transfer.h"

namespace ls {

// A secret as the Secret Service carries it: (oayays).
struct SecretServiceSecret {
  // The session whose transfer sealed the value; only that session's transfer can open it.
  QDBusObjectPath session;
  // What the transfer needs beside the value to open it, carried unchanged from and to
  // `Sealed::parameters`.
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};

// The order of the fields is the wire format: object path, two byte arrays, string. It has to stay
// the same as in the reading operator below.
QDBusArgument& operator<<(QDBusArgument& argument, const SecretServiceSecret& secret) {
  argument.beginStructure();
  argument << secret.session << secret.parameters << secret.value << secret.contentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretServiceSecret& secret) {
  argument.beginStructure();
  argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
  argument.endStructure();
  return argument;
}

// Receives a prompt's end on the keyring thread, where the waiting call runs.
class SecretServicePromptWatch : public QObject {
  Q_OBJECT
 signals:
  // Carries the plain value, so the coroutine that awaits it has no D-Bus wrapper to undo.
  void completed(bool dismissed, QVariant result);
 public slots:
  // The parameter types must match the SLOT text in `prompted`, which is looked up by name at run
  // time; a mismatch compiles and then never connects.
  void finish(bool dismissed, const QDBusVariant& result) { emit completed(dismissed, result.variant()); }
};

}  // namespace ls

// The macro has to stand outside any namespace, which is why `ls` is closed above and opened again
// below.
Q_DECLARE_METATYPE(ls::SecretServiceSecret)

namespace ls::secret_service {
namespace {

using Paths = QList<QDBusObjectPath>;
using StringMap = QMap<QString, QString>;
using Secrets = QMap<QDBusObjectPath, SecretServiceSecret>;

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// GNOME Keyring's collection that lives in memory only: a key stored there is gone at logout.
const QString kMemoryCollection = QStringLiteral("/org/freedesktop/secrets/collection/session");
// D-Bus has no null object path, so the service answers "/" where there is no object: no prompt is
// needed, or no default collection is set.
const QString kNoObject = QStringLiteral("/");
// The limit for one call. An operation makes several in a row, so it can take longer than this in
// all.
constexpr int kCallTimeoutMs = 15000;
// The user answers an unlock prompt; the store's caller stops waiting long before.
constexpr std::chrono::minutes kPromptTimeout{5};

// QtDBus can only marshal these types once they are registered, so every public operation calls
// this before it sends anything. The flag makes repeated calls cheap.
void registerTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qDBusRegisterMetaType<SecretServiceSecret>();
    qDBusRegisterMetaType<Secrets>();
    qDBusRegisterMetaType<StringMap>();
    qDBusRegisterMetaType<Paths>();
  });
}

// Sorts a failed reply by its error name. Names that mean nobody is there or nobody answered
// become `unavailable`; any other becomes `failed`. NoReply, for example, gives `unavailable`,
// while AccessDenied gives `failed`. The detail keeps both name and message for the log.
Outcome outcomeOf(const QDBusMessage& error) {
  const QString name = error.errorName();
  static const QStringList away = {
      QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
      QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
      QStringLiteral("org.freedesktop.DBus.Error.Timeout"), QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
      QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")};
  const QString detail = name + QStringLiteral(": ") + error.errorMessage();
  return {away.contains(name) ? Outcome::Kind::unavailable : Outcome::Kind::failed, {}, detail};
}

// Tests for a proper reply rather than for an error, so an invalid message counts as failed too.
bool failedReply(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

// Sent here, awaited by the caller in a statement of its own (GCC 12 miscompiles braced lists
// inside a co_await).
QDBusPendingCall send(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(arguments);
  // When the time runs out QtDBus hands the waiting code an error message, so a silent service
  // ends in `failedReply` and not in an endless wait.
  return bus.asyncCall(message, kCallTimeoutMs);
}

QDBusPendingCall getProperty(const QDBusConnection& bus, const QString& path, const QString& interface,
                             const QString& name) {
  // The reply's one argument is a variant around the property; callers take the value out with
  // `cast`.
  return send(bus, path, kPropertiesInterface, QStringLiteral("Get"), {interface, name});
}

// The value inside a property reply or a variant argument.
QVariant unwrapped(const QVariant& value) {
  return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// Structures, arrays and maps can arrive still marshalled as a QDBusArgument and are decoded here;
// simple values are taken as they are. A missing argument, passed as an invalid QVariant, yields a
// default value: false for a bool, an empty list for paths.
template <typename T>
T cast(const QVariant& value) {
  const QVariant inner = unwrapped(value);
  return inner.canConvert<QDBusArgument>() ? qdbus_cast<T>(inner.value<QDBusArgument>()) : inner.value<T>();
}

// Shows the service's prompt and waits for the user: dismissed, or its result.
QCoro::Task<std::optional<QVariant>> prompted(const QDBusConnection& bus, const QDBusObjectPath& prompt) {
  // No prompt is needed. The result is an optional that holds an invalid QVariant, which callers
  // must tell apart from the empty optional of a dismissed prompt.
  if (prompt.path() == kNoObject || prompt.path().isEmpty()) co_return QVariant();
  SecretServicePromptWatch watch;
  QDBusConnection connection = bus;
  // Connected before the prompt is shown, so that a quick answer cannot be missed.
  connection.connect(kService, prompt.path(), kPromptInterface, QStringLiteral("Completed"), &watch,
                     SLOT(finish(bool, QDBusVariant)));
  QDBusMessage show = QDBusMessage::createMethodCall(kService, prompt.path(), kPromptInterface, QStringLiteral("Prompt"));
  show.setArguments({QString()});
  // The reply to this call is not awaited, since it says only that the prompt was started. The
  // user's answer comes with the Completed signal.
  connection.asyncCall(show, kCallTimeoutMs);
  // Only this coroutine is suspended; the thread's event loop goes on and delivers the signal.
  // After five minutes without an answer the optional is empty.
  const auto completed = co_await qCoro(&watch, &SecretServicePromptWatch::completed, kPromptTimeout);
  connection.disconnect(kService, prompt.path(), kPromptInterface, QStringLiteral("Completed"), &watch,
                        SLOT(finish(bool, QDBusVariant)));
  // A prompt that timed out is treated like a dismissed one.
  if (!completed || std::get<0>(*completed)) co_return std::nullopt;
  co_return std::get<1>(*completed);
}

// The two belong together: the path names the session in later calls, and the transfer seals and
// opens what is sent under it.
struct Session {
  QDBusObjectPath path;
  SecretServiceTransfer transfer;
};

// A session for this call only; nothing (and the failure) when the service gives none.
QCoro::Task<std::optional<Session>> openSession(const QDBusConnection& bus, Outcome& failure) {
  // Empty when no agreement can be prepared on this side; the plain session below is then asked
  // for directly.
  std::optional<SecretServiceTransfer> transfer = SecretServiceTransfer::agreement();
  if (transfer) {
    const QDBusPendingCall offered =
        send(bus, kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
             {QString::fromLatin1(transfer->algorithm()), QVariant::fromValue(QDBusVariant(transfer->publicKey()))});
    const QDBusMessage reply = co_await offered;
    // The first output is the service's public key and the second the session's path. The session
    // counts only after the transfer has taken the key.
    if (!failedReply(reply) && reply.arguments().size() == 2 && transfer->agree(cast<QByteArray>(reply.arguments()[0]))) {
      co_return Session{reply.arguments()[1].value<QDBusObjectPath>(), std::move(*transfer)};
    }
    // Among error replies only NotSupported leads on to a plain session. Any other, such as a
    // service that is gone, is reported at once instead of being asked a second time.
    if (failedReply(reply) && reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.NotSupported")) {
      failure = outcomeOf(reply);
      co_return std::nullopt;
    }
  }
  // A service that offers no agreement: the secret travels as it is, on the user's own bus.
  const QDBusPendingCall sent = send(bus, kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                                     {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
  const QDBusMessage reply = co_await sent;
  if (failedReply(reply) || reply.arguments().size() != 2) {
    // A reply of the wrong shape has no error name to sort by, so it becomes `failed` with the
    // method's name as its detail.
    failure = failedReply(reply) ? outcomeOf(reply) : Outcome{Outcome::Kind::failed, {}, QStringLiteral("OpenSession")};
    co_return std::nullopt;
  }
  co_return Session{reply.arguments()[1].value<QDBusObjectPath>(), SecretServiceTransfer::plain()};
}

// The reply is awaited but not looked at: by now the operation's outcome is settled, and a failed
// close does not change it.
QCoro::Task<void> closeSession(const QDBusConnection& bus, const Session& session) {
  const QDBusPendingCall sent = send(bus, session.path.path(), kSessionInterface, QStringLiteral("Close"));
  co_await sent;
}

// Unlocks the objects through the service's prompt where it asks for one; the ones unlocked.
QCoro::Task<std::optional<Paths>> unlocked(const QDBusConnection& bus, const Paths& objects, Outcome& failure) {
  const QDBusPendingCall sent =
      send(bus, kServicePath, kServiceInterface, QStringLiteral("Unlock"), {QVariant::fromValue(objects)});
  const QDBusMessage reply = co_await sent;
  if (failedReply(reply) || reply.arguments().size() != 2) {
    failure = failedReply(reply) ? outcomeOf(reply) : Outcome{Outcome::Kind::failed, {}, QStringLiteral("Unlock")};
    co_return std::nullopt;
  }
  // The service returns the objects it could unlock at once and a prompt for the rest. If A opens
  // directly and B needs the prompt, the result is A followed by B.
  Paths opened = cast<Paths>(reply.arguments()[0]);
  const auto answer = co_await prompted(bus, reply.arguments()[1].value<QDBusObjectPath>());
  if (!answer) {
    failure = {Outcome::Kind::refused, {}, QStringLiteral("the unlock prompt was dismissed")};
    co_return std::nullopt;
  }
  // The prompt's result lists the objects it unlocked; it is invalid when no prompt was needed,
  // and then there is nothing to add.
  if (answer->isValid()) opened += cast<Paths>(*answer);
  co_return opened;
}

// Asks for the Locked property only to see whether the object answers; its value is not used, so a
// locked collection exists as well.
QCoro::Task<bool> exists(const QDBusConnection& bus, const QString& collection) {
  const QDBusPendingCall sent = getProperty(bus, collection, kCollectionInterface, QStringLiteral("Locked"));
  const QDBusMessage reply = co_await sent;
  co_return !failedReply(reply);
}

// The collection a new key goes to: the default one whatever its name, else the first that lasts.
QCoro::Task<std::optional<QString>> storeCollection(const QDBusConnection& bus, Outcome& failure) {
  const QDBusPendingCall asked =
      send(bus, kServicePath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
  const QDBusMessage alias = co_await asked;
  if (failedReply(alias)) {
    failure = outcomeOf(alias);
    // Only a service that is away ends the search here. After any other error the list of
    // collections is still tried, and `failure` matters only if that yields nothing.
    if (failure.kind == Outcome::Kind::unavailable) co_return std::nullopt;
  } else if (!alias.arguments().isEmpty()) {
    const QString named = alias.arguments()[0].value<QDBusObjectPath>().path();
    if (!named.isEmpty() && named != kNoObject) {
      // The alias may name a collection that no longer answers, so it is checked before use.
      const bool found = co_await exists(bus, named);
      if (found) co_return named;
    }
  }
  const QDBusPendingCall sent = getProperty(bus, kServicePath, kServiceInterface, QStringLiteral("Collections"));
  const QDBusMessage listed = co_await sent;
  if (failedReply(listed)) {
    failure = outcomeOf(listed);
    co_return std::nullopt;
  }
  const Paths collections = cast<Paths>(listed.arguments().value(0));
  for (const QDBusObjectPath& collection : collections) {
    // A key written here would be lost at logout although the write had succeeded.
    if (collection.path() == kMemoryCollection) continue;
    const bool found = co_await exists(bus, collection.path());
    if (found) co_return collection.path();
  }
  failure = {Outcome::Kind::noCollection, {}, QStringLiteral("no default collection and none that lasts")};
  co_return std::nullopt;
}

// The attributes an item is found by, used for both searching and writing. Changing either name
// would leave the keys already stored out of reach.
StringMap attributesFor(const QString& service, const QString& key) {
  return {{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
}

// Every item of the key, unlocked ones first.
QCoro::Task<std::optional<std::pair<Paths, Paths>>> search(const QDBusConnection& bus, const QString& service,
                                                           const QString& key, Outcome& failure) {
  const QDBusPendingCall sent = send(bus, kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                                     {QVariant::fromValue(attributesFor(service, key))});
  const QDBusMessage reply = co_await sent;
  if (failedReply(reply) || reply.arguments().size() != 2) {
    failure = failedReply(reply) ? outcomeOf(reply) : Outcome{Outcome::Kind::failed, {}, QStringLiteral("SearchItems")};
    co_return std::nullopt;
  }
  // The service's own order: unlocked items first, locked ones second.
  co_return std::pair{cast<Paths>(reply.arguments()[0]), cast<Paths>(reply.arguments()[1])};
}

QCoro::Task<Outcome> deleteItem(const QDBusConnection& bus, const QDBusObjectPath& item) {
  const QDBusPendingCall sent = send(bus, item.path(), kItemInterface, QStringLiteral("Delete"));
  const QDBusMessage reply = co_await sent;
  if (failedReply(reply)) co_return outcomeOf(reply);
  // The service may want the user's consent to delete. Without an argument in the reply the path
  // is empty, which `prompted` takes as no prompt.
  const auto answer = co_await prompted(bus, reply.arguments().value(0).value<QDBusObjectPath>());
  if (!answer) co_return Outcome{Outcome::Kind::refused, {}, QStringLiteral("the delete prompt was dismissed")};
  co_return Outcome{};
}

}  // namespace

// True when the service runs or the bus could start it; nothing is started here. The answer
// decides whether this client is used at all.
bool present(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
  if (registered.isValid() && registered.value()) return true;
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

// Call only after `present` returned true, since the bus interface is used unchecked. Blocks the
// calling thread for up to about `budget` while the service starts.
bool running(const QDBusConnection& bus, std::chrono::milliseconds budget) {
  const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kService);
  if (registered.isValid() && registered.value()) return true;
  QDBusMessage start = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("StartServiceByName"));
  // The second argument is the flags field, which D-Bus declares as unsigned; a plain 0 would be
  // sent as a signed integer and not match the signature.
  start.setArguments({kService, 0u});
  const QDBusMessage reply = bus.call(start, QDBus::Block, static_cast<int>(budget.count()));
  return reply.type() == QDBusMessage::ReplyMessage;
}

// The parameters are copies kept in the coroutine's frame, so they last through every suspension.
// The helpers borrow them by reference, which holds because each is awaited on the spot.
QCoro::Task<Outcome> read(QDBusConnection bus, QString service, QString key) {
  registerTypes();
  Outcome failure;
  const auto found = co_await search(bus, service, key, failure);
  if (!found) co_return failure;
  Paths items = found->first;
  if (items.isEmpty() && found->second.isEmpty()) co_return Outcome{Outcome::Kind::notFound, {}, {}};
  // The user is asked to unlock only when no unlocked item matches; one readable copy is enough.
  if (items.isEmpty()) {
    const auto opened = co_await unlocked(bus, found->second, failure);
    if (!opened) co_return failure;
    items = *opened;
  }
  auto session = co_await openSession(bus, failure);
  if (!session) co_return failure;
  const QDBusPendingCall sent = send(bus, kServicePath, kServiceInterface, QStringLiteral("GetSecrets"),
                                     {QVariant::fromValue(items), QVariant::fromValue(session->path)});
  const QDBusMessage reply = co_await sent;
  // Stands if the service returns no secret for any of the items.
  Outcome outcome{Outcome::Kind::notFound, {}, {}};
  if (failedReply(reply)) {
    outcome = outcomeOf(reply);
  } else {
    const Secrets secrets = cast<Secrets>(reply.arguments().value(0));
    // Goes by the order of `items`, not of the map, and stops at the first item that has a secret.
    for (const QDBusObjectPath& item : items) {
      const auto secret = secrets.constFind(item);
      if (secret == secrets.constEnd()) continue;
      const SecretServiceTransfer::Sealed sealed{secret->parameters, secret->value};
      const auto opened = session->transfer.open(sealed);
      if (!opened) {
        outcome = {Outcome::Kind::failed, {}, QStringLiteral("a secret that does not open under the session key")};
        break;
      }
      const QDBusPendingCall asked = getProperty(bus, item.path(), kItemInterface, QStringLiteral("Attributes"));
      const QDBusMessage attributes = co_await asked;
      // Items marked base64 are decoded and others returned as stored: "YWJj" with the mark reads
      // as "abc", without it as "YWJj".
      const bool base64 = cast<StringMap>(attributes.arguments().value(0)).value(QStringLiteral("type")) ==
                          QStringLiteral("base64");
      outcome = {Outcome::Kind::ok, base64 ? QByteArray::fromBase64(*opened) : *opened, {}};
      break;
    }
  }
  // Errors above set `outcome` and fall through to here instead of returning, so the session is
  // closed on those paths too.
  co_await closeSession(bus, *session);
  co_return outcome;
}

// Picks and unlocks the collection, stores the new item, and only then deletes copies in other
// collections.
QCoro::Task<Outcome> write(QDBusConnection bus, QString service, QString key, QByteArray secret) {
  registerTypes();
  Outcome failure;
  const auto collection = co_await storeCollection(bus, failure);
  if (!collection) co_return failure;
  const QDBusPendingCall sent = getProperty(bus, *collection, kCollectionInterface, QStringLiteral("Locked"));
  const QDBusMessage locked = co_await sent;
  // A locked collection takes no new item, so it is unlocked before the session is opened.
  if (cast<bool>(locked.arguments().value(0))) {
    const Paths target{QDBusObjectPath(*collection)};
    const auto opened = co_await unlocked(bus, target, failure);
    if (!opened) co_return failure;
  }
  auto session = co_await openSession(bus, failure);
  if (!session) co_return failure;

  // As QtKeychain stores it, so that either reads what the other wrote.
  StringMap attributes = attributesFor(service, key);
  attributes.insert(QStringLiteral("type"), QStringLiteral("base64"));
  attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"));
  const QVariantMap properties{{QStringLiteral("org.freedesktop.Secret.Item.Label"), service},
                               {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
  // Encoded before sealing, to match the type attribute set above: the bytes "abc" are stored as
  // "YWJj".
  const SecretServiceTransfer::Sealed sealed = session->transfer.seal(secret.toBase64());
  Outcome outcome;
  // No bytes from `seal` means there is nothing to send; the item is not created, but the session
  // is still closed below.
  if (sealed.value.isEmpty()) {
    outcome = {Outcome::Kind::failed, {}, QStringLiteral("the secret could not be sealed")};
  } else {
    const SecretServiceSecret carried{session->path, sealed.parameters, sealed.value, QStringLiteral("text/plain")};
    // The final `true` asks the service to replace an item with the same attributes, so writing a
    // key again does not pile up copies in this collection.
    const QDBusPendingCall created = send(bus, *collection, kCollectionInterface, QStringLiteral("CreateItem"),
                                          {properties, QVariant::fromValue(carried), true});
    const QDBusMessage reply = co_await created;
    if (failedReply(reply) || reply.arguments().size() != 2) {
      outcome = failedReply(reply) ? outcomeOf(reply) : Outcome{Outcome::Kind::failed, {}, QStringLiteral("CreateItem")};
    } else {
      // The first output is the new item and the second a prompt, which has to be answered before
      // the item counts as stored.
      const auto answer = co_await prompted(bus, reply.arguments()[1].value<QDBusObjectPath>());
      if (!answer) outcome = {Outcome::Kind::refused, {}, QStringLiteral("the create prompt was dismissed")};
    }
  }
  co_await closeSession(bus, *session);
  // Older copies are left alone unless the new one is stored, so a failed write does not delete
  // them.
  if (outcome.kind != Outcome::Kind::ok) co_return outcome;

  // An older copy elsewhere (written to another default before) would shadow this one.
  const auto found = co_await search(bus, service, key, failure);
  // Clearing up does not affect the result: if this search or a deletion below fails, the write
  // still reports success, as the new item is in place.
  const Paths copies = found ? found->first + found->second : Paths();
  for (const QDBusObjectPath& item : copies) {
    // The slash keeps similar names apart. With the collection ".../login", the item ".../login/5"
    // is kept, while ".../login2/5" is deleted as a copy elsewhere.
    if (item.path().startsWith(*collection + QLatin1Char('/'))) continue;
    co_await deleteItem(bus, item);
  }
  co_return Outcome{};
}

QCoro::Task<Outcome> remove(QDBusConnection bus, QString service, QString key) {
  registerTypes();
  Outcome failure;
  const auto found = co_await search(bus, service, key, failure);
  if (!found) co_return failure;
  Paths items = found->first;
  // Unlike `read`, this also unlocks the locked copies when unlocked ones exist, since a copy left
  // behind would be found by a later read.
  if (!found->second.isEmpty()) {
    const auto opened = co_await unlocked(bus, found->second, failure);
    if (!opened) co_return failure;
    items += *opened;
  }
  // With no items the loop does nothing and the result is ok, so removing an unknown key succeeds.
  // The first failure ends the loop; items deleted before it stay deleted.
  for (const QDBusObjectPath& item : items) {
    const Outcome deleted = co_await deleteItem(bus, item);
    if (deleted.kind != Outcome::Kind::ok) co_return deleted;
  }
  co_return Outcome{};
}

}  // namespace ls::secret_service

#include "secret_service_client.moc"
