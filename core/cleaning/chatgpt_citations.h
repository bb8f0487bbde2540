#pragma once

// Steps of the ChatGPT citation passes (site_normalizers.h): small inline source links become
// citation capsules, and citation cards are gathered into one list of sources at the end.

#include <optional>
#include <string>
#include <string_view>

namespace ls::html {
class Element;
}

namespace ls {

struct ChatGPTCitationSource {
  std::string href;   // the normalised link target
  std::string title;  // the display title
  bool operator==(const ChatGPTCitationSource&) const = default;
};

// A link made of one site icon and a short label: a candidate for a capsule.
bool isChatGPTInlineCitationCapsuleAnchor(const html::Element& link);
bool isChatGPTCitationFaviconImage(const html::Element& image);
// Whether the element, or an ancestor below `container`, is described as a citation or source.
bool isInsideChatGPTCitationCardBlock(const html::Element& element, const html::Element& container);
// Whether class, id, role, aria-label or data-testid mention a citation, source, reference or quote.
bool chatGPTCitationCardDescriptorMatches(const html::Element& element);
// A new, detached capsule for the link: its icon, domain label and count label.
html::Element* chatGPTCitationCapsule(const html::Element& link, std::string_view href);
// The outermost of a chain of spans that each hold nothing but the link (or the link itself).
html::Element* outermostSingleChildSpanWrapper(html::Element& link, const html::Element& container);

bool isChatGPTCitationCard(const html::Element& element);
bool hasChatGPTCitationCardAncestor(const html::Element& element);
html::Element* chatGPTCitationAnchor(const html::Element& element);
std::optional<ChatGPTCitationSource> chatGPTCitationSource(const html::Element& card,
                                                           std::optional<std::string_view> baseUrl);
std::string chatGPTCitationTitle(const html::Element& anchor, std::string_view href);
// The title without a trailing copy of the link's address or host; empty when it is nothing else.
std::string trimmingTrailingCitationLocation(std::string_view title, std::string_view href, std::string_view host);

}  // namespace ls
