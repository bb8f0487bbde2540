#pragma once

// Pasted text (a clipboard HTML fragment, a whole document, Markdown or plain text) as HTML for
// the import. The result is not clean: every caller hands it to the sanitiser.

#include <optional>
#include <string>
#include <string_view>

#include "app/ui/markdown_block_parser.h"

namespace ls::PasteMarkupConverter {

std::string htmlForImport(std::string_view pasted);

std::optional<std::string> clipboardHtmlFragment(std::string_view text);
std::string markdownToHtml(std::string_view markdown);
std::string html(const MarkdownBlock& block);
std::string inlineHtml(std::string_view markdown);

}  // namespace ls::PasteMarkupConverter
