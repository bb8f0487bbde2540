/*
 * Asks an AI model for an article's archive metadata and turns its reply into a result. Both
 * assistants build the same prompt and hand the reply text to the same parser, which falls back to
 * a default result when the text cannot be read. The relay path collects streamed pieces and races
 * the call against a watchdog thread; a stop source shared by caller and watchdog ends the call,
 * and a mutex settles which side finished first. The other path makes one plain call and leaves
 * its errors to the caller.
 */
#include "core/knowledge/ai_export_assistant.h"

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/ai/ai_proxy_client.h"
#include "core/ai/answer_markers.h"
#include "core/ai/ask_context.h"
#include "core/ai/claude_client.h"
#include "core/json/json.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// The JSON keys named here are the ones decodeReply looks up, so a renamed key has to change in
// both places. The numbers under highlightUsages refer to the numbered excerpts that buildPrompt
// appends later.
constexpr std::string_view kPromptHead[] = {
    "请为下面的阅读笔记生成用于 Obsidian 归档的结构化元数据。",
    "",
    "输出必须是严格合法的 JSON，不要 markdown 代码块，不要额外解释。JSON 结构如下：",
    "{",
    "  \"topic\": \"10字以内中文主题，必须具体到领域或场景\",",
    "  \"tags\": [\"3-6个中文标签，贴合本篇具体内容\"],",
    "  \"articleSummary\": \"80字以内；沉淀导向——含一个用向动词（用于/帮我/可以应用在…），讲这篇对我有什么用、为什么值得存\",",
    "  \"articleUsage\": \"一句话讲这篇文章整体的具体应用场景/用途（40字内）；必须以「用于/可用来/帮助…」这类用向动词开头或包含之；不要复述文章标题；禁空泛词（很有价值/值得一读/值得收藏/有用/有帮助）。没有明确用途就留空字符串\",",
    "  \"highlightUsages\": {",
    "    \"1\": \"第1条摘抄的应用场景（50字内）\",",
    "    \"2\": \"第2条摘抄的应用场景（50字内）\"",
    "  },",
    "  \"relatedTopics\": [\"2-3个相关中文主题，用于Obsidian双向链接\"]",
    "}",
    "",
    "【质量要求（必须遵守）】",
    "- topic 必须具体到领域或场景，禁止「科技」「阅读」「文章」以及「生活」「商业」「成长」这类空泛大词（例：用「稳定币分发」而非「金融」，用「深度工作流」而非「效率」，用「Swift并发模型」而非「编程」）。",
    "- tags 用 3-6 个中文词，贴合本篇具体内容，不要英文、不要 snake_case、不要空泛大词。",
    "- articleSummary 是沉淀导向，≤80 字，且必须含至少一个用向动词（用于 / 帮我 / 可以应用在 / 用来 / 借鉴），明确说明这篇将来怎么用；不要复述文章观点本身。",
    "- articleUsage 是一句话（≤40 字），必须以「用于 / 可用来 / 帮助」这类用向动词开头或包含之，讲这篇整体将来怎么用；不要复述文章标题；禁空泛词（很有价值 / 值得一读 / 值得收藏 / 有用 / 有帮助）。",
    "- relatedTopics 用中文，用于 Obsidian 双向链接。",
    "",
    "如果某条摘抄不需要应用场景，对应值留空字符串。",
    "如果信息不足，topic返回\"未分类\"，tags和relatedTopics返回空数组。",
    "",
};

// The limit counts user-perceived characters, so none is split. With a limit of 300, a text of 300
// comes back unchanged and one of 301 becomes its first 300 plus an ellipsis, which is not counted
// in the limit.
std::string cut(std::string_view text, std::size_t limit) {
  std::string prefix = text::graphemePrefix(text, limit);
  if (prefix.size() == text.size()) return std::string(text);
  return prefix + "\u2026";
}

// Compiled once, on first use, and shared by later calls.
const Regex& openingFence() {
  static const Regex regex("^```(?:json)?\\s*");
  return regex;
}

const Regex& closingFence() {
  static const Regex regex("\\s*```$");
  return regex;
}

// Expects a list that isStringArray has accepted, because get throws on an element of another
// type.
std::vector<std::string> trimmedNonEmpty(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list)
    if (std::string value = text::trimWhitespace(item.get<std::string>()); !value.empty()) out.push_back(std::move(value));
  return out;
}

bool isStringArray(const Json& value) {
  if (!value.is_array()) return false;
  for (const Json& item : value)
    if (!item.is_string()) return false;
  return true;
}

// The reply's object, read strictly: every required key present with its JSON type.
std::optional<ExportAssistantResult> decodeReply(std::string_view text, const std::vector<Highlight>& highlights) {
  std::optional<Json> json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  const Json& object = *json;
  // The returned pointer points into json and is valid only while that value lives. Null means the
  // key is absent, which is different from a key holding a JSON null.
  const auto member = [&](const char* key) -> const Json* {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  };
  const Json* topic = member("topic");
  const Json* tags = member("tags");
  const Json* summary = member("articleSummary");
  const Json* usage = member("articleUsage");
  const Json* usages = member("highlightUsages");
  const Json* related = member("relatedTopics");
  if (!topic || !topic->is_string() || !tags || !isStringArray(*tags) || !summary || !summary->is_string() ||
      !usages || !usages->is_object() || !related || !isStringArray(*related))
    return std::nullopt;
  // articleUsage is the one lenient key: it may be missing or null, and the result then keeps its
  // default. A number or a list there still rejects the whole reply.
  if (usage && !usage->is_null() && !usage->is_string()) return std::nullopt;
  for (const auto& [key, value] : usages->items())
    if (!value.is_string()) return std::nullopt;

  ExportAssistantResult result;
  result.topic = text::trimWhitespace(topic->get<std::string>());
  if (result.topic.empty()) result.topic = "未分类";
  result.tags = trimmedNonEmpty(*tags);
  result.articleSummary = text::trimWhitespace(summary->get<std::string>());
  if (usage && usage->is_string()) result.articleUsage = text::trimWhitespace(usage->get<std::string>());
  // Reply keys count from 1 as in the prompt, while results are stored by highlight id: the
  // highlight at index 0 takes its text from key "1". A number the reply leaves out adds no entry,
  // and keys beyond the list are ignored.
  for (std::size_t i = 0; i < highlights.size(); ++i) {
    auto found = usages->find(std::to_string(i + 1));
    if (found != usages->end()) result.highlightUsages[highlights[i].id] = text::trimWhitespace(found->get<std::string>());
  }
  result.relatedTopics = trimmedNonEmpty(*related);
  return result;
}

bool steadyTimer(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate stays false, so a spurious wake-up cannot end the wait; only the elapsed time or
  // a stop request does. The last check tells these apart, and a stop wins if both have happened.
  return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

// Rethrows the stored exception only to reach its message. Something not derived from
// std::exception keeps the default description, and nothing leaves this function from the rethrow.
void logFailure(std::int64_t articleId, const std::exception_ptr& error) {
  std::string description = "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    description = e.what();
  } catch (...) {
  }
  ExportAssistantLog::logger().error(
      "AI suggest failed articleId=" + std::to_string(articleId) + " failure=" +
      std::string(ExportAssistantFailures::diagnosticLabel(ExportAssistantFailures::classify(error))) +
      " underlying=" + description);
}

}  // namespace

// An empty timer is replaced by steadyTimer, so suggest can call timer_ without checking it.
AiExportAssistant::AiExportAssistant(std::shared_ptr<const AiProxyClient> client, Timer timer)
    : client_(std::move(client)), timer_(timer ? std::move(timer) : Timer(steadyTimer)) {}

// Collects the prompt as lines and joins them with single line breaks at the end. The source,
// note, excerpt and conversation sections appear only when they have content, while the title and
// article sections are always written.
std::string AiExportAssistant::buildPrompt(const ExportAssistantRequest& request) {
  std::vector<std::string> lines(std::begin(kPromptHead), std::end(kPromptHead));
  lines.push_back("【文章标题】" + request.title);
  if (!request.sourceUrl.empty()) lines.push_back("【来源】" + request.sourceUrl);
  lines.push_back("【正文节选】");
  lines.push_back(cut(request.content, 8000));
  if (!text::isBlank(request.noteBody)) {
    lines.emplace_back();
    lines.push_back("【读者笔记】");
    lines.push_back(cut(request.noteBody, 1500));
  }
  if (!request.highlights.empty()) {
    lines.emplace_back();
    lines.push_back("【摘抄】");
    // These numbers are the keys the model answers with. The order must stay that of
    // request.highlights, or decodeReply would attach usages to the wrong highlights.
    for (std::size_t i = 0; i < request.highlights.size(); ++i)
      lines.push_back(std::to_string(i + 1) + ". " + request.highlights[i].excerpt);
  }
  if (request.aiConversation && !request.aiConversation->messages.empty()) {
    lines.emplace_back();
    lines.push_back("【AI对话要点】");
    const auto& messages = request.aiConversation->messages;
    // Keeps the last six messages: with 10 the loop starts at index 4, with 4 it starts at 0. The
    // comparison comes first because the subtraction is unsigned and would wrap for shorter lists.
    const std::size_t first = messages.size() > 6 ? messages.size() - 6 : 0;
    for (std::size_t i = first; i < messages.size(); ++i)
      lines.push_back((messages[i].role == AiConversationMessage::Role::user ? "问\uFF1A" : "答\uFF1A") +
                      cut(InterruptedAnswerMarker::inWords(messages[i].content), 300));
  }
  std::string prompt;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) prompt += '\n';
    prompt += lines[i];
  }
  return prompt;
}

// Fields without a usable value stay unset, including the domain when the address does not parse
// or has no host. The article text is passed whole here, whereas the prompt cuts it to 8000
// characters.
ArticleContextPayload AiExportAssistant::buildArticleContext(const ExportAssistantRequest& request) {
  ArticleContextPayload context;
  if (!request.title.empty()) context.title = request.title;
  if (std::optional<Url> url = Url::parse(request.sourceUrl); url && url->hasNonEmptyHost())
    context.sourceDomain = *url->host();
  if (!request.content.empty()) context.articleText = request.content;
  std::vector<std::string> excerpts;
  for (const Highlight& highlight : request.highlights) excerpts.push_back(highlight.excerpt);
  context.highlightExcerpts = std::move(excerpts);
  return context;
}

// Models often wrap JSON in a code fence despite the instruction, so one is removed before the
// strict read. The trim comes first because both the prefix test and the closing pattern need the
// fence at the very edge of the text.
ExportAssistantResult AiExportAssistant::parse(std::string_view raw, const std::vector<Highlight>& highlights) {
  std::string text = text::trimWhitespace(raw);
  if (text::startsWith(text, "```")) {
    text = openingFence().replaceFirst(text, "");
    text = closingFence().replaceFirst(text, "");
  }
  if (std::optional<ExportAssistantResult> result = decodeReply(text, highlights)) return *result;
  ExportAssistantLog::logger().error("AI suggest parse failed rawLen=" + std::to_string(text::graphemeCount(raw)) +
                                     " head=" + text::graphemePrefix(raw, 120));
  return ExportAssistantResult::fallback(highlights);
}

ExportAssistantResult AiExportAssistant::runStream(const AskRequest& request, const std::vector<Highlight>& highlights,
                                                   std::stop_token stop) const {
  std::string reply;
  // The relay's own error event ends the reading; the client returns after it.
  std::optional<AiProxyError> failure;
  try {
    client_->ask(
        request,
        [&](const AskStreamEvent& event) {
          if (event.kind == AskStreamEvent::Kind::delta) reply += event.text;
          // Keeps the first error event; a later one does not replace it.
          if (event.kind == AskStreamEvent::Kind::error && event.error && !failure) failure = *event.error;
        },
        stop);
  } catch (const AiProxyError& error) {
    // A stream that ends without its closing event is read as the whole reply.
    if (error.kind() != AiProxyError::Kind::connectionDropped || failure) throw;
  }
  // Reached when the client returned normally after an error event. Throwing here keeps a partly
  // collected reply from being parsed as a full one.
  if (failure) throw *failure;
  return parse(reply, highlights);
}

ExportAssistantResult AiExportAssistant::suggest(const ExportAssistantRequest& request, std::stop_token stop) const {
  AskRequest ask;
  ask.promptVersion = std::string(AskPromptProtocol::currentVersion);
  ask.question = buildPrompt(request);
  ask.articleContext = buildArticleContext(request);

  // The first of the call and the time limit to end decides; the other is stopped.
  std::stop_source call;
  // Links the caller's token to the inner source, so the caller and the watchdog can each end the
  // call. If the caller has already asked to stop, the callback runs at once and the call starts
  // out stopped.
  std::stop_callback forwardStop(stop, [&call] { call.request_stop(); });
  std::mutex mutex;
  bool finished = false;
  bool timedOut = false;
  const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(suggestTimeoutSeconds));
  std::jthread watchdog([&](std::stop_token watchdogStop) {
    // False means the wait was cut short because the call ended first, so there is nothing to time
    // out.
    if (!timer_(limit, watchdogStop)) return;
    std::lock_guard lock(mutex);
    // The timer may run out just as the call ends. Checking under the lock leaves one winner: once
    // finished is set, the watchdog can no longer report a timeout.
    if (finished) return;
    timedOut = true;
    call.request_stop();
  });

  std::exception_ptr error;
  std::optional<ExportAssistantResult> result;
  try {
    result = runStream(ask, request.highlights, call.get_token());
  } catch (...) {
    // The exception is held back because the watchdog must be stopped and joined before the
    // outcome is known.
    error = std::current_exception();
  }
  {
    std::lock_guard lock(mutex);
    finished = true;
  }
  watchdog.request_stop();
  // The thread uses local variables by reference, so it must end before they do. After the join,
  // timedOut can be read without the lock.
  watchdog.join();
  // A timeout replaces whatever the stopped call produced, be it a cancellation error or a reply
  // that still came through. The caller therefore sees the time limit and not its side effect.
  if (timedOut) error = std::make_exception_ptr(ExportAssistantTimeout(suggestTimeoutSeconds));
  if (!error) return std::move(*result);
  logFailure(request.articleId, error);
  std::rethrow_exception(error);
}

ClaudeExportAssistant::ClaudeExportAssistant(std::shared_ptr<const ClaudeClient> client) : client_(std::move(client)) {}

// The full prompt travels as the question and the article text goes along in the context. Since
// parse does not fail on bad replies, an unreadable answer gives the fallback while client errors
// pass straight through.
ExportAssistantResult ClaudeExportAssistant::suggest(const ExportAssistantRequest& request, std::stop_token stop) const {
  ArticleAskContext context;
  context.title = request.title;
  context.articleText = request.content;
  context.surroundingSentence = ClaudeClient::findSurroundingSentence(request.content, "");
  const std::string answer = client_->askQuestion(context, AiExportAssistant::buildPrompt(request), stop);
  return AiExportAssistant::parse(answer, request.highlights);
}

}  // namespace ls
