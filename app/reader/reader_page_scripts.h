#pragma once

// The scripts that run inside the reader page. Three sit in the page head (they only define
// functions and document-level listeners); the selection-and-scroll script is injected by the web
// view host at document end, main frame only. They talk to the app only through the message
// channels "larkspanSelection" and "larkspanScrollPosition".

#include <string_view>

namespace ls::ReaderPageScripts {

std::string_view locateExcerptScript();
std::string_view focusBlockScript();
std::string_view imageLightboxScript();
std::string_view selectionAndScrollScript();

}  // namespace ls::ReaderPageScripts
