/*
 * Turns the markers of a ChatGPT capture into metadata and compares that metadata with the turns
 * stored in cleaned HTML. The public readers filter by URL and look for a single marker element;
 * readMarkers then parses its attributes one by one and checks them against each other. Absence
 * and failure are kept apart: no marker gives nothing, while a marker that breaks a rule gives the
 * invalid value, which counts as incomplete. The tables at the top hold the spelling of each enum
 * value and serve both this parsing and the public toRaw and fromRaw.
 */
#include "core/importing/chatgpt_capture_metadata.h"

#include <system_error>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/importing/import_source_hosts.h"
#include "core/importing/wrapped_html.h"
#include "core/json/json.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Spellings here and in the stability and reason tables must be lower case, because readMarkers
// lowercases those attributes before looking them up.
constexpr RawValues<ChatGPTCaptureCompleteness, 2> kCompleteness{{{
    {ChatGPTCaptureCompleteness::complete, "complete"},
    {ChatGPTCaptureCompleteness::incomplete, "incomplete"},
}}};

constexpr RawValues<ChatGPTCaptureStability, 2> kStability{{{
    {ChatGPTCaptureStability::stable, "stable"},
    {ChatGPTCaptureStability::unstable, "unstable"},
}}};

// Role text is looked up as it stands, without lowercasing, so "User" is refused in the manifest,
// the sequence and the turn sections.
constexpr RawValues<ChatGPTCaptureRole, 2> kRoles{{{
    {ChatGPTCaptureRole::user, "user"},
    {ChatGPTCaptureRole::assistant, "assistant"},
}}};

// The template argument is the number of rows, so a new reason needs both a row and a higher
// count.
constexpr RawValues<ChatGPTCaptureIncompleteReason, 6> kReasons{{{
    {ChatGPTCaptureIncompleteReason::fallbackWithoutRoles, "fallback_without_roles"},
    {ChatGPTCaptureIncompleteReason::roleMissing, "role_missing"},
    {ChatGPTCaptureIncompleteReason::captureOverLimit, "capture_over_limit"},
    {ChatGPTCaptureIncompleteReason::unstable, "unstable"},
    {ChatGPTCaptureIncompleteReason::emptyConversation, "empty_conversation"},
    {ChatGPTCaptureIncompleteReason::invalidMetadata, "invalid_metadata"},
}}};

// Splits at every separator, keeping empty pieces.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
  // The pieces are views into the given text, which must outlive them. There is at least one
  // piece: "" gives a single empty one, and "a,,b" gives three.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// "0:user,1:assistant": positions counting from 0 in order, roles spelled exactly.
std::optional<std::vector<ChatGPTCaptureRole>> parseChatGPTTurnManifest(std::string_view text) {
  std::vector<ChatGPTCaptureRole> roles;
  const auto pieces = splitKeepingEmpty(text, ',');
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto parts = splitKeepingEmpty(pieces[i], ':');
    if (parts.size() != 2) return std::nullopt;
    const auto position = text::parseInt64(parts[0]);
    // Tying each position to its index refuses gaps, repeats and changed order:
    // "0:user,2:assistant" fails at the second piece, where 1 is expected.
    if (!position || *position != static_cast<std::int64_t>(i)) return std::nullopt;
    const auto role = kRoles.fromRaw(parts[1]);
    if (!role) return std::nullopt;
    roles.push_back(*role);
  }
  return roles;
}

// "user,assistant": roles spelled exactly; an empty piece is refused.
std::optional<std::vector<ChatGPTCaptureRole>> parseChatGPTRoleSequence(std::string_view text) {
  std::vector<ChatGPTCaptureRole> roles;
  for (std::string_view piece : splitKeepingEmpty(text, ',')) {
    const auto role = kRoles.fromRaw(piece);
    if (!role) return std::nullopt;
    roles.push_back(*role);
  }
  return roles;
}

// An empty list passes; readMarkers rules it out by asking for at least two turns and a manifest
// of that size.
bool alternatesFromUser(const std::vector<ChatGPTCaptureRole>& roles) {
  for (std::size_t i = 0; i < roles.size(); ++i) {
    const auto expected = i % 2 == 0 ? ChatGPTCaptureRole::user : ChatGPTCaptureRole::assistant;
    if (roles[i] != expected) return false;
  }
  return true;
}

// The reason has a spelling in the table, yet a marker may not name it: it is reserved for the
// value given to markers that cannot be used.
bool isIncompleteReasonAccepted(ChatGPTCaptureIncompleteReason reason) {
  return reason != ChatGPTCaptureIncompleteReason::invalidMetadata;
}

ChatGPTCaptureMetadata readMarkers(const html::Element& marker) {
  const auto invalid = ChatGPTCaptureMetadata::invalid();
  const std::string completenessText = text::toLower(marker.attr("data-ls-capture-completeness"));
  const std::string stabilityText = text::toLower(marker.attr("data-ls-capture-stability"));
  const std::string reasonText = text::toLower(marker.attr("data-ls-capture-reason"));
  const std::string_view turnCountText = marker.attr("data-ls-turn-count");
  const std::string_view manifestText = marker.attr("data-ls-turn-manifest");
  const std::string_view sequenceText = marker.attr("data-ls-role-sequence");
  const std::string fingerprint(marker.attr("data-ls-active-branch-fingerprint"));

  const auto completeness = kCompleteness.fromRaw(completenessText);
  const auto stability = kStability.fromRaw(stabilityText);
  if (!completeness || !stability) return invalid;

  const auto turnCount = text::parseInt64(turnCountText);
  if (!turnCount || *turnCount < 0) return invalid;

  // The anchors hold the pattern to the whole value. The fingerprint is not lowercased first, so
  // capital hex digits are refused.
  static const Regex fingerprintPattern("^fnv1a32:[0-9a-f]{8}$");
  if (!fingerprintPattern.search(fingerprint)) return invalid;

  std::vector<ChatGPTCaptureRole> manifest;
  // An empty manifest must not reach the parser, which would see one empty piece and refuse it.
  // Here it means that no roles were listed, and the checks below decide whether that is
  // acceptable. The sequence is treated the same way.
  if (!manifestText.empty()) {
    auto parsed = parseChatGPTTurnManifest(manifestText);
    if (!parsed) return invalid;
    manifest = std::move(*parsed);
  }
  std::vector<ChatGPTCaptureRole> sequence;
  if (!sequenceText.empty()) {
    auto parsed = parseChatGPTRoleSequence(sequenceText);
    if (!parsed) return invalid;
    sequence = std::move(*parsed);
  }

  // The count is known not to be negative by now, so the cast keeps its value for the comparison
  // with size().
  const auto count = static_cast<std::uint64_t>(*turnCount);
  ChatGPTCaptureMetadata metadata;
  metadata.completeness = *completeness;
  metadata.stability = *stability;
  metadata.turnCount = *turnCount;
  metadata.activeBranchFingerprint = fingerprint;

  if (*completeness == ChatGPTCaptureCompleteness::complete) {
    // A complete capture has to agree with itself: count 2, manifest "0:user,1:assistant" and
    // sequence "user,assistant" pass. Count 3 fails for being odd, and a missing sequence fails
    // because it differs from the manifest.
    const bool consistent = *stability == ChatGPTCaptureStability::stable && reasonText.empty() &&
                            *turnCount >= 2 && *turnCount % 2 == 0 && manifest.size() == count &&
                            sequence == manifest && alternatesFromUser(manifest);
    if (!consistent) return invalid;
    metadata.reason = std::nullopt;
    metadata.roles = std::move(manifest);
    return metadata;
  }

  // An incomplete capture must say why; a missing or unknown reason makes the markers invalid.
  const auto reason = kReasons.fromRaw(reasonText);
  if (!reason || !isIncompleteReasonAccepted(*reason)) return invalid;
  // Roles may be left out here, but those given must fit. With count 4 an empty manifest passes
  // and one of three roles fails; a sequence without a manifest fails too, since it is compared
  // with an empty list.
  if (!manifest.empty() && manifest.size() != count) return invalid;
  if (!sequence.empty() && sequence != manifest) return invalid;
  // The rule runs one way: the reason "unstable" needs an unstable page, but an unstable page may
  // give another reason.
  if (*reason == ChatGPTCaptureIncompleteReason::unstable && *stability == ChatGPTCaptureStability::stable)
    return invalid;
  metadata.reason = *reason;
  metadata.roles = std::move(manifest);
  return metadata;
}

}  // namespace

std::string_view toRaw(ChatGPTCaptureCompleteness value) { return kCompleteness.toRaw(value); }
std::string_view toRaw(ChatGPTCaptureStability value) { return kStability.toRaw(value); }
std::string_view toRaw(ChatGPTCaptureRole value) { return kRoles.toRaw(value); }
std::string_view toRaw(ChatGPTCaptureIncompleteReason value) { return kReasons.toRaw(value); }

template <> std::optional<ChatGPTCaptureCompleteness> fromRaw<ChatGPTCaptureCompleteness>(std::string_view raw) { return kCompleteness.fromRaw(raw); }
template <> std::optional<ChatGPTCaptureStability> fromRaw<ChatGPTCaptureStability>(std::string_view raw) { return kStability.fromRaw(raw); }
template <> std::optional<ChatGPTCaptureRole> fromRaw<ChatGPTCaptureRole>(std::string_view raw) { return kRoles.fromRaw(raw); }
template <> std::optional<ChatGPTCaptureIncompleteReason> fromRaw<ChatGPTCaptureIncompleteReason>(std::string_view raw) { return kReasons.fromRaw(raw); }

std::optional<ChatGPTCaptureMetadata> chatGPTCaptureMetadata(const WrappedHtml& html, std::string_view sourceUrl) {
  if (!isChatGptUrl(sourceUrl) || !html.document) return std::nullopt;
  static const html::Selector markerSelector("article[data-ls-capture-completeness]");
  const auto markers = markerSelector.select(*html.document);
  if (markers.empty()) return std::nullopt;
  if (markers.size() > 1) return ChatGPTCaptureMetadata::invalid();
  return readMarkers(*markers.front());
}

std::optional<ChatGPTCaptureMetadata> chatGPTCaptureMetadata(std::string_view html, std::string_view sourceUrl) {
  // Tested before the parse, although the other overload tests it again, so that pages of other
  // sites cost no parsing.
  if (!isChatGptUrl(sourceUrl)) return std::nullopt;
  return chatGPTCaptureMetadata(parseWrappedHtml(html), sourceUrl);
}

// Compares roles and does not look at completeness, so the caller has to check that first, as the
// quality gate does.
bool completeChatGPTMetadataMatchesStoredTurns(const ChatGPTCaptureMetadata& metadata, const WrappedHtml& html) {
  if (!html.document) return false;
  static const html::Selector turnSelector("section[data-ls-turn]");
  std::vector<ChatGPTCaptureRole> turns;
  for (const html::Element* section : turnSelector.select(*html.document)) {
    const auto role = kRoles.fromRaw(section->attr("data-ls-turn"));
    if (!role) return false;
    turns.push_back(*role);
  }
  // Equality covers number and order: stored turns user, assistant, user do not match the roles
  // user, assistant.
  return turns == metadata.roles;
}

bool completeChatGPTMetadataMatchesStoredTurns(const ChatGPTCaptureMetadata& metadata, std::string_view html) {
  return completeChatGPTMetadataMatchesStoredTurns(metadata, parseWrappedHtml(html));
}

}  // namespace ls
