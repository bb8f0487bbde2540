#pragma once

// The markers the in-tab capture script writes on the article element of a ChatGPT conversation:
// whether the whole active conversation was captured, whether the page held still while it was
// read, why a capture is incomplete, the role of every turn and a fingerprint of the active
// branch. They are read and held to their forms here; the quality gate decides what follows.
// Pure functions; callable from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/raw_value.h"

namespace ls {

struct WrappedHtml;

enum class ChatGPTCaptureCompleteness { complete, incomplete };
enum class ChatGPTCaptureStability { stable, unstable };
enum class ChatGPTCaptureRole { user, assistant };
enum class ChatGPTCaptureIncompleteReason {
  fallbackWithoutRoles,
  roleMissing,
  captureOverLimit,
  unstable,
  emptyConversation,
  invalidMetadata,
};

std::string_view toRaw(ChatGPTCaptureCompleteness value);
std::string_view toRaw(ChatGPTCaptureStability value);
std::string_view toRaw(ChatGPTCaptureRole value);
std::string_view toRaw(ChatGPTCaptureIncompleteReason value);

template <> std::optional<ChatGPTCaptureCompleteness> fromRaw<ChatGPTCaptureCompleteness>(std::string_view raw);
template <> std::optional<ChatGPTCaptureStability> fromRaw<ChatGPTCaptureStability>(std::string_view raw);
template <> std::optional<ChatGPTCaptureRole> fromRaw<ChatGPTCaptureRole>(std::string_view raw);
template <> std::optional<ChatGPTCaptureIncompleteReason> fromRaw<ChatGPTCaptureIncompleteReason>(std::string_view raw);

struct ChatGPTCaptureMetadata {
  ChatGPTCaptureCompleteness completeness = ChatGPTCaptureCompleteness::incomplete;
  ChatGPTCaptureStability stability = ChatGPTCaptureStability::unstable;
  // Always absent when complete.
  std::optional<ChatGPTCaptureIncompleteReason> reason = ChatGPTCaptureIncompleteReason::invalidMetadata;
  // Turns announced by the capture; never negative.
  std::int64_t turnCount = 0;
  // The role of each turn in order, from the turn manifest; may be empty when incomplete.
  std::vector<ChatGPTCaptureRole> roles;
  // As the capture script wrote it; only its form is checked.
  std::optional<std::string> activeBranchFingerprint;

  bool requiresReview() const { return completeness == ChatGPTCaptureCompleteness::incomplete; }

  // Markers that are present but unusable (malformed, contradictory or duplicated).
  static ChatGPTCaptureMetadata invalid() { return {}; }

  bool operator==(const ChatGPTCaptureMetadata&) const = default;
};

// Nothing for a URL that is not a ChatGPT page and for HTML without a marker element (an article
// carrying "data-ls-capture-completeness"); the invalid value for two or more marker elements or
// markers that fail any check; otherwise the metadata the markers describe.
std::optional<ChatGPTCaptureMetadata> chatGPTCaptureMetadata(std::string_view html, std::string_view sourceUrl);
std::optional<ChatGPTCaptureMetadata> chatGPTCaptureMetadata(const WrappedHtml& html, std::string_view sourceUrl);

// Whether the cleaned HTML's turn sections (section elements carrying "data-ls-turn", in document
// order) hold exactly the metadata's roles. A section whose turn is neither "user" nor
// "assistant" makes the answer false; no sections match only metadata without roles.
bool completeChatGPTMetadataMatchesStoredTurns(const ChatGPTCaptureMetadata& metadata, std::string_view html);
bool completeChatGPTMetadataMatchesStoredTurns(const ChatGPTCaptureMetadata& metadata, const WrappedHtml& html);

}  // namespace ls
