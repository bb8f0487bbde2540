#pragma once

// The line rules that rebuild an X post's text from the line-broken text the browser rendered:
// when a line starts a new paragraph and when it continues the one being built.
// normalizeXTweetTextLayout (site_normalizers.h) applies them.

#include <string>
#include <string_view>

namespace ls {

// Whether `next` opens a new paragraph after `paragraph`, whose last line was `previous`.
bool xRenderedLineShouldStartNewParagraph(std::string_view paragraph, std::string_view previous,
                                          std::string_view next);
// Whether `next` reads as the continuation of the sentence that `previous` and `accumulated` began.
bool xRenderedLineLooksLikeContinuation(std::string_view previous, std::string_view accumulated,
                                        std::string_view next);
// The two fragments trimmed and joined by one space (either alone when the other is empty).
std::string xJoinRenderedInlineFragment(std::string_view a, std::string_view b);
// A line that is only a mention, a cash tag or a bare URL scheme.
bool xRenderedInlineToken(std::string_view text);
bool xRenderedLineStartsSentence(std::string_view text);
bool xRenderedLineEndsSentence(std::string_view text);

}  // namespace ls
