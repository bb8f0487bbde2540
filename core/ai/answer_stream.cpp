/*
 * Runs one streamed request and routes its chunks by status: error bodies are collected,
 * successful ones fed to the caller. A private exception thrown from the chunk handler ends the
 * transfer early.
 */
#include "core/ai/answer_stream.h"

namespace ls {
namespace {

constexpr std::size_t kErrorBodyBytes = 64 * 1024;

// Thrown out of the body handler to end the transfer once the last event is in.
struct StreamComplete {};

}  // namespace

StreamedAnswer streamAnswer(HttpClient& session, const HttpRequest& request,
                            const std::function<void(std::string_view)>& feed,
                            const std::function<bool()>& finished, std::stop_token stop) {
  StreamedAnswer answer;
  int status = 0;
  HttpStreamHandler handler;
  handler.onResponse = [&status](const HttpResponse& response) { status = response.statusCode; };
  handler.onChunk = [&](std::string_view chunk) {
    // The status stays 0 until onResponse sets it, and 0 counts as an error here.
    if (status < 200 || status > 299) {
      std::string& body = answer.errorBody;
      if (body.size() < kErrorBodyBytes) body.append(chunk.substr(0, kErrorBodyBytes - body.size()));
      return;
    }
    feed(chunk);
    // Unwinding out of stream skips the assignment of answer.response, which therefore stays
    // empty.
    if (finished()) throw StreamComplete{};
  };
  try {
    answer.response = session.stream(request, handler, stop);
  } catch (const StreamComplete&) {
  }
  return answer;
}

}  // namespace ls
