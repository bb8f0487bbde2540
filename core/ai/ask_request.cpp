/*
 * Serialises an ask into the relay's compact JSON body. The article context is built first, field
 * by field, then the earlier messages in their given order, and both are moved into the body.
 */
#include "core/ai/ask_request.h"

#include "core/json/json.h"

namespace ls {
namespace {

// Only an absent value is left out; a present but empty string is still written.
void putIfPresent(Json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

}  // namespace

std::string AskRequest::encoded() const {
  // Starting from an explicit object makes a context without fields encode as {}; the array below
  // likewise gives [] when there are no earlier messages.
  Json context = Json::object();
  putIfPresent(context, "title", articleContext.title);
  putIfPresent(context, "sourceDomain", articleContext.sourceDomain);
  putIfPresent(context, "articleText", articleContext.articleText);
  putIfPresent(context, "selectedText", articleContext.selectedText);
  putIfPresent(context, "surroundingSentence", articleContext.surroundingSentence);
  putIfPresent(context, "readerNote", articleContext.readerNote);
  if (articleContext.highlightExcerpts) context["highlightExcerpts"] = *articleContext.highlightExcerpts;
  if (const auto& block = articleContext.focusBlock) {
    context["focusBlock"] = {
        {"previousBlock", block->previousBlock}, {"centerBlock", block->centerBlock}, {"nextBlock", block->nextBlock}};
  }
  Json messages = Json::array();
  for (const auto& message : priorMessages) messages.push_back({{"role", message.role}, {"content", message.content}});
  const Json body = {{"promptVersion", promptVersion},
                     {"question", question},
                     {"articleContext", std::move(context)},
                     {"priorMessages", std::move(messages)}};
  return dumpCompact(body);
}

}  // namespace ls
