/*
 * Carries a failure as one of several typed cases together with a text derived from it. Code that
 * fails throws what a static factory returns; a handler asks is<T>() or visits value() for the
 * details instead of taking the text apart.
 */
#pragma once

// The one error of every bridge layer: framing, message checks and socket I/O.

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

#include "bridge-protocol/bridge_uuid.h"

namespace ls {

// Copying keeps both case and text, which lets a derived class such as ExtensionStreamLost be
// built from an existing error and still describe itself the same way.
class ChromeBridgeProtocolError : public std::exception {
 public:
  struct PayloadTooLarge {
    std::int64_t limit;
    std::int64_t actual;
    friend bool operator==(const PayloadTooLarge&, const PayloadTooLarge&) = default;
  };
  // Has the same shape as PayloadTooLarge but is a type of its own, which is what lets is<T>()
  // tell the two apart.
  struct InvalidFrameLength {
    std::int64_t expected;
    std::int64_t actual;
    friend bool operator==(const InvalidFrameLength&, const InvalidFrameLength&) = default;
  };
  // The JSON reader's or writer's own account of what failed; not part of the description.
  struct InvalidJSON {
    std::string detail;
    friend bool operator==(const InvalidJSON&, const InvalidJSON&) = default;
  };
  // From validate, expected is the version this code speaks and actual the one the message
  // carried.
  struct UnsupportedVersion {
    std::int64_t expected;
    std::int64_t actual;
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  struct RequestIdMismatch {
    BridgeUuid expected;
    BridgeUuid actual;
    friend bool operator==(const RequestIdMismatch&, const RequestIdMismatch&) = default;
  };
  struct IoFailed {
    std::int32_t code;
    friend bool operator==(const IoFailed&, const IoFailed&) = default;
  };
  // Holds no data, so two of them compare equal.
  struct EndOfStream {
    friend bool operator==(const EndOfStream&, const EndOfStream&) = default;
  };
  using Case = std::variant<PayloadTooLarge, InvalidFrameLength, InvalidJSON, UnsupportedVersion,
                            RequestIdMismatch, IoFailed, EndOfStream>;

  // Takes no text: the description follows from the case and cannot be set apart from it.
  explicit ChromeBridgeProtocolError(Case value);

  static ChromeBridgeProtocolError payloadTooLarge(std::int64_t limit, std::int64_t actual);
  static ChromeBridgeProtocolError invalidFrameLength(std::int64_t expected, std::int64_t actual);
  static ChromeBridgeProtocolError invalidJSON(std::string detail);
  static ChromeBridgeProtocolError unsupportedVersion(std::int64_t expected, std::int64_t actual);
  static ChromeBridgeProtocolError requestIdMismatch(const BridgeUuid& expected, const BridgeUuid& actual);
  static ChromeBridgeProtocolError ioFailed(std::int32_t code);
  static ChromeBridgeProtocolError endOfStream();

  const Case& value() const { return value_; }
  // T has to be one of the alternatives of Case; another type does not compile.
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value_);
  }
  // The fixed "chrome_bridge_..." text.
  const std::string& description() const { return description_; }
  // The pointer is good only as long as this error object lives and is not assigned to.
  const char* what() const noexcept override { return description_.c_str(); }

  // Compares the case and its fields, not the text: two InvalidJSON errors with different details
  // are unequal although their descriptions match.
  friend bool operator==(const ChromeBridgeProtocolError& a, const ChromeBridgeProtocolError& b) {
    return a.value_ == b.value_;
  }

 private:
  // Keep this ahead of description_, which the constructor computes from it.
  Case value_;
  std::string description_;
};

}  // namespace ls
