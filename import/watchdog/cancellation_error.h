#pragma once

// Thrown by a blocking step that ended early because a stop was requested.

#include <exception>

namespace ls {

class CancellationError : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace ls
