#include "core/db/transaction.h"

#include "core/db/connection.h"

namespace ls {

namespace {

const char* beginStatement(TransactionKind kind) {
  switch (kind) {
    case TransactionKind::Deferred: return "BEGIN DEFERRED TRANSACTION";
    case TransactionKind::Immediate: return "BEGIN IMMEDIATE TRANSACTION";
    case TransactionKind::Exclusive: return "BEGIN EXCLUSIVE TRANSACTION";
  }
  return "BEGIN TRANSACTION";
}


}  // namespace

Transaction::Transaction(Connection& connection, TransactionKind kind) : connection_(connection) {
  connection_.execute(beginStatement(kind));
  active_ = true;
}

Transaction::~Transaction() {
  if (!active_) return;
  try {
    rollback();
  } catch (...) {
    // Nothing more can be done here; SQLite ends the transaction when the connection closes.
  }
}

void Transaction::commit() {
  if (!active_) return;
  connection_.execute("COMMIT TRANSACTION");
  active_ = false;
}

void Transaction::rollback() {
  if (!active_) return;
  active_ = false;
  // Some errors (SQLITE_FULL, SQLITE_IOERR, SQLITE_BUSY, SQLITE_NOMEM) roll back on their own.
  if (connection_.isInsideTransaction()) connection_.execute("ROLLBACK TRANSACTION");
}

// One name for all: savepoints nest strictly (they are scoped objects), and RELEASE and ROLLBACK TO
// act on the innermost savepoint of that name, which is always this one. A fixed text also keeps
// the statement cache small.
Savepoint::Savepoint(Connection& connection) : connection_(connection) {
  connection_.execute("SAVEPOINT ls_savepoint");
  active_ = true;
}

Savepoint::~Savepoint() {
  if (!active_) return;
  try {
    rollback();
  } catch (...) {
  }
}

void Savepoint::release() {
  if (!active_) return;
  connection_.execute("RELEASE SAVEPOINT ls_savepoint");
  active_ = false;
}

void Savepoint::rollback() {
  if (!active_) return;
  active_ = false;
  if (!connection_.isInsideTransaction()) return;
  connection_.execute("ROLLBACK TO SAVEPOINT ls_savepoint");
  connection_.execute("RELEASE SAVEPOINT ls_savepoint");
}

}  // namespace ls
