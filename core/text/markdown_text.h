#pragma once

// Plain text and addresses written into CommonMark so that every reader shows them as they are:
// the pieces the HTML converter builds its notes from, and the dangerous-address rule that
// outside Markdown is held to.

#include <string>
#include <string_view>

namespace ls::MarkdownText {

// CR LF and a lone CR, which CommonMark reads as line endings too, become LF.
std::string withLineFeeds(std::string_view text);

// How CommonMark's emphasis rules see a scalar next to a delimiter run.
enum class Flank { whitespace, punctuation, other };
Flank flankOf(char32_t c);

// Whether the address, as a page holds it (entities decoded), would run script or open a data:
// document when followed: javascript: and vbscript: always, data: for a link and for an image
// unless it is a raster image. Read as a browser reads it: leading blanks and controls and inner
// tabs and line breaks do not count, nor does letter case.
bool isDangerousAddress(std::string_view address, bool image);
// The same for a destination as Markdown text writes it, before escapes and entities are read: a
// scheme that an escape or an entity could spell counts as dangerous.
bool isDangerousDestination(std::string_view destination, bool image);

// The address as a link destination that reads back as it is: bare when it can be, else in angle
// brackets. Tabs and line breaks are dropped, as a browser drops them; other controls are
// percent-encoded.
std::string destination(std::string_view address);

// A code span showing the text as it is (its line breaks as spaces): delimited by a backtick run
// longer than any inside it, padded where an edge would otherwise be read as part of it.
std::string codeSpan(std::string_view code);

// The opening and closing line of a fenced block holding `code`: backticks, at least three and
// more than any run inside it, so that no line of the code can close it.
std::string fenceFor(std::string_view code);

// Plain text (one line) with every character that would act as Markdown escaped: emphasis,
// code, link and HTML characters, entity-like "&", a closing "!" (a link may follow), and, when the text begins a line
// (`atLineStart`), what would open a heading, quote, list, rule or setext underline there.
// Intraword "_" stays as it is: it opens nothing.
void appendEscaped(std::string& out, std::string_view text, bool atLineStart);

// A whole plain text: every line escaped as the start of a line, its leading blanks dropped (they
// would make code), line endings read as CommonMark reads them.
std::string escapedText(std::string_view text);

}  // namespace ls::MarkdownText
