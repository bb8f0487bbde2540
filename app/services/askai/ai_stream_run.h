#pragma once

// The values of one answer run, shared by the controller's operations and the run's handlers.
// Only the controller's own sources include this.

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "app/services/askai/ai_streaming_controller.h"

namespace ls {

struct AiStreamingController::Run {
  QUuid requestId;
  std::int64_t articleId = 0;
  AskAiRouteSnapshot snapshot;
  ArticleAskContext context;
  std::string question;
  AskAiServices* services = nullptr;
  // The whole answer so far; it begins with the truncation notice (prefixLength bytes) when the
  // article text was cut.
  std::string accumulated;
  std::size_t prefixLength = 0;
  bool truncated = false;
  // The stream was stopped at the answer's bound.
  bool cut = false;
  std::optional<AskAiTokenUsage> usage;
  // How much of `accumulated` the last publication showed.
  std::size_t publishedSize = 0;
  // Once the text is past the short length it stays past it: counting stops there.
  bool pastShortLength = false;
  std::stop_source stop;

  std::string providerLabel() const { return snapshot.decision.providerLabel.value_or("unknown"); }
};

struct AiStreamingController::Worker {
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread;
};

}  // namespace ls
