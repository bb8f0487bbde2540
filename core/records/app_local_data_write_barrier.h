#pragma once

// Holds off writes of app-local files while all local data is being removed. Writers run each
// file write inside a permit; the removal seals the barrier and waits for running permits, and
// a sealed barrier never grants a permit again. It only counts permits: it knows nothing of
// files or the database.

#include <condition_variable>
#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

namespace ls {

class AppLocalDataWriteBarrier {
 public:
  // Thrown instead of running a body once the barrier is sealed.
  class WriteError : public std::exception {
   public:
    enum class Kind { sealed };
    explicit WriteError(Kind kind = Kind::sealed) noexcept : kind_(kind) {}
    Kind kind() const noexcept { return kind_; }
    // The error has no message of its own; this names the case for logs.
    const char* what() const noexcept override { return "local data writes are sealed"; }
    friend bool operator==(const WriteError& a, const WriteError& b) noexcept { return a.kind_ == b.kind_; }

   private:
    Kind kind_;
  };

  AppLocalDataWriteBarrier() = default;
  AppLocalDataWriteBarrier(const AppLocalDataWriteBarrier&) = delete;
  AppLocalDataWriteBarrier& operator=(const AppLocalDataWriteBarrier&) = delete;

  // The process-wide barrier, created on first use.
  static AppLocalDataWriteBarrier& shared();

  // Runs the body under a permit and returns its result; the body's exception passes through
  // unchanged. Throws WriteError without running the body when sealed. The lock is not held
  // while the body runs, so permits run in parallel. A body must never wait for the thread that
  // seals, or sealing would never return.
  template <class Body>
  std::invoke_result_t<Body&> withWritePermit(Body&& body) {
    acquire();
    Permit permit(*this);
    return body();
  }

  // Seals the barrier and returns once no permit is running. Sealing twice is harmless.
  void sealAndDrain();

  bool isSealed() const;

 private:
  struct Permit {
    explicit Permit(AppLocalDataWriteBarrier& barrier) : barrier(barrier) {}
    ~Permit() { barrier.release(); }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    AppLocalDataWriteBarrier& barrier;
  };

  void acquire();
  void release() noexcept;

  mutable std::mutex mutex_;
  std::condition_variable drained_;
  bool sealed_ = false;
  long activePermits_ = 0;
};

}  // namespace ls
