/*
 * Provides fakes for the two service interfaces behind the Ask-AI views. One keeps articles and
 * conversations in maps; the other contains it, owns a real streaming controller and records what
 * the views ask of the platform. Tests fill the public fields beforehand, drive a view, then read
 * the same fields back. The fail and hold switches make a single operation throw or wait.
 */
#pragma once

// The Ask-AI views' test services: stores in memory, a route the test sets, and the platform
// actions recorded. The streaming controller is the real one on a fake clock.

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/askai/ask_ai_panel_services.h"
#include "app/services/askai/ask_ai_presentation.h"
#include "app/services/askai/ask_ai_services.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/defaults/user_defaults.h"
#include "core/text/text.h"
#include "core/time/clock.h"
#include "tests/support/temp_dir.h"

namespace ls::test {

class FakeAskAiServices final : public AskAiServices {
 public:
  AskAiRouteSnapshot snapshot;
  // Counts how often a route was requested, so a test can tell whether it was fetched again.
  int snapshots = 0;
  std::map<std::int64_t, Article> articles;
  std::map<std::int64_t, AiConversation> conversations;

  QCoro::Task<AskAiRouteSnapshot> askAiRouteSnapshot() override {
    ++snapshots;
    co_return AskAiRouteSnapshot(snapshot);  // a copy: QCoro moves from what co_return names
  }
  std::optional<Article> article(std::int64_t id) override {
    const auto it = articles.find(id);
    return it == articles.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<Note> note(std::int64_t) override { return std::nullopt; }
  std::vector<Highlight> highlights(std::int64_t) override { return {}; }
  std::optional<AiConversation> conversation(std::int64_t id) override {
    const auto it = conversations.find(id);
    return it == conversations.end() ? std::nullopt : std::optional(it->second);
  }
  // The first message creates the conversation. The caller gets a copy, so changing the result
  // leaves the stored one alone.
  AiConversation appendConversationMessage(std::int64_t id, const AiConversationMessage& message) override {
    auto& conversation = conversations[id];
    conversation.articleId = id;
    conversation.messages.push_back(message);
    return conversation;
  }
  // Indexing adds an empty conversation for an unknown id, which conversation() finds from then
  // on.
  std::vector<std::string> messageTexts(std::int64_t id) {
    std::vector<std::string> out;
    for (const auto& m : conversations[id].messages) out.push_back(m.content);
    return out;
  }
};

class FakeAskAiPanelServices final : public AskAiPanelServices {
 public:
  // The controller on fake clocks; `realClocks` puts it on the system's, as the app runs it.
  explicit FakeAskAiPanelServices(bool realClocks = false)
      : controller_(realClocks ? AiStreamingController::Environment{{}, {}, &usage_, [](const std::string&) {}}
                               : AiStreamingController::Environment{
                                     std::make_shared<ManualClock>(Timestamp{} + std::chrono::hours(1000)),
                                     [this] { return monotonic_ += std::chrono::milliseconds(10); }, &usage_,
                                     [](const std::string&) {}}) {}

  FakeAskAiServices askAiServices;
  std::set<std::string> savedSnippets;  // normalised answers
  // One entry for each save that did not fail, duplicates included, so this can be longer than
  // savedSnippets.
  std::vector<std::optional<std::string>> savedQuestions;
  bool failSaving = false;
  AskAiAnswerTypography typography{19, 1.88};
  // Zero stands for no stored width; the drawer then derives one from its column.
  double storedWidth = 0;
  std::vector<QString> openedUrls;
  int settingsOpened = 0;
  std::vector<std::int64_t> exported;
  bool failExport = false;

  AiStreamingController& controller() override { return controller_; }
  AskAiServices& askAi() override { return askAiServices; }
  AiSnippetHighlight::DedupOutcome saveSnippet(std::int64_t, const std::string& answer,
                                               const std::optional<std::string>& question) override {
    // Thrown before anything is recorded, so a failed save leaves both collections as they were.
    if (failSaving) throw std::runtime_error("磁盘已满");
    savedQuestions.push_back(question);
    // Answers that differ only in white space share a key: after "一 二", saving "一\n二" inserts
    // nothing and reports alreadyExists.
    const bool added = savedSnippets.insert(AiSnippetActionPresentation::key(answer)).second;
    return {added ? AiSnippetHighlight::DedupOutcome::Kind::created : AiSnippetHighlight::DedupOutcome::Kind::alreadyExists,
            {}};
  }
  AskAiAnswerTypography answerTypography() override { return typography; }
  std::string articleText(std::int64_t id) override {
    const auto it = askAiServices.articles.find(id);
    return it == askAiServices.articles.end() ? std::string() : it->second.content;
  }
  QCoro::Task<std::string> exportConversation(std::int64_t id) override {
    // This is a coroutine, so the exception is kept in the task and reaches the caller when it
    // awaits the result, not at the call. A failed export is not recorded.
    if (failExport) throw std::runtime_error("导出目录不可写");
    exported.push_back(id);
    co_return "/vault/AI对话/标题-AI对话-20261217.md";
  }
  // The delete, which waits while holdClearing is set.
  bool holdClearing = false;
  // Polls every 5 ms of real time and needs a running event loop. A test that sets holdClearing
  // must unset it, or the task never finishes.
  QCoro::Task<bool> clearConversation(std::int64_t id) override {
    while (holdClearing) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    // True only if there was a conversation to delete.
    co_return askAiServices.conversations.erase(id) > 0;
  }
  double storedDrawerWidth() override { return storedWidth; }
  void setStoredDrawerWidth(double width) override { storedWidth = width; }
  void openUrl(const QString& url) override { openedUrls.push_back(url); }
  void openSettings() override { ++settingsOpened; }

 private:
  // The order of these members matters: the defaults file lies in the directory, the usage store
  // uses the defaults, and the controller is given the address of the usage store. Being last, the
  // controller is built when the others exist and destroyed before them.
  TempDir dir_;
  std::shared_ptr<UserDefaults> defaults_ = std::make_shared<UserDefaults>(dir_ / "defaults.json");
  AskAiUsageStore usage_{defaults_, "UTC"};
  // Each reading by the controller moves this on by 10 ms, so time passes between two readings
  // without any waiting.
  std::chrono::steady_clock::time_point monotonic_{};
  AiStreamingController controller_;
};

}  // namespace ls::test
