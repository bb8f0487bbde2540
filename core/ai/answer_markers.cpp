/*
 * Separates what the reader should see in a stored answer from the markers around it. parse cuts
 * out the follow-up block, strip removes the sign of an interruption, and ended writes that sign
 * in the form strip recognises later. readableAnswer chains parse and strip.
 */
#include "core/ai/answer_markers.h"

#include <algorithm>

#include "core/text/markdown_outside_text.h"
#include "core/text/text.h"

namespace ls {

ParsedAnswer FollowUpExtractor::parse(std::string_view answer) {
  const auto open = answer.find(openMarker);
  if (open == std::string_view::npos) return {std::string(answer), {}};
  const auto before = answer.substr(0, open);
  const auto rest = answer.substr(open + openMarker.size());
  const auto close = rest.find(closeMarker);
  const auto block = close == std::string_view::npos ? rest : rest.substr(0, close);
  const auto tail = close == std::string_view::npos ? std::string_view() : rest.substr(close + closeMarker.size());

  ParsedAnswer parsed;
  std::size_t start = 0;
  // With "a\nb" the passes start at 0 and 2, and the next start, 4, ends the loop. An empty block
  // gets one pass, which adds nothing.
  while (start <= block.size()) {
    const auto end = std::min(block.find('\n', start), block.size());
    auto line = text::trimWhitespace(block.substr(start, end - start));
    if (!line.empty()) parsed.followUps.push_back(std::move(line));
    start = end + 1;
  }
  parsed.visibleContent = text::trimWhitespace(std::string(before) + std::string(tail));
  return parsed;
}

InterruptedAnswerMarker::Stripped InterruptedAnswerMarker::strip(std::string_view text) {
  if (const auto at = text.find(marker); at != std::string_view::npos) {
    std::string rest(text.substr(0, at));
    rest += text.substr(at + marker.size());
    return {text::trimWhitespace(rest), true};
  }
  const std::string trimmed = text::trimWhitespace(text);
  const std::string_view body(trimmed);
  // The size test keeps the index of the preceding character in range. The note must stand on its
  // own line, so a text that is only the note, or has it at the end of a sentence, is not taken as
  // interrupted.
  if (body.size() > note.size() && body.ends_with(note) && body[body.size() - note.size() - 1] == '\n')
    return {text::trimWhitespace(body.substr(0, body.size() - note.size())), true};
  return {std::string(text), false};
}

std::string InterruptedAnswerMarker::ended(std::string_view partial) {
  return MarkdownOutsideText::withFencesClosed(text::trimWhitespace(partial)) + "\n\n" + std::string(note);
}

std::string InterruptedAnswerMarker::inWords(std::string_view stored) {
  const Stripped stripped = strip(stored);
  return stripped.interrupted ? ended(stripped.visible) : std::string(stored);
}

InterruptedAnswerMarker::Stripped readableAnswer(std::string_view stored) {
  InterruptedAnswerMarker::Stripped answer = InterruptedAnswerMarker::strip(FollowUpExtractor::parse(stored).visibleContent);
  // strip returns a text without markers untrimmed, so it is trimmed here.
  answer.visible = text::trimWhitespace(answer.visible);
  return answer;
}

}  // namespace ls
