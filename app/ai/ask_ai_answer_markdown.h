#pragma once

// An answer's Markdown as display blocks for the transcript: the block parser's blocks, each with
// its inline Markdown turned into the small styled-text subset the view draws (bold, italic,
// struck, links). Every character of the answer is escaped; the only markup is what this writes,
// and a link is kept only for http and https addresses, so an answer can never inject markup,
// images or another scheme.

#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct AskAiAnswerBlock {
  enum class Kind { heading, paragraph, quote, list, code, rule };
  Kind kind = Kind::paragraph;
  int level = 0;       // heading
  std::string styled;  // styled text; a code block's own text, which the view shows as plain text

  friend bool operator==(const AskAiAnswerBlock&, const AskAiAnswerBlock&) = default;
};

struct AskAiAnswerMarkdown {
  static std::vector<AskAiAnswerBlock> blocks(std::string_view markdown);
  // One line of inline Markdown as escaped styled text.
  static std::string inlineStyled(std::string_view text);
  static std::string escaped(std::string_view text);
  static std::string kindName(AskAiAnswerBlock::Kind kind);
};

}  // namespace ls
