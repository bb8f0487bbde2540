#pragma once

#include <gtest/gtest.h>

#include <optional>

namespace ls::test {

// The exception of type E that `body` throws, or nothing (a test failure) when it throws none.
template <class E, class Body>
std::optional<E> thrown(Body&& body) {
  try {
    body();
  } catch (const E& error) {
    return error;
  }
  ADD_FAILURE() << "no exception of the expected type";
  return std::nullopt;
}

}  // namespace ls::test
