// The conversation view's model against the real streaming controller and the loopback
// messages and relay servers: a full ask with follow-ups and the turn rail, stopping, the
// failures with their recovery controls, quota, saving answers as excerpts, and sending rules.
#include "app/ai/ask_ai_view_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <mutex>

#include "app/ai/ai_floating_panel_model.h"
#include "core/ai/ai_proxy_client.h"
#include "core/ai/client_upgrade_gate.h"
#include "core/net/curl_http_client.h"
#include "tests/app/ai/ask_ai_test_support.h"
#include "tests/app/support/run_task.h"
#include "tests/core/ai/claude_sse.h"
#include "tests/core/ai/loopback_ai_server.h"

namespace ls {
namespace {

using namespace test::claude_sse;
using test::waitUntil;

// Test fixture that puts the real controller and HTTP client in front of a loopback server, with
// fakes only for the panel's services. A test stages replies by path, picks a route with the
// use... helpers, makes the model with view() and then calls appeared(). The helpers edit the
// services' snapshot in place, so a route can also be switched between two questions on one view.
class AskAiViewModelTest : public ::testing::Test {
 protected:
  // What a path answers; a test changes it between questions.
  struct Reply {
    // A default Reply is a 200 with no pieces, which the handler sends as a plain JSON response
    // with an empty body. Paths a test never stages answer that way.
    int status = 200;
    std::string body;                 // a failure's body
    std::vector<std::string> pieces;  // a stream's events
    bool hold = false;                // keep the stream open until released
  };

  void SetUp() override {
    services_.askAiServices.articles[1] = Article{.id = 1, .title = "标题", .content = "正文。"};
    services_.askAiServices.articles[2] = Article{.id = 2, .title = "另一篇", .content = "另一篇正文。"};
    for (const std::string path : {"/p/v1/messages", "/s/v1/messages", "/relay/v1/ask", "/relay/v1/quota"}) {
      // The path is captured by value because the handler outlives the loop that registers it.
      server_.server().Post(path, [this, path](const httplib::Request& req, httplib::Response& res) {
        server_.record(req);
        Reply reply;
        {
          // Handlers run on the server's threads while the test restages replies, so the reply is
          // copied under the lock. The lock must be gone before streaming: a held stream would
          // otherwise block the next answer() or failWith() of the test.
          std::lock_guard lock(mutex_);
          reply = replies_[path];
        }
        // A 200 without pieces also takes this branch, which lets failWith() stage a successful
        // JSON answer such as the quota.
        if (reply.status != 200 || reply.pieces.empty()) {
          res.status = reply.status;
          res.set_content(reply.body, "application/json");
          return;
        }
        test::LoopbackAiServer::streamPieces(
            res, reply.pieces,
            reply.hold ? std::function<void()>([this] { server_.waitForRelease(); }) : std::function<void()>());
      });
    }
    server_.start();
  }
  void TearDown() override {
    // Released first, so that a handler still blocked in waitForRelease() can finish before the
    // server is stopped.
    server_.release();
    view_.reset();
    server_.stop();
  }

  void useOwnKeys() {
    auto& s = services_.askAiServices.snapshot;
    s.claudeConfig.apiKey = "k";
    s.claudeConfig.baseUrl = server_.base() + "/p";
    s.claudeSession = session_;
    s.decision = {AskAiRequestRoute::byok, AskAiAvailability::ready(), "127.0.0.1"};
  }
  // Adds only the second endpoint. The route decision and session come from useOwnKeys(), which
  // has to be called as well.
  void useSecondary() {
    auto& s = services_.askAiServices.snapshot;
    s.claudeConfig.secondaryApiKey = "g";
    s.claudeConfig.secondaryBaseUrl = server_.base() + "/s";
  }
  // Replaces the route decision but leaves any keys in the snapshot, so after useOwnKeys() it is
  // the decision alone that sends the next question to the relay.
  void useRelay() {
    auto& s = services_.askAiServices.snapshot;
    s.claudeSession = session_;
    s.proxyClient = std::make_shared<AiProxyClient>(AiProxyConfig{server_.base() + "/relay"}, session_, "token",
                                                    std::string("2.1.0"), gate_);
    s.decision = {AskAiRequestRoute::relay, AskAiAvailability::ready(), "中转"};
  }
  // Replaces the whole reply for the path, so an earlier failure status or body does not linger.
  // It takes effect with the next request, not for one already being answered.
  void answer(const std::string& path, std::vector<std::string> pieces, bool hold = false) {
    std::lock_guard lock(mutex_);
    replies_[path] = Reply{200, {}, std::move(pieces), hold};
  }
  void failWith(const std::string& path, int status, std::string body) {
    std::lock_guard lock(mutex_);
    replies_[path] = Reply{status, std::move(body), {}, false};
  }
  // Each call replaces the previous model, so an earlier reference is dead afterwards. The refresh
  // callback is set before the article, so that refreshes caused by setting it are counted too.
  AskAiViewModel& view(std::optional<std::int64_t> article = 1) {
    view_ = std::make_unique<AskAiViewModel>(services_);
    view_->onRouteSnapshotRefresh = [this](AskAiRequestRoute) { ++refreshes_; };
    view_->setArticleId(article);
    return *view_;
  }
  // Asks the controller and not the transcript, so the wait ends on a failure as well as on an
  // answer. It returns at once if nothing is streaming, so call it only after an ask.
  bool waitForEnd() {
    return waitUntil([this] { return !services_.controller().isStreaming(); });
  }
  // Reads through view_, so it serves only tests that made their model with view(). The drawer
  // owns its own model, which has to be read directly.
  QVariant role(int row, int role) { return view_->messages()->data(view_->messages()->index(row), role); }

  // Guards replies_, which the test writes and the server's handlers read.
  std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  test::FakeAskAiPanelServices services_;
  ClientUpgradeGate gate_;
  test::LoopbackAiServer server_;
  std::shared_ptr<HttpClient> session_ = std::make_shared<CurlHttpClient>();
  // Declared after the services it was built from, so that it is also destroyed before them.
  std::unique_ptr<AskAiViewModel> view_;
  int refreshes_ = 0;
};

TEST_F(AskAiViewModelTest, AFullAskStreamsIntoTheTranscriptAndFollowUpsBuildTheTurnRail) {
  // The second paragraph and its bold text are spread over two events, and the follow-ups arrive
  // in a block of their own. The transcript must join the former and keep the latter out of the
  // text.
  answer("/p/v1/messages", {kStart, delta("第一段。\\n\\n第二段"), delta("，**完**。"),
                            delta("\\n[[SUGGESTED_FOLLOWUPS]]\\n还有呢？\\n[[/SUGGESTED_FOLLOWUPS]]"), kStop});
  useOwnKeys();
  auto& v = view();
  v.appeared();
  EXPECT_EQ(refreshes_, 3);  // appearance, the article task and its quota preflight
  EXPECT_TRUE(v.showEmptyState());
  EXPECT_EQ(v.emptyHint(), "针对当前文章提问。");
  EXPECT_EQ(v.quickPrompts().size(), 4);
  EXPECT_FALSE(v.canSend());
  v.setQuestion("  \t ");
  EXPECT_FALSE(v.canSend());
  v.setQuestion(" 讲了什么？\n");
  EXPECT_TRUE(v.canSend());

  QSignalSpy bottom(&v, &AskAiViewModel::scrollToBottomRequested);
  // The streaming list is empty again once the answer is done, so its largest size has to be
  // caught as rows are inserted.
  int mostParagraphs = 0;
  QObject::connect(v.streaming(), &QAbstractItemModel::rowsInserted,
                   [&] { mostParagraphs = std::max(mostParagraphs, v.streaming()->rowCount()); });
  v.send();
  EXPECT_EQ(v.question(), "");
  EXPECT_TRUE(v.loading());
  EXPECT_FALSE(v.showEmptyState());
  ASSERT_TRUE(waitForEnd());
  EXPECT_FALSE(v.loading());
  EXPECT_EQ(mostParagraphs, 2);  // the streamed text came in paragraph by paragraph
  EXPECT_TRUE(v.streaming()->isEmpty());
  EXPECT_GE(bottom.count(), 2);

  ASSERT_EQ(v.messages()->count(), 2);
  EXPECT_EQ(role(0, AskAiMessageList::LabelRole).toString(), "问 1");
  // The question was typed with a leading space and a trailing line break; the transcript holds it
  // trimmed.
  EXPECT_EQ(role(0, AskAiMessageList::ContentRole).toString(), "讲了什么？");
  EXPECT_EQ(role(1, AskAiMessageList::AnchorRole).toString(), "msg-1");
  EXPECT_EQ(role(1, AskAiMessageList::FollowUpsRole).toStringList(), QStringList{"还有呢？"});
  // The line break before the follow-up block goes with the block, so the text ends at its last
  // sentence.
  EXPECT_EQ(role(1, AskAiMessageList::ContentRole).toString(), "第一段。\n\n第二段，**完**。");
  EXPECT_TRUE(role(1, AskAiMessageList::StarEnabledRole).toBool());
  EXPECT_FALSE(v.showTurnRail());

  // The follow-up is asked at once, with the history; the rail appears at two questions.
  answer("/p/v1/messages", {kStart, delta("再答。"), kStop});
  // A draft is left in the input to show that ask() with a text of its own clears it too.
  v.setQuestion("写到一半");
  v.ask(role(1, AskAiMessageList::FollowUpsRole).toStringList().front());
  EXPECT_EQ(v.question(), "");
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(v.messages()->count(), 4);
  EXPECT_TRUE(v.showTurnRail());
  EXPECT_EQ(v.turnCountText(), "本篇 2 问");
  // A turn's id is the row of its question: question 0, answer 1, question 2, so the second turn
  // is 2.
  EXPECT_EQ(v.activeTurnId(), 2);
  QSignalSpy anchor(&v, &AskAiViewModel::scrollToAnchorRequested);
  v.jumpRelative(-1);
  // The first jump goes from turn 2 to turn 0. The second has nowhere further to go and stays at
  // 0, yet it still requests a scroll, which makes two anchor requests.
  v.jumpRelative(-1);
  EXPECT_EQ(v.activeTurnId(), 0);
  ASSERT_EQ(anchor.count(), 2);
  EXPECT_EQ(anchor.last()[0].toString(), "turn-0");
  // The last request's body has to contain the first answer, which shows that the history was sent
  // along.
  EXPECT_NE(server_.seen().back().body.find("第一段"), std::string::npos);

  // Shown again, the view opens on the turn the rail marks: the chosen one, or the end of the last.
  v.disappeared();
  v.appeared();
  ASSERT_EQ(anchor.count(), 3);
  EXPECT_EQ(anchor.last()[0].toString(), "turn-0");
  // Choosing the last turn makes the fourth anchor request. Showing the view again then scrolls to
  // the bottom once and adds no anchor, so the count stays at 4.
  v.selectTurn(2);
  v.disappeared();
  bottom.clear();
  v.appeared();
  EXPECT_EQ(bottom.count(), 1);
  EXPECT_EQ(anchor.count(), 4);
}

TEST_F(AskAiViewModelTest, StoppingDropsTheAnswerAndTheQuestionCanBeAskedAgain) {
  // The stream is held open after half a sentence, so the stop is sure to come in the middle of an
  // answer.
  answer("/p/v1/messages", {kStart, delta("半句")}, true);
  useOwnKeys();
  auto& v = view();
  v.appeared();
  v.ask("问");
  // Waits for text to be on screen, since stopping earlier would not show that a partial answer is
  // dropped.
  ASSERT_TRUE(waitUntil([&] { return !v.streaming()->isEmpty(); }));
  // The last message is a question without an answer here too, but while one is streaming it does
  // not count as unanswered.
  EXPECT_FALSE(v.showUnanswered());
  v.stop();
  EXPECT_FALSE(v.loading());
  EXPECT_EQ(v.notice(), "已停止");
  EXPECT_TRUE(v.streaming()->isEmpty());
  ASSERT_EQ(v.messages()->count(), 1);
  EXPECT_TRUE(v.showUnanswered());

  // Lets the stopped question's handler end. The next reply is staged without a hold.
  server_.release();
  answer("/p/v1/messages", {kStart, delta("整句。"), kStop});
  v.askUnansweredAgain();
  EXPECT_TRUE(v.loading());
  EXPECT_FALSE(v.showUnanswered());
  ASSERT_TRUE(waitForEnd());
  // Two rows, not three: asking again reuses the stored question instead of adding it a second
  // time.
  ASSERT_EQ(v.messages()->count(), 2);
  EXPECT_EQ(role(0, AskAiMessageList::ContentRole).toString(), "问");
  EXPECT_EQ(role(1, AskAiMessageList::ContentRole).toString(), "整句。");
  EXPECT_FALSE(v.showUnanswered());
}

// An answer cut off by an earlier version's stop, with its marker: shown without it, as cut off.
TEST_F(AskAiViewModelTest, AnAnswerStoredWithTheOldMarkerShowsAsCutOff) {
  useOwnKeys();
  using Role = AiConversationMessage::Role;
  // Put into the store before the view appears, so that it is there when the conversation is
  // loaded.
  services_.askAiServices.conversations[1] =
      AiConversation{1, {{.role = Role::user, .content = "问"}, {.role = Role::assistant, .content = "半句\n\n[[LS_INTERRUPTED]]"}}, {}};
  auto& v = view();
  v.appeared();
  ASSERT_EQ(v.messages()->count(), 2);
  EXPECT_TRUE(role(1, AskAiMessageList::InterruptedRole).toBool());
  // The blank line before the marker is removed along with it; the cut-off state is carried by its
  // own role.
  EXPECT_EQ(role(1, AskAiMessageList::ContentRole).toString(), "半句");
  // Even a cut-off answer is an answer, so the question before it is not offered again.
  EXPECT_FALSE(v.showUnanswered());
}

TEST_F(AskAiViewModelTest, FailuresOfferTheirOneRecovery) {
  failWith("/p/v1/messages", 503, "{}");
  useOwnKeys();
  auto& v = view();
  v.appeared();
  v.ask("问");
  ASSERT_TRUE(waitForEnd());
  EXPECT_TRUE(v.showError());
  EXPECT_EQ(v.errorMessage(), "AI 服务暂时不可用，请稍后再试。");
  EXPECT_EQ(v.errorActionLabel(), "重试");

  // The retry asks again without recording the question twice.
  answer("/p/v1/messages", {kStart, delta("好了"), kStop});
  // Appearing has already refreshed the route several times, so the retry is measured from here:
  // it must add exactly one.
  const int before = refreshes_;
  v.runErrorAction();
  EXPECT_EQ(refreshes_, before + 1);
  ASSERT_TRUE(waitForEnd());
  EXPECT_FALSE(v.showError());
  EXPECT_EQ(v.messages()->count(), 2);

  // A key the endpoint refuses: the settings, with no route refresh after.
  failWith("/p/v1/messages", 401, R"({"error":{"message":"bad key"}})");
  v.ask("再问");
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(v.errorActionLabel(), "打开设置");
  v.runErrorAction();
  EXPECT_EQ(services_.settingsOpened, 1);
}

TEST_F(AskAiViewModelTest, TheRelaysQuotaAndUpgradeAnswers) {
  // Despite the helper's name this is a successful quota answer: status 200 with a JSON body and
  // no stream.
  failWith("/relay/v1/quota", 200, R"({"used":80,"limit":100,"remaining":20,"monthKey":"2026-12"})");
  failWith("/relay/v1/ask", 402,
           R"({"code":"quota_exceeded","message":"本月次数已用完","quota":{"used":100,"limit":100,"remaining":0,"monthKey":"2026-12"}})");
  useRelay();
  auto& v = view();
  v.appeared();
  // The quota arrives asynchronously after the view appears, so the hint can be read only once the
  // controller has it.
  ASSERT_TRUE(waitUntil([&] { return services_.controller().quotaStatus().has_value(); }));
  EXPECT_EQ(v.quotaHint(), "剩余 20 次");

  v.ask("问");
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(v.errorMessage(), "本月次数已用完");
  EXPECT_EQ(v.errorActionLabel(), "查看配额");
  v.runErrorAction();
  EXPECT_FALSE(v.showError());
  // The 80 and 20 come from the quota endpoint, not from the 100 and 0 in the refusal's body.
  EXPECT_EQ(v.notice(), "已问 80 次 · 还剩 20 次。");  // the quota as last fetched

  // An upgrade answer offers its download page, opened only over https.
  failWith("/relay/v1/ask", 426, R"({"code":"upgrade_required","minVersion":"2.3","downloadURL":"https://example.com/get"})");
  v.ask("再问");
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(v.errorActionLabel(), "前往下载");
  EXPECT_TRUE(v.errorActionProminent());
  v.runErrorAction();
  EXPECT_EQ(services_.openedUrls, std::vector<QString>{"https://example.com/get"});
  v.openLink("file:///etc/passwd");
  v.openLink("javascript:alert(1)");
  // Neither the file nor the script link reached the services, so the list still holds just the
  // download page.
  EXPECT_EQ(services_.openedUrls.size(), 1u);
}

TEST_F(AskAiViewModelTest, SavingAnAnswerAsAnExcerptReportsEachOutcome) {
  AiConversation conversation{1, {}, {}};
  AiConversationMessage question{.role = AiConversationMessage::Role::user, .content = " 为什么？ "};
  // Differs from the next answer by a doubled space and the marker. Saving has to treat the two as
  // the same words, so one save marks both rows.
  AiConversationMessage answer{.role = AiConversationMessage::Role::assistant, .content = "因为  这样。\n[[LS_INTERRUPTED]]"};
  conversation.messages = {question, answer, AiConversationMessage{.role = AiConversationMessage::Role::assistant,
                                                                   .content = "因为 这样。"}};
  services_.askAiServices.conversations[1] = conversation;
  auto& v = view();
  v.appeared();
  ASSERT_EQ(v.messages()->count(), 3);
  EXPECT_TRUE(role(1, AskAiMessageList::InterruptedRole).toBool());

  v.saveSnippet(1);
  EXPECT_EQ(v.notice(), "已存为摘抄");
  // The excerpt is stored with the question before the answer, trimmed of its outer spaces.
  EXPECT_EQ(services_.savedQuestions.back(), "为什么？");
  EXPECT_TRUE(role(1, AskAiMessageList::SavedRole).toBool());
  EXPECT_TRUE(role(2, AskAiMessageList::SavedRole).toBool());  // the same words, other spacing
  // Row 2 was never saved itself, but its text matches the saved one, so this reports a duplicate
  // and not a second save.
  v.saveSnippet(2);
  EXPECT_EQ(v.notice(), "这条回答已在摘抄库");

  services_.failSaving = true;
  services_.askAiServices.conversations[1].messages.push_back(
      AiConversationMessage{.role = AiConversationMessage::Role::assistant, .content = "新的"});
  // The new answer was added straight to the store, so row 3 exists only after the controller
  // loads the conversation again.
  services_.controller().loadConversation(1, services_.askAiServices);
  v.saveSnippet(3);
  EXPECT_EQ(v.notice(), "存摘抄失败：磁盘已满");
  // A failed save must leave the row unmarked, or the answer would look stored when it is not.
  EXPECT_FALSE(role(3, AskAiMessageList::SavedRole).toBool());

  // The marks belong to one showing of the view.
  v.disappeared();
  EXPECT_FALSE(role(1, AskAiMessageList::SavedRole).toBool());
}

TEST_F(AskAiViewModelTest, SendingNeedsAnArticleAndAReadyRouteAndSelectionsShapeTheStart) {
  services_.askAiServices.snapshot.decision = {
      AskAiRequestRoute::unavailable,
      AskAiAvailability::notReady("AI 未配置", "请在设置里配置。", AskAiAvailabilityAction::openSettings()), std::nullopt};
  auto& v = view(std::nullopt);
  EXPECT_FALSE(v.showAvailabilityBlock());  // nothing known before the first refresh
  EXPECT_FALSE(v.showEmptyState());
  v.appeared();
  EXPECT_TRUE(v.showAvailabilityBlock());
  EXPECT_EQ(v.availabilityTitle(), "AI 未配置");
  EXPECT_EQ(v.availabilityActionLabel(), "打开设置");
  // With an article missing and the route not ready, the availability block is shown in place of
  // the empty state, not beside it.
  EXPECT_FALSE(v.showEmptyState());
  v.setQuestion("问");
  EXPECT_FALSE(v.canSend());
  v.ask(QString());
  EXPECT_EQ(v.question(), "问");  // no article: nothing is sent, nothing cleared
  v.runAvailabilityAction();
  EXPECT_EQ(services_.settingsOpened, 1);

  // A selection of nothing but white space counts as none, so the placeholder still speaks of the
  // article.
  v.setSelectedText(" \n ");
  EXPECT_FALSE(v.hasSelection());
  EXPECT_EQ(v.inputPlaceholder(), "问这篇文章…");
  v.setSelectedText("a selected sentence");
  EXPECT_TRUE(v.hasSelection());
  EXPECT_EQ(v.inputPlaceholder(), "问选中的文字…");
  EXPECT_EQ(v.quickStartHeading(), "针对选中文本");
  EXPECT_EQ(v.selectionLines(), 3);
}

TEST_F(AskAiViewModelTest, TheThinkingLineAdvancesOnlyUntilTextArrives) {
  // Only the opening event is sent and the stream is then held, so the thinking line stays up for
  // as long as the test needs it.
  answer("/p/v1/messages", {kStart}, true);
  useOwnKeys();
  auto& v = view();
  v.appeared();
  v.ask("问");
  v.streamingRowShown();
  EXPECT_EQ(v.thinkingText(), "正在阅读文章…");
  v.advanceThinking();
  EXPECT_EQ(v.thinkingText(), "组织回答…");
  v.advanceThinking();
  v.advanceThinking();
  // The line wraps around: three advances in all take the index from 0 over 1 and 2 back to 0.
  EXPECT_EQ(v.thinkingProgressIndex(), 0);
  v.stop();
  v.advanceThinking();
  // After the stop an advance has no effect; if it did, the index would now be 1.
  EXPECT_EQ(v.thinkingProgressIndex(), 0);
}

TEST_F(AskAiViewModelTest, TheDrawerOpensOnTheArticleAndExportsAndClears) {
  useOwnKeys();
  services_.askAiServices.conversations[1] = AiConversation{
      1, {AiConversationMessage{.role = AiConversationMessage::Role::user, .content = "问"}}, {}};
  services_.storedWidth = 900;
  AiFloatingPanelModel panel(services_);
  panel.setReaderColumnWidth(1000);
  // The remembered 900 does not fit a column of 1000, so the drawer is cut to 580.
  EXPECT_DOUBLE_EQ(panel.drawerWidth(), 580);
  panel.setArticleId(1);
  panel.openAiPanel("选中的话");
  EXPECT_TRUE(panel.isOpen());
  EXPECT_EQ(panel.view()->selectedTextQ(), "选中的话");
  // The badge names the full text although a selection was handed over.
  EXPECT_EQ(panel.badgeLabel(), "基于：全文");
  EXPECT_EQ(panel.quotaLine(), "");  // no route reported yet
  EXPECT_TRUE(panel.showConversationActions());

  panel.exportConversation();
  ASSERT_TRUE(waitUntil([&] { return !services_.exported.empty(); }));
  // The file name starts with the article's title, which the fixture stored for article 1.
  EXPECT_EQ(services_.controller().notice(), "已导出到：标题-AI对话-20261217.md");
  panel.clearConversation();
  EXPECT_EQ(services_.controller().notice(), "对话已清空");
  EXPECT_FALSE(panel.showConversationActions());

  // A drag widens leftwards within the bounds and is remembered when it ends.
  panel.setReaderColumnWidth(1400);
  panel.dragChanged(-100);
  panel.dragChanged(-400);
  // The wider column allows more than the earlier 580, but even the long drag ends at the upper
  // bound of 760.
  EXPECT_DOUBLE_EQ(panel.drawerWidth(), 760);
  panel.dragEnded();
  EXPECT_DOUBLE_EQ(services_.storedWidth, 760);
  panel.dragChanged(300);  // a second drag starts from the width it finds
  // Taking 300 off 760 would give 460, which is below the lower bound, so the width stops at 520.
  EXPECT_DOUBLE_EQ(panel.drawerWidth(), 520);

  panel.clearArticle();
  EXPECT_FALSE(panel.hasArticle());
  panel.exportConversation();
  // Still the one export made earlier: without an article, exporting does nothing, and the quick
  // question below starts no request either.
  EXPECT_EQ(services_.exported.size(), 1u);
  panel.quickAsk("解释这段", "x");
  EXPECT_FALSE(services_.controller().loading());
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

// What the drawer shows when the services answer 429: the second provider's answer as if nothing
// happened; both refusing, the error block with the way to the settings and the question kept;
// the relay busy, the error block with a retry that asks again.
TEST_F(AskAiViewModelTest, TheDrawerShowsARateLimitAndTheSecondProvidersAnswer) {
  const std::string busy = R"({"type":"error","error":{"type":"rate_limit_error","message":""}})";
  failWith("/p/v1/messages", 429, busy);
  answer("/s/v1/messages", {kStart, delta("备援的答。"), kStop});
  useOwnKeys();
  useSecondary();
  // The drawer brings its own view, so this test reads that one and leaves the fixture's view_
  // empty.
  AiFloatingPanelModel drawer(services_);
  drawer.setArticleId(1);
  drawer.openAiPanel(QString());
  AskAiViewModel& v = *drawer.view();
  v.appeared();
  v.ask("问");
  // The controller goes on streaming while it turns from the first provider to the second, so one
  // wait covers both requests.
  ASSERT_TRUE(waitForEnd());
  EXPECT_FALSE(v.showError());
  ASSERT_EQ(v.messages()->count(), 2);
  EXPECT_EQ(v.messages()->data(v.messages()->index(1), AskAiMessageList::ContentRole).toString(), "备援的答。");
  const auto seen = server_.seen();
  // The second provider must be asked exactly once, with no repeated request behind the answer.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.path == "/s/v1/messages"; }), 1);

  failWith("/s/v1/messages", 429, busy);
  v.ask("再问");
  ASSERT_TRUE(waitForEnd());
  EXPECT_TRUE(v.showError());
  EXPECT_EQ(v.errorMessage(), "AI 服务拒绝了请求（额度或限流），请检查配置后再试。");
  EXPECT_EQ(v.errorActionLabel(), "打开设置");
  // The first question and its answer, plus the new question.
  EXPECT_EQ(v.messages()->count(), 3);  // the question stays, with no answer made up

  failWith("/relay/v1/ask", 429, R"({"code":"rate_limited","message":"busy"})");
  useRelay();
  v.ask("第三问");
  ASSERT_TRUE(waitForEnd());
  // The same status 429 reads differently by route: with own keys it points to the settings,
  // through the relay it offers a retry.
  EXPECT_EQ(v.errorMessage(), "AI 服务当前繁忙，请稍等几秒后重试。");
  EXPECT_EQ(v.errorActionLabel(), "重试");
  answer("/relay/v1/ask", {sse("delta", R"({"text":"中转的答"})"), sse("done")});
  v.runErrorAction();
  ASSERT_TRUE(waitForEnd());
  EXPECT_FALSE(v.showError());
  // The first pair, the second question left unanswered, the third question and its answer. The
  // retry added no row of its own, so the answer is at row 4.
  EXPECT_EQ(v.messages()->count(), 5);
  EXPECT_EQ(v.messages()->data(v.messages()->index(4), AskAiMessageList::ContentRole).toString(), "中转的答");
}

}  // namespace
}  // namespace ls
