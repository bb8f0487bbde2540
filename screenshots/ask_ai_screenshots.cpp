// The Ask-AI panel scenes: the drawer with an answer streaming in, the drawer with a failed
// question, and the selection bubble, each light and dark. Everything runs on fixtures: a
// session that answers from a script and holds the stream open, and stores in memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <mutex>

#include "app/ai/ai_floating_panel_model.h"
#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/askai/ask_ai_panel_services.h"
#include "app/services/askai/ask_ai_services.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/defaults/user_defaults.h"
#include "core/net/http_client.h"
#include "screenshots/panel_screenshots.h"

namespace ls {

namespace {

// Answers every request with a status and, for 200, the given events, then keeps the stream
// open until it is stopped: the answer stays mid-way for the picture.
class ScriptedAnswerSession final : public HttpClient {
 public:
  ScriptedAnswerSession(int status, std::string events) : status_(status), events_(std::move(events)) {}

  // The request and the stop token are ignored: a plain request gets the scripted status and an
  // empty JSON object at once, and only `stream` holds anything open.
  HttpResponse send(const HttpRequest&, std::stop_token) override { return {status_, {}, "{}", {}}; }
  // Plays the script on the calling thread. A status other than 200 hands over the response and a
  // small JSON body and returns at once, which gives the failed drawer. With 200 all events go out
  // in one chunk, and the call then blocks until a stop is requested, so it must not run on the
  // thread that draws the window.
  HttpResponse stream(const HttpRequest& request, const HttpStreamHandler& handler, std::stop_token stop) override {
    HttpResponse response{status_, {}, {}, request.url};
    if (handler.onResponse) handler.onResponse(response);
    if (status_ != 200) {
      if (handler.onChunk) handler.onChunk("{}");
      return response;
    }
    if (handler.onChunk) handler.onChunk(events_);
    // Nobody else can see this mutex or notify this condition variable. The predicate is false
    // each time, so a spurious wake-up goes back to sleep and only a stop request on the token
    // ends the wait.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
    // Reached only after a stop. The stream ends as cancelled and not by a normal return, so a
    // held answer is not reported as one that arrived in full.
    throw HttpError(HttpErrorKind::Cancelled, "stopped");
  }

 private:
  int status_;
  std::string events_;
};

// The data side of the panel, kept in two public fields that `makeDrawer` fills before it builds
// the panel. Notes and highlights are empty, and messages that are appended live only as long as
// this object.
class ScreenshotAskAiServices final : public AskAiServices {
 public:
  AskAiRouteSnapshot snapshot;
  std::map<std::int64_t, AiConversation> conversations;

  // A copy: QCoro moves from what co_return names.
  QCoro::Task<AskAiRouteSnapshot> askAiRouteSnapshot() override { co_return AskAiRouteSnapshot(snapshot); }
  // Gives the same article for whatever id is asked, with that id put in, and never an empty
  // optional. `articleText` relies on this when it dereferences the result unchecked.
  std::optional<Article> article(std::int64_t id) override {
    Article article;
    article.id = id;
    article.title = "慢阅读的价值";
    article.sourceUrl = "https://www.example.com/slow-reading";
    article.content = "慢阅读不是读得慢，而是给理解留出时间。";
    return article;
  }
  std::optional<Note> note(std::int64_t) override { return std::nullopt; }
  std::vector<Highlight> highlights(std::int64_t) override { return {}; }
  // The caller gets a copy, so changing it does not touch the stored conversation. An id that was
  // neither seeded nor appended to gives nothing.
  std::optional<AiConversation> conversation(std::int64_t id) override {
    const auto it = conversations.find(id);
    return it == conversations.end() ? std::nullopt : std::optional(it->second);
  }
  // `operator[]` creates the conversation on the first message for an id, which is why the article
  // id is written here on each append. The returned copy already holds the new message.
  AiConversation appendConversationMessage(std::int64_t id, const AiConversationMessage& message) override {
    auto& conversation = conversations[id];
    conversation.articleId = id;
    conversation.messages.push_back(message);
    return conversation;
  }
};

// Joins the fixtures into the one object a panel model refers to, and is owned by its QObject
// parent. The order of the fields matters: `usage` takes its path from `folder`, and `streaming`
// keeps the address of `usage`. Members are destroyed in reverse, so the controller goes first and
// the temporary folder after the store that writes into it.
class ScreenshotPanelServices final : public QObject, public AskAiPanelServices {
 public:
  explicit ScreenshotPanelServices(QObject* parent) : QObject(parent) {}

  ScreenshotAskAiServices askAiServices;
  // The usage counters of a picture go to a throwaway file, never the user's defaults.
  QTemporaryDir folder;
  AskAiUsageStore usage{std::make_shared<UserDefaults>(folder.filePath("defaults.json").toStdString()), "UTC"};
  AiStreamingController streaming{AiStreamingController::Environment{
      std::make_shared<SystemClock>(), [] { return std::chrono::steady_clock::now(); }, &usage,
      [](const std::string&) {}}};

  AiStreamingController& controller() override { return streaming; }
  AskAiServices& askAi() override { return askAiServices; }
  // Reports a fresh highlight without storing one, so the duplicate outcome does not occur in
  // these scenes.
  AiSnippetHighlight::DedupOutcome saveSnippet(std::int64_t, const std::string&,
                                               const std::optional<std::string>&) override {
    return {AiSnippetHighlight::DedupOutcome::Kind::created, {}};
  }
  AskAiAnswerTypography answerTypography() override { return {17, 1.7}; }
  std::string articleText(std::int64_t id) override { return askAiServices.article(id)->content; }
  QCoro::Task<std::string> exportConversation(std::int64_t) override { co_return std::string(); }
  QCoro::Task<bool> clearConversation(std::int64_t) override { co_return false; }
  double storedDrawerWidth() override { return 0; }
  void setStoredDrawerWidth(double) override {}
  void openUrl(const QString&) override {}
  void openSettings() override {}
};

// Frames one server-sent event; the blank line at the end is what closes it. For example `sse("a",
// "{}")` gives "event: a", "data: {}" and an empty line. The data must be a single line, since
// only its start gets the "data: " field name.
std::string sse(const std::string& event, const std::string& data) {
  return "event: " + event + "\ndata: " + data + "\n\n";
}

// The text is pasted into the JSON string as it is, so callers must pass it already escaped. That
// is why line breaks are written with a double backslash below: C++ leaves a backslash and an n,
// which the JSON parser then turns into a line break.
std::string textDelta(const std::string& text) {
  return sse("content_block_delta",
             R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + "\"}}");
}

AiConversationMessage message(AiConversationMessage::Role role, std::string content,
                              std::optional<std::string> selected = std::nullopt) {
  AiConversationMessage m;
  m.role = role;
  m.content = std::move(content);
  m.selectedText = std::move(selected);
  return m;
}

// A drawer on one article whose first question was answered, a second one asked through the
// scripted session (status 200: streaming; another status: failed).
QObject* makeDrawer(QQmlEngine& engine, QObject* owner, int status, AiFloatingPanelModel** panelOut) {
  auto* services = new ScreenshotPanelServices(owner);
  using Role = AiConversationMessage::Role;
  // Seeded under 7, the id given to `setArticleId` below; under another id the drawer would find
  // no earlier messages. The answer ends with a marked block of follow-up questions, in the same
  // text as the answer itself.
  services->askAiServices.conversations[7] = AiConversation{
      7,
      {message(Role::user, "作者为什么说慢阅读更高效？", std::string("慢阅读不是读得慢，而是给理解留出时间。")),
       message(Role::assistant,
               "作者的意思是：**理解的速度**比翻页的速度更重要。\n\n"
               "1. 停下来复述，能暴露没读懂的地方；\n2. 写下一句想法，记忆会更牢；\n"
               "3. 少而深的阅读，比多而浅的更能改变判断。\n\n参见 [原文](https://www.example.com/slow-reading)。\n"
               "[[SUGGESTED_FOLLOWUPS]]\n怎样在通勤时做到慢阅读？\n有没有反对的研究？\n[[/SUGGESTED_FOLLOWUPS]]")},
      {}};
  auto& snapshot = services->askAiServices.snapshot;
  snapshot.claudeConfig.apiKey = "screenshot";
  snapshot.claudeConfig.baseUrl = "https://ai.example.com";
  // The script has a start and two text pieces but no closing event, and the second piece stops in
  // mid-sentence. Together with the held stream this keeps the answer unfinished.
  snapshot.claudeSession = std::make_shared<ScriptedAnswerSession>(
      status, sse("message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":12}}})") +
                  textDelta("可以从三个小习惯开始：\\n\\n第一，把一篇文章拆成几段，每段读完先停十秒，") +
                  textDelta("用自己的话说出它讲了什么。\\n\\n第二，随手记下一句想法"));
  snapshot.decision = {AskAiRequestRoute::byok, AskAiAvailability::ready(), "ai.example.com"};

  // Made only after the conversation and the route snapshot are filled in, so that opening the
  // panel cannot meet half-set fixtures.
  auto* panel = new AiFloatingPanelModel(*services, owner);
  panel->setArticleId(7);
  panel->openAiPanel(QString());
  *panelOut = panel;
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/AI/AskAiDrawer.qml")));
  return component.createWithInitialProperties({{"panel", QVariant::fromValue<QObject*>(panel)}});
}

// Runs the event loop until the condition holds, for at most five seconds. A timeout is not
// reported: the caller goes on and the picture shows whatever state was reached.
void waitFor(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

PanelScreenshot drawerScene(const std::string& name, AppAppearance appearance, int status) {
  // A shared slot for the model pointer. It is null until `make` fills it through `panelOut`, and
  // `afterShow` reads it later; both lambdas hold the slot, so it lives as long as either of them.
  auto panel = std::make_shared<AiFloatingPanelModel*>(nullptr);
  PanelScreenshot scene;
  scene.name = name;
  scene.appearance = appearance;
  scene.size = QSize(640, 760);
  scene.make = [panel, status](QQmlEngine& engine, QObject* owner) { return makeDrawer(engine, owner, status, panel.get()); };
  scene.afterShow = [panel, status](QObject*) {
    AiFloatingPanelModel* model = *panel;
    if (!model) return;
    model->view()->ask(QStringLiteral("怎样在通勤时做到慢阅读？"));
    // The scripted answer has three paragraphs parted by blank lines, and the streaming scene
    // waits for at least three rows. With any other status no rows are awaited, only the error.
    waitFor([model, status] {
      auto* view = model->view();
      return status == 200 ? !view->streaming()->isEmpty() && view->streaming()->rowCount() >= 3 : view->showError();
    });
  };
  return scene;
}

// Builds the bubble and puts it on a background that becomes the root of the scene. When the
// bubble was not created, or is not an item, the result of the creation is returned as it is.
QObject* makeBubble(QQmlEngine& engine, QObject* owner, bool writing) {
  auto* services = new ScreenshotPanelServices(owner);
  auto* panel = new AiFloatingPanelModel(*services, owner);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/AI/AiSelectionBubble.qml")));
  QObject* bubble = component.createWithInitialProperties({{"panel", QVariant::fromValue<QObject*>(panel)},
                                                          {"selectedText", "慢阅读不是读得慢"},
                                                          {"availableWidth", 600},
                                                          {"isWritingThought", writing},
                                                          {"thought", writing ? "想试试每段停十秒" : ""}});
  // Centred in the scene as the reader places it above the column's bottom edge.
  if (auto* item = qobject_cast<QQuickItem*>(bubble)) {
    QQmlComponent holder(&engine);
    holder.setData("import QtQuick\nimport Tindrel.Shell\nRectangle { color: Tokens.lsBgReader }", QUrl());
    auto* background = qobject_cast<QQuickItem*>(holder.create());
    // The visual parent makes the bubble draw inside the background; the QObject parent makes the
    // background own it. Both are needed, as only the background is returned.
    item->setParentItem(background);
    item->setParent(background);
    // Placement happens when the background is resized, not here. At a width of 640 a bubble 400
    // wide lands at x = 120. With the bubble as context object the connection ends when the bubble
    // is destroyed.
    QObject::connect(background, &QQuickItem::widthChanged, item,
                     [item, background] { item->setX((background->width() - item->implicitWidth()) / 2); });
    QObject::connect(background, &QQuickItem::heightChanged, item, [item, background] {
      item->setY(background->height() - item->implicitHeight() - 20);
    });
    return background;
  }
  return bubble;
}

PanelScreenshot bubbleScene(const std::string& name, AppAppearance appearance, bool writing) {
  PanelScreenshot scene;
  scene.name = name;
  scene.appearance = appearance;
  scene.size = QSize(640, 200);
  scene.make = [writing](QQmlEngine& engine, QObject* owner) { return makeBubble(engine, owner, writing); };
  return scene;
}

}  // namespace

// The drawer scenes differ only in status and appearance. The two bubbles also differ in content:
// the light one is the plain bubble, the dark one has a thought being written.
std::vector<PanelScreenshot> askAiScreenshots() {
  return {
      drawerScene("ask-ai-drawer-streaming-light", AppAppearance::light, 200),
      drawerScene("ask-ai-drawer-streaming-dark", AppAppearance::dark, 200),
      drawerScene("ask-ai-drawer-error-light", AppAppearance::light, 503),
      drawerScene("ask-ai-drawer-error-dark", AppAppearance::dark, 503),
      bubbleScene("ask-ai-selection-bubble-light", AppAppearance::light, false),
      bubbleScene("ask-ai-selection-bubble-dark", AppAppearance::dark, true),
  };
}

}  // namespace ls
