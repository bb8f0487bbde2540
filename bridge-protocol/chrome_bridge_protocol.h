#pragma once

// Constants shared by the app, the native-messaging host and the extension.

#include <cstdint>
#include <string_view>

namespace ls::ChromeBridgeProtocol {

inline constexpr std::int64_t currentVersion = 1;
// Largest JSON payload the host writes to the extension (host standard output).
inline constexpr std::int64_t nativeHostToChromeMaximumBytes = 1048576;
// Largest JSON payload the host accepts from the extension (host standard input).
inline constexpr std::int64_t chromeToNativeHostMaximumBytes = 67108864;
// Largest JSON payload either way on the socket between app and host.
inline constexpr std::int64_t localSocketMaximumBytes = 67108864;
inline constexpr std::string_view nativeHostName = "com.larkspan.chrome_bridge";

// Returns when the version is the current one; throws ChromeBridgeProtocolError
// unsupportedVersion otherwise.
void validate(std::int64_t version);

}  // namespace ls::ChromeBridgeProtocol
