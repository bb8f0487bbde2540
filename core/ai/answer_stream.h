#pragma once

// The transfer both AI clients share for a streamed answer.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/net/http_client.h"

namespace ls {

struct StreamedAnswer {
  // Absent when the answer finished before the server closed the connection.
  std::optional<HttpResponse> response;
  // The start (at most 64 KiB) of an error response's body, which is only read for its message.
  std::string errorBody;
};

// Sends `request`. A successful response's chunks go to `feed` until `finished` answers true,
// which ends the transfer at once: a server that keeps the connection open must not hold us. The
// session's errors pass through.
StreamedAnswer streamAnswer(HttpClient& session, const HttpRequest& request,
                            const std::function<void(std::string_view)>& feed,
                            const std::function<bool()>& finished, std::stop_token stop);

}  // namespace ls
