#pragma once

// What every framed bridge message offers: its protocol version and its JSON form.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace ls {

// appendJson appends the compact JSON text (throwing ChromeBridgeProtocolError invalidJSON when a
// text is not valid UTF-8); fromJson reads it strictly (throwing invalidJSON on any fault).
template <class T>
concept ChromeBridgeVersionedMessage = requires(const T& message, std::string& out, std::string_view text) {
  { message.protocolVersion } -> std::convertible_to<std::int64_t>;
  message.appendJson(out);
  { T::fromJson(text) } -> std::same_as<T>;
};

}  // namespace ls
