#pragma once

// Where a request that carries a key or token may go: https anywhere, plain http only to this
// machine (a local proxy or test server), so that the secret never crosses the network in clear.

#include <optional>
#include <string>
#include <string_view>

namespace ls {

// Why the address may not carry a secret; nothing when it may. Reasons are Chinese texts for
// the user.
std::optional<std::string> secretEndpointProblem(std::string_view url);

}  // namespace ls
