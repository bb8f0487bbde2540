#pragma once

// Text from outside (pages, the AI) made safe to put into a Markdown note that other programs
// render. No raw HTML: every "<" that could open a tag, a comment, a declaration or an autolink
// gets Markdown's backslash escape, except inside a fenced code block, which renderers show as
// it is. No fence left open: an open fenced block is closed at the end, so it cannot swallow the
// rest of the note, and a run of three backticks or tildes that this text does not use as one of
// its own fences is escaped, so that no renderer can read a fence where this text sees none.
//
// Only top-level fences count, opened at the first column of a line: a renderer reads such a line
// as an opening fence in every context, and their closing lines follow one rule everywhere.
// Fences inside lists or quotes come out escaped (their code then shows the backslashes).
// No link or link definition whose destination could run script (javascript:, vbscript:, data:):
// its "(" or ":" after the "]" is escaped. Lines end at LF, CR LF and a lone CR alike, as in every
// renderer, and come out ending in LF. Idempotent: escaping an escaped text changes nothing.

#include <string>
#include <string_view>

namespace ls::MarkdownOutsideText {

// `atLineStart`: whether the text begins at the start of a line of the note; when it does not
// (after "> " or "# "), it opens no fence at all: text may follow it on its last line, where a
// closing fence would not close.
std::string escaped(std::string_view text, bool atLineStart = true);

// The text with a closing line added when it ends inside a fenced code block (as above, but a
// fence may open up to three spaces in, as renderers read it); otherwise unchanged but for its
// line endings, which become LF.
std::string withFencesClosed(std::string_view text);

}  // namespace ls::MarkdownOutsideText
