#pragma once

// Stored reader HTML to Markdown for the vault export. A small converter for the reader's
// dialect: headings, paragraphs and containers, lists with nesting, block quotes, preformatted
// blocks, rules, figures, images, links and the strong, emphasis and code marks; everything else
// comes out as its text. It writes no tables and no language tags on code fences. What it writes
// reads back in every CommonMark reader as the page reads: the article's text is escaped where
// it would act as Markdown, emphasis is placed where the flanking rules let it open and close,
// fences and code spans outlast the backticks they hold, and no raw HTML, no javascript:,
// vbscript: or data: link gets through.
//
// Stateless and safe to call from any thread at the same time.

#include <span>
#include <string>
#include <string_view>

namespace ls::html {
class Element;
}

namespace ls::HtmlToMarkdown {

// Never throws. HTML that cannot be parsed comes back unchanged. Any bytes are accepted, and
// the walk over the tree uses no recursion, so no depth of nesting can exhaust the stack.
//
// Lists and block quotes nested more than kMaxMarkedNestingDepth levels deep render their
// deeper levels at that depth's indentation and quote prefix: every level adds a prefix to each
// of its lines, so a contrived page could otherwise blow a few megabytes up into gigabytes.
std::string convert(std::string_view html);
// The same over a tree already parsed: the element's children are rendered as convert renders
// those of its wrapper.
std::string convert(const html::Element& container);

inline constexpr int kMaxMarkedNestingDepth = 32;

// The element names that count as blocks when deciding whether a container holds blocks.
std::span<const std::string_view> blockTags();

}  // namespace ls::HtmlToMarkdown
