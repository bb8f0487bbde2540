#pragma once

// A failure reported by an off-screen web page: its script call failed, or the page went away
// before answering.

#include <stdexcept>
#include <string>

namespace ls {

class WebPageError : public std::runtime_error {
 public:
  enum class Kind {
    // The script threw, or its answer could not be read; what() describes it.
    scriptFailed,
    // The page's render process ended while the call was pending.
    renderProcessEnded,
    // The page was closed while the call was pending.
    pageClosed,
    // A load of the page failed; what() carries the engine's description.
    loadFailed,
  };

  WebPageError(Kind kind, const std::string& description) : std::runtime_error(description), kind_(kind) {}

  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

}  // namespace ls
