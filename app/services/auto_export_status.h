#pragma once

#include <optional>
#include <string>
#include <utility>

namespace ls {

// The automatic export state of one article: in progress (attempt from 1, with the previous
// attempt's message), succeeded (the written path) or failed (the last message).
struct AutoExportStatus {
  enum class Kind { inProgress, succeeded, failed };
  Kind kind = Kind::inProgress;
  int attempt = 1;
  std::optional<std::string> lastError;
  std::string path;
  std::string reason;
  static AutoExportStatus inProgress(int attempt, std::optional<std::string> lastError) {
    return {Kind::inProgress, attempt, std::move(lastError), {}, {}};
  }
  static AutoExportStatus succeeded(std::string path) { return {Kind::succeeded, 0, std::nullopt, std::move(path), {}}; }
  static AutoExportStatus failed(std::string reason) { return {Kind::failed, 0, std::nullopt, {}, std::move(reason)}; }
  friend bool operator==(const AutoExportStatus&, const AutoExportStatus&) = default;
};

}  // namespace ls
