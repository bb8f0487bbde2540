// The texts the messages client sends, and how it reads the models' JSON answers.

#include <algorithm>
#include <cmath>

#include "core/ai/claude_answers.h"
#include "core/json/json.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Counted in graphemes; a longer sentence is not sent as context.
constexpr std::size_t kSentenceLimit = 400;
// How much of the conversation so far goes back to the model with a new question.
constexpr std::size_t kPriorMessagesSent = 10;
// Counted in graphemes for each message, so the history holds at most 10 × 4000 = 40,000 of them,
// besides the speaker labels.
constexpr std::size_t kPriorMessageCharacters = 4000;

// A stored answer keeps its follow-up block for the transcript; the model needs only the answer.
std::string withoutFollowUps(const std::string& content) {
  // The body is matched lazily, so it stops at the first closing marker and text between two
  // blocks survives. The $ branch lets a block match when the answer broke off before its closing
  // marker.
  static const Regex block(R"(\[\[SUGGESTED_FOLLOWUPS\]\][\s\S]*?(\[\[/SUGGESTED_FOLLOWUPS\]\]|$))");
  return text::trimWhitespace(block.replaceAll(content, ""));
}

// Covers the full-width Chinese marks and their ASCII counterparts.
bool isSentenceEnd(char32_t c) { return c == U'。' || c == U'！' || c == U'？' || c == U'.' || c == U'!' || c == U'?'; }

// Splits after each sentence end and the white space behind it.
std::vector<std::string> sentencesOf(const std::string& text) {
  std::vector<std::string> pieces;
  // Each sentence mark is a single UTF-16 unit and no surrogate half equals one, so a cut never
  // falls inside a character.
  const std::u16string units = text::toUtf16(text);
  std::u16string current;
  for (std::size_t i = 0; i < units.size(); ++i) {
    current += units[i];
    if (!isSentenceEnd(units[i])) continue;
    // The white space is taken into the piece just ended, so the next one starts at its first
    // word. "好。 真的吗？是" gives "好。", "真的吗？" and "是".
    while (i + 1 < units.size() && (units[i + 1] == u' ' || units[i + 1] == u'\n' || units[i + 1] == u'\t')) {
      current += units[++i];
    }
    pieces.push_back(text::fromUtf16(current));
    current.clear();
  }
  // Text after the last mark counts as a sentence too.
  if (!current.empty()) pieces.push_back(text::fromUtf16(current));
  std::vector<std::string> sentences;
  for (const auto& piece : pieces) {
    std::string trimmed = text::trimWhitespace(piece);
    if (!trimmed.empty()) sentences.push_back(std::move(trimmed));
  }
  return sentences;
}

}  // namespace

// Finds the sentence around a selection, to be sent as extra context. Nothing is returned when the
// sentence would add too little to the selection.
std::optional<std::string> ClaudeClient::findSurroundingSentence(std::string_view text, std::string_view excerpt) {
  const std::string needle = text::trimWhitespace(excerpt);
  if (needle.empty()) return std::nullopt;
  // collapsed() leaves one blank for each run of white space, so the sentence ends below are
  // followed by at most one.
  const std::string flat = text::collapsed(text);
  if (!text::contains(flat, needle)) return std::nullopt;
  for (const auto& sentence : sentencesOf(flat)) {
    // The first sentence that holds the excerpt decides, even if the same words come again later.
    if (!text::contains(sentence, needle)) continue;
    if (sentence == needle) return std::nullopt;
    const std::size_t length = text::graphemeCount(sentence);
    // Two more graphemes are hardly more than punctuation: an excerpt of 5 in a sentence of 6 or 7
    // gives nothing, in one of 8 it gives the sentence.
    if (length <= text::graphemeCount(needle) + 2) return std::nullopt;
    if (length <= kSentenceLimit) return sentence;
    // Over the limit, the excerpt itself stands in for its sentence.
    return needle;
  }
  // Reached when the excerpt runs across a sentence end: the flat text holds it, but no single
  // sentence does.
  return std::nullopt;
}

std::string ClaudeClient::buildAskSystemPrompt() {
  // The marker pair asked for here must stay the same as the one withoutFollowUps cuts out, or old
  // suggestions would go back to the model as part of the answers.
  return "你是「栖铃」的阅读助手，帮助读者理解他正在读的这篇文章。\n"
         "\n"
         "## 回答原则\n"
         "- 以文章内容为依据；文章没有写到的，要明确说明，并把你的推断和原文事实分开。\n"
         "- 读者选中了文字时，先围绕选中的文字和它所在的句子回答。\n"
         "- 给出了聚焦段落时，围绕这一段和它的前后文回答。\n"
         "- 参考读者的笔记、摘抄和之前的对话，不要重复已经说过的内容。\n"
         "- 用简体中文回答（读者用其他语言提问时随读者），简明扼要，可以使用 Markdown。\n"
         "\n"
         "## 追问建议\n"
         "在回答的最末尾，给出两到三个读者接下来可能想问的简短问题，每行一个，"
         "放在单独一行的 [[SUGGESTED_FOLLOWUPS]] 和单独一行的 [[/SUGGESTED_FOLLOWUPS]] 之间，例如：\n"
         "[[SUGGESTED_FOLLOWUPS]]\n"
         "第一个追问\n"
         "第二个追问\n"
         "[[/SUGGESTED_FOLLOWUPS]]\n"
         "追问不要重复已经回答过的内容。客户端会把这一段变成可点击的追问按钮，读者看不到这两行标记。\n";
}

// Builds the message as "## " sections from the article down to the question. Optional parts that
// are blank get no heading, so the model never sees an empty section.
std::string ClaudeClient::buildAskUserMessage(const ArticleAskContext& context, const std::string& question) {
  std::string out;
  // The blank line goes in front of each section but the first, so the message neither starts nor
  // ends with one.
  const auto section = [&out](std::string_view heading, std::string_view body) {
    if (!out.empty()) out += "\n\n";
    out += "## ";
    out += heading;
    out += "\n";
    out += body;
  };
  std::string about = "标题：" + (text::isBlank(context.title) ? std::string("（无标题）") : context.title);
  if (!text::isBlank(context.sourceDomain)) about += "\n来源：" + context.sourceDomain;
  section("文章", about);
  if (context.focusBlock && !text::isBlank(context.focusBlock->centerBlock)) {
    const FocusBlockContext block =
        FocusBlockFraming::trim(*context.focusBlock, AskContextBudget::focusBlockContextCharBudget);
    std::string body;
    // Previous and next are tested on the trimmed copy, so a neighbour that trimming left blank
    // gets no label.
    if (!text::isBlank(block.previousBlock)) body += "【上一段】\n" + block.previousBlock + "\n\n";
    body += "【聚焦段】\n" + block.centerBlock;
    if (!text::isBlank(block.nextBlock)) body += "\n\n【下一段】\n" + block.nextBlock;
    section("聚焦段落", body);
  }
  if (!text::isBlank(context.articleText)) {
    // Only whether there is a notice matters here: it switches to the heading that tells the model
    // it sees an excerpt and how long that is.
    const bool cut = AskContextBudget::truncationNotice(context.articleText).has_value();
    section(cut ? "正文（节选，前 " + std::to_string(AskContextBudget::articleTextLimit) + " 字）" : std::string("正文"),
            AskContextBudget::limitedArticleText(context.articleText));
  }
  if (!text::isBlank(context.selectedText)) {
    std::string body = context.selectedText;
    // The sentence is sent only along with a selection; by itself it would have nothing to
    // explain.
    if (context.surroundingSentence && !text::isBlank(*context.surroundingSentence)) {
      body += "\n\n所在句子：" + *context.surroundingSentence;
    }
    section("读者选中的文字", body);
  }
  if (context.readerNote && !text::isBlank(*context.readerNote)) section("读者笔记", *context.readerNote);
  std::string excerpts;
  for (const auto& excerpt : context.highlightExcerpts) {
    if (text::isBlank(excerpt)) continue;
    if (!excerpts.empty()) excerpts += "\n";
    // Collapsing removes line breaks, so each excerpt stays one list item.
    excerpts += "- " + text::collapsed(excerpt);
  }
  if (!excerpts.empty()) section("读者摘抄", excerpts);
  std::vector<const AiConversationMessage*> recent;
  // Walks back from the newest message and skips blank ones without counting them, so up to ten
  // messages with text are kept. The pointers refer into context.priorMessages, which must not
  // change until the history is built.
  for (auto it = context.priorMessages.rbegin(); it != context.priorMessages.rend() && recent.size() < kPriorMessagesSent;
       ++it) {
    if (!text::isBlank(it->content)) recent.push_back(&*it);
  }
  if (!recent.empty()) {
    std::string history;
    // The list is newest first, so reading it backwards restores the order of the conversation.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
      const bool isAnswer = (*it)->role == AiConversationMessage::Role::assistant;
      // Follow-ups are cut before the length limit is applied, so they use up none of the 4000
      // graphemes.
      const std::string content = isAnswer ? withoutFollowUps((*it)->content) : text::trimWhitespace((*it)->content);
      if (!history.empty()) history += "\n\n";
      history += isAnswer ? "助手：" : "读者：";
      history += text::graphemePrefix(content, kPriorMessageCharacters);
    }
    section("之前的对话", history);
  }
  section("问题", question);
  return out;
}

namespace claude_wire {

// Takes the span from the first "{" to the last "}", which drops a code fence or a sentence the
// model put around the object. Whether the span is valid JSON is for the caller to find out.
std::string jsonObjectIn(std::string_view answer) {
  const std::size_t open = answer.find('{');
  const std::size_t close = answer.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    throw JsonError("AI 的回答里没有 JSON 对象");
  }
  return std::string(answer.substr(open, close - open + 1));
}

InvestmentRelevanceScore parseRelevance(std::string_view answer) {
  const std::optional<Json> json = parseJson(jsonObjectIn(answer));
  if (!json || !json->is_object()) throw JsonError("AI 的评分不是 JSON 对象");
  const auto score = json->find("score");
  const auto reason = json->find("reason");
  double value = 0;
  // Models sometimes quote the number, so both 85 and "85" are accepted.
  if (score != json->end() && score->is_number()) {
    value = score->get<double>();
  } else if (score != json->end() && score->is_string()) {
    try {
      std::size_t used = 0;
      const std::string textScore = text::trimWhitespace(score->get<std::string>());
      value = std::stod(textScore, &used);
      // stod stops quietly at the first character it cannot use. For "85/100" it uses 2 of 6
      // characters, and the mismatch refuses the answer instead of taking 85.
      if (used != textScore.size()) throw JsonError("bad score");
    } catch (const std::exception&) {
      throw JsonError("AI 的评分不是数字");
    }
  } else {
    throw JsonError("AI 的评分缺少 score");
  }
  // stod also reads "nan" and "inf", and clamp would let a NaN through, so this test has to come
  // first.
  if (!std::isfinite(value)) throw JsonError("AI 的评分不是有限的数字");
  if (reason == json->end() || !reason->is_string()) throw JsonError("AI 的评分缺少 reason");
  // An out-of-range score is pulled in, not refused: 120 becomes 100 and -5 becomes 0.
  return {std::clamp(value, 0.0, 100.0), "AI：" + text::trimWhitespace(reason->get<std::string>())};
}

// Both fields must be there as strings, though either may be empty. The key names are those
// translationUserMessage asks for.
TranslationResult parseTranslation(std::string_view answer) {
  const std::optional<Json> json = parseJson(jsonObjectIn(answer));
  if (!json || !json->is_object()) throw JsonError("AI 的译文不是 JSON 对象");
  const auto title = json->find("translated_title");
  const auto content = json->find("translated_content");
  if (title == json->end() || !title->is_string() || content == json->end() || !content->is_string()) {
    throw JsonError("AI 的译文缺少 translated_title 或 translated_content");
  }
  return {text::trimWhitespace(title->get<std::string>()), text::trimWhitespace(content->get<std::string>())};
}

std::string relevanceSystemPrompt() {
  return "你是投资研究助理，判断一篇文章对投资决策有多大参考价值。只输出一个 JSON 对象，不要输出任何其他内容。";
}

std::string relevanceUserMessage(std::string_view title, std::string_view excerpt, std::string_view sourceDomain) {
  // The adjacent literals join into one before any +, and the std::string copy of the title is
  // what makes the + chain valid. "score" and "reason" must match what parseRelevance looks up.
  return "请评估下面这篇文章对投资决策的帮助程度：0 表示毫无帮助，100 表示极有帮助；"
         "用一句简短的中文说明理由。\n"
         "只输出 JSON：{\"score\": 0 到 100 的数字, \"reason\": \"理由\"}\n\n"
         "标题：" + std::string(title) + "\n来源：" + std::string(sourceDomain) + "\n摘录：\n" + std::string(excerpt);
}

std::string translationSystemPrompt() {
  return "你是专业的中英翻译。把文章译成通顺、准确的简体中文，保留段落划分，不增删内容。"
         "只输出一个 JSON 对象，不要输出任何其他内容。";
}

std::string translationUserMessage(std::string_view title, std::string_view content) {
  // The title and the content go in whole; no length limit is applied here.
  return "把下面的标题和正文译成简体中文。\n"
         "只输出 JSON：{\"translated_title\": \"译后的标题\", \"translated_content\": \"译后的正文\"}\n\n"
         "标题：" + std::string(title) + "\n正文：\n" + std::string(content);
}

}  // namespace claude_wire
}  // namespace ls
