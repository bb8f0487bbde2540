#pragma once

// The freedesktop Secret Service (GNOME Keyring, KeePassXC, KDE's wallet service, …) over the
// session bus, as the keyring store talks to it on its keyring thread. Items are the ones
// QtKeychain writes (label the service name; attributes "user" the key, "server" the service,
// "type" "base64" with the secret in base 64; schema "org.qt.keychain"), so that keys stored by
// earlier versions read back and the other way round.
//
// Each call opens a session of its own, so a service that restarted since the last call (and
// took its sessions with it) is simply met afresh. A key is stored in the service's default
// collection whatever its name; where no alias names one, in the first collection that lasts
// (not the in-memory "session" one); where there is none, nothing is stored. A locked collection
// or item is unlocked through the service's own prompt.

#include <QDBusConnection>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace ls::secret_service {

struct Outcome {
  enum class Kind {
    ok,
    notFound,      // read or removed: no such item
    unavailable,   // no service on the bus, or it gave no answer
    noCollection,  // the service has no collection that keeps what is stored in it
    refused,       // the user dismissed the service's unlock prompt
    failed,        // the service answered with an error (detail)
  };
  Kind kind = Kind::ok;
  QByteArray data;  // what was read
  QString detail;   // the service's error, for the log
};

// Whether a Secret Service answers on this bus or can be started by it.
bool present(const QDBusConnection& bus);
// Whether it runs, started by the bus when it is not yet: false when it has not started within
// the budget. A service whose start hangs would otherwise hold every call for the bus's own
// start time-out (25 s), and again for the next call. Blocks the calling thread.
bool running(const QDBusConnection& bus, std::chrono::milliseconds budget);

// Run on a thread with an event loop; each resumes there.
QCoro::Task<Outcome> read(QDBusConnection bus, QString service, QString key);
QCoro::Task<Outcome> write(QDBusConnection bus, QString service, QString key, QByteArray secret);
QCoro::Task<Outcome> remove(QDBusConnection bus, QString service, QString key);

}  // namespace ls::secret_service
