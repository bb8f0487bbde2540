#pragma once

// Scoped transactions. A Transaction or Savepoint that is neither committed nor released when it
// goes (an exception, an early return) is rolled back.

namespace ls {

class Connection;

enum class TransactionKind { Deferred, Immediate, Exclusive };

class Transaction {
 public:
  // Writes take Immediate, so the write lock is held from the start and a write never fails
  // half-way for want of the lock.
  explicit Transaction(Connection& connection, TransactionKind kind = TransactionKind::Immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  void rollback();
  bool isActive() const noexcept { return active_; }

 private:
  Connection& connection_;
  bool active_ = false;
};

// A nested, named unit inside a transaction (or a transaction of its own outside one).
class Savepoint {
 public:
  explicit Savepoint(Connection& connection);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  void release();
  // Undoes everything since the savepoint and ends it.
  void rollback();
  bool isActive() const noexcept { return active_; }

 private:
  Connection& connection_;
  bool active_ = false;
};

}  // namespace ls
