#pragma once

// The scripts that run inside the reader page. Three sit in the page head (they only define
// functions and document-level listeners); the selection-and-scroll script is injected by the web
// view host at document end, main frame only. They talk to the app only through the message
// channels "larkspanSelection" and "larkspanScrollPosition".

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ls::ReaderPageScripts {

std::string_view locateExcerptScript();
std::string_view focusBlockScript();
std::string_view imageLightboxScript();
std::string_view selectionAndScrollScript();

// The head scripts as the page loads them, in page order: files of the reader's page scheme
// ("larkspan-reader://page/scripts/<name>"), since the page's policy runs no inline script.
struct HeadScript {
  std::string_view fileName;
  std::string_view (*source)();
};
inline constexpr std::array<HeadScript, 3> kHeadScripts = {{{"locate-excerpt.js", &locateExcerptScript},
                                                            {"focus-block.js", &focusBlockScript},
                                                            {"image-lightbox.js", &imageLightboxScript}}};
inline constexpr std::string_view kHeadScriptFolder = "/scripts/";
// The address the page loads a head script from.
std::string headScriptAddress(std::string_view fileName);
// The script a path of the page scheme names ("/scripts/<name>"); none for any other path.
std::optional<std::string_view> headScriptAt(std::string_view path);

}  // namespace ls::ReaderPageScripts
