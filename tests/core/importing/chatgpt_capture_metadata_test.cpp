/*
 * Checks how the marker attributes on a captured ChatGPT page become metadata, and when they are
 * refused. Builders produce a well-formed set of attributes as a map, with() changes one of them,
 * and articleWith() renders the map as the HTML that chatGPTCaptureMetadata parses. Three outcomes
 * are kept apart: no metadata where no marker article applies, readable metadata, and the fixed
 * invalid() value for markers that contradict themselves. The resulting roles are then compared
 * with the turns found in stored HTML.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/importing/chatgpt_capture_metadata.h"

namespace ls {
namespace {

using Role = ChatGPTCaptureRole;
using Reason = ChatGPTCaptureIncompleteReason;

constexpr const char* kChatUrl = "https://chatgpt.com/c/abc";
constexpr const char* kFingerprint = "fnv1a32:0123abcd";

// The marker attributes of a well-formed complete capture of four turns; cases change some.
std::map<std::string, std::string> completeMarkers() {
  // The count, manifest and role sequence describe the same four turns, so a case that alters one
  // of them has to alter the others too unless the mismatch is what it tests.
  return {
      {"data-ls-capture-completeness", "complete"},
      {"data-ls-capture-stability", "stable"},
      {"data-ls-capture-reason", ""},
      {"data-ls-turn-count", "4"},
      {"data-ls-turn-manifest", "0:user,1:assistant,2:user,3:assistant"},
      {"data-ls-role-sequence", "user,assistant,user,assistant"},
      {"data-ls-active-branch-fingerprint", kFingerprint},
  };
}

// Leaves out the manifest and the role sequence on purpose: an incomplete capture may report just
// a count, here 7. Once either list is added it has to fit, as the last two rows of the marker
// table show.
std::map<std::string, std::string> incompleteMarkers(std::string reason, std::string stability = "unstable") {
  return {
      {"data-ls-capture-completeness", "incomplete"},
      {"data-ls-capture-stability", std::move(stability)},
      {"data-ls-capture-reason", std::move(reason)},
      {"data-ls-turn-count", "7"},
      {"data-ls-active-branch-fingerprint", kFingerprint},
  };
}

// The map yields its attributes in name order, not in the order written above. Values go in
// unescaped, so a case must not use a double quote inside one.
std::string articleWith(const std::map<std::string, std::string>& markers) {
  std::string html = "<article data-larkspan-source=\"chatgpt\"";
  for (const auto& [name, value] : markers) html += " " + name + "=\"" + value + "\"";
  return html + "><p>turns</p></article>";
}

// Takes the map by value, so the caller's set stays unchanged and calls can be nested to alter
// several attributes. An absent value removes the attribute, which differs from setting it to an
// empty text.
std::map<std::string, std::string> with(std::map<std::string, std::string> markers, const std::string& name,
                                        std::optional<std::string> value) {
  if (value)
    markers[name] = *value;
  else
    markers.erase(name);
  return markers;
}

TEST(ChatGPTCaptureMetadataTest, ReadsWellFormedMarkers) {
  auto complete = chatGPTCaptureMetadata(articleWith(completeMarkers()), kChatUrl);
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->completeness, ChatGPTCaptureCompleteness::complete);
  EXPECT_EQ(complete->stability, ChatGPTCaptureStability::stable);
  // The reason attribute is present but empty, and for a complete capture that reads as no reason
  // at all.
  EXPECT_EQ(complete->reason, std::nullopt);
  EXPECT_EQ(complete->turnCount, 4);
  EXPECT_EQ(complete->roles, (std::vector<Role>{Role::user, Role::assistant, Role::user, Role::assistant}));
  EXPECT_EQ(complete->activeBranchFingerprint, kFingerprint);
  EXPECT_FALSE(complete->requiresReview());

  // A stable page can still be incomplete, since going over the limit has nothing to do with the
  // page changing. The upper-case value also shows that completeness is read without regard to
  // case.
  auto overLimit = chatGPTCaptureMetadata(articleWith(with(incompleteMarkers("capture_over_limit", "stable"),
                                                           "data-ls-capture-completeness", "INCOMPLETE")),
                                          kChatUrl);
  ASSERT_TRUE(overLimit);
  EXPECT_EQ(overLimit->completeness, ChatGPTCaptureCompleteness::incomplete);
  EXPECT_EQ(overLimit->reason, Reason::captureOverLimit);
  EXPECT_EQ(overLimit->turnCount, 7);
  // A count of 7 does not invent roles: without a manifest and a sequence the list stays empty.
  EXPECT_TRUE(overLimit->roles.empty());
  EXPECT_TRUE(overLimit->requiresReview());
}

TEST(ChatGPTCaptureMetadataTest, AbsentWithoutMarkersOrOffChatGPT) {
  // Absence is a different answer from invalid(): it says there is nothing to judge, so a page
  // without markers is not sent to review for that reason.
  EXPECT_EQ(chatGPTCaptureMetadata("<article><p>x</p></article>", kChatUrl), std::nullopt);
  EXPECT_EQ(chatGPTCaptureMetadata(articleWith(completeMarkers()), "https://example.com/c/abc"), std::nullopt);
  EXPECT_EQ(chatGPTCaptureMetadata("<div data-ls-capture-completeness=\"complete\"></div>", kChatUrl), std::nullopt);
  EXPECT_EQ(chatGPTCaptureMetadata("", kChatUrl), std::nullopt);
}

TEST(ChatGPTCaptureMetadataTest, MarkerTable) {
  const auto complete = completeMarkers();
  struct Case {
    const char* name;
    std::map<std::string, std::string> markers;
    bool valid;
  };
  // A refused row should break one rule only. The odd count, for example, changes count, manifest
  // and sequence together to three turns, so they still agree and the oddness alone is at fault.
  // Likewise the row starting with the assistant keeps manifest and sequence equal. Completeness
  // and stability ignore case, while roles and the fingerprint do not.
  const std::vector<Case> cases = {
      {"mixed-case completeness and stability", with(with(complete, "data-ls-capture-completeness", "Complete"),
                                                     "data-ls-capture-stability", "STABLE"),
       true},
      {"leading plus on the count", with(complete, "data-ls-turn-count", "+4"), true},
      {"odd count", with(with(with(complete, "data-ls-turn-count", "3"), "data-ls-turn-manifest",
                              "0:user,1:assistant,2:user"),
                         "data-ls-role-sequence", "user,assistant,user"),
       false},
      {"starts with the assistant", with(with(complete, "data-ls-turn-manifest", "0:assistant,1:user,2:assistant,3:user"),
                                         "data-ls-role-sequence", "assistant,user,assistant,user"),
       false},
      {"sequence differs from manifest", with(complete, "data-ls-role-sequence", "user,assistant,user,user"), false},
      {"complete but unstable", with(complete, "data-ls-capture-stability", "unstable"), false},
      {"complete with a reason", with(complete, "data-ls-capture-reason", "unstable"), false},
      {"capitalised role in the manifest", with(complete, "data-ls-turn-manifest", "0:User,1:assistant,2:user,3:assistant"),
       false},
      {"capitalised role in the sequence", with(complete, "data-ls-role-sequence", "user,Assistant,user,assistant"),
       false},
      {"upper-case fingerprint", with(complete, "data-ls-active-branch-fingerprint", "fnv1a32:0123ABCD"), false},
      {"seven-digit fingerprint", with(complete, "data-ls-active-branch-fingerprint", "fnv1a32:0123abc"), false},
      {"no fingerprint", with(complete, "data-ls-active-branch-fingerprint", std::nullopt), false},
      {"negative count", with(complete, "data-ls-turn-count", "-4"), false},
      {"empty count", with(complete, "data-ls-turn-count", ""), false},
      {"count with a trailing blank", with(complete, "data-ls-turn-count", "4 "), false},
      {"count with a letter", with(complete, "data-ls-turn-count", "4a"), false},
      {"count past 64 bits", with(complete, "data-ls-turn-count", "99999999999999999999"), false},
      {"manifest with an empty entry", with(complete, "data-ls-turn-manifest", "0:user,,2:user,3:assistant"), false},
      {"manifest starting at 1", with(complete, "data-ls-turn-manifest", "1:user,2:assistant,3:user,4:assistant"),
       false},
      {"manifest entry of three parts", with(complete, "data-ls-turn-manifest", "0:user:x,1:assistant,2:user,3:assistant"),
       false},
      {"unknown completeness", with(complete, "data-ls-capture-completeness", "partial"), false},
      {"incomplete, unstable with unstable page", incompleteMarkers("unstable"), true},
      {"incomplete, unstable reason on a stable page", incompleteMarkers("unstable", "stable"), false},
      {"incomplete, invalid_metadata reason", incompleteMarkers("invalid_metadata"), false},
      {"incomplete, empty reason", incompleteMarkers(""), false},
      {"incomplete, unknown reason", incompleteMarkers("tired"), false},
      {"incomplete, manifest shorter than the count",
       with(incompleteMarkers("role_missing"), "data-ls-turn-manifest", "0:user,1:assistant"), false},
      {"incomplete, sequence without manifest",
       with(incompleteMarkers("role_missing"), "data-ls-role-sequence", "user"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto metadata = chatGPTCaptureMetadata(articleWith(c.markers), kChatUrl);
    // Even broken markers must yield a value, because the article itself was found. A missing
    // value would also make the dereference below undefined, so the test stops here instead.
    ASSERT_TRUE(metadata);
    // A valid row may have no reason (complete) or its own one (incomplete), so only
    // invalidMetadata is ruled out. A refused row must equal invalid() as a whole, which means
    // that no half-read count, role or fingerprint survives.
    if (c.valid)
      EXPECT_NE(metadata->reason, Reason::invalidMetadata);
    else
      EXPECT_EQ(*metadata, ChatGPTCaptureMetadata::invalid());
  }
}

TEST(ChatGPTCaptureMetadataTest, TwoMarkerElementsAreInvalid) {
  const std::string one = articleWith(completeMarkers());
  // Either copy would be accepted alone; two of them are refused, even though they say the same,
  // rather than the first being picked.
  EXPECT_EQ(chatGPTCaptureMetadata(one + one, kChatUrl), ChatGPTCaptureMetadata::invalid());
  const auto invalid = ChatGPTCaptureMetadata::invalid();
  EXPECT_EQ(invalid.completeness, ChatGPTCaptureCompleteness::incomplete);
  EXPECT_EQ(invalid.stability, ChatGPTCaptureStability::unstable);
  EXPECT_EQ(invalid.reason, Reason::invalidMetadata);
  EXPECT_TRUE(invalid.requiresReview());
}

TEST(ChatGPTCaptureMetadataTest, StoredTurnsMatchTheRoles) {
  // Dereferencing without a check relies on these markers being accepted, which the first test
  // establishes. The copy is not const because its roles are cleared further down.
  auto metadata = *chatGPTCaptureMetadata(articleWith(completeMarkers()), kChatUrl);
  const std::string turns =
      "<section data-ls-turn=\"user\">q</section><section data-ls-turn=\"assistant\">a</section>"
      "<section data-ls-turn=\"user\">q</section><section data-ls-turn=\"assistant\">a</section>";
  EXPECT_TRUE(completeChatGPTMetadataMatchesStoredTurns(metadata, turns));
  // The three turns agree with the first three roles, so comparing only the common part would
  // wrongly pass; the lengths must match too.
  EXPECT_FALSE(completeChatGPTMetadataMatchesStoredTurns(
      metadata, "<section data-ls-turn=\"user\">q</section><section data-ls-turn=\"assistant\">a</section>"
                "<section data-ls-turn=\"user\">q</section>"));
  // A turn with an unknown role is not skipped. If it were, the four turns before it would still
  // match and the extra one would go unnoticed.
  EXPECT_FALSE(completeChatGPTMetadataMatchesStoredTurns(
      metadata, turns + "<section data-ls-turn=\"system\">s</section>"));
  EXPECT_FALSE(completeChatGPTMetadataMatchesStoredTurns(metadata, "<p>no turns</p>"));

  // Without recorded roles there is nothing to compare, so HTML with no turns matches, although
  // the same HTML failed two lines earlier and turnCount is still 4.
  metadata.roles.clear();
  EXPECT_TRUE(completeChatGPTMetadataMatchesStoredTurns(metadata, "<p>no turns</p>"));
}

TEST(ChatGPTCaptureMetadataTest, RawTexts) {
  // The raw texts are the spellings used in the marker attributes, so renaming one would stop
  // existing captures from being read. Matching is exact: "User" gives no role, in line with the
  // capitalised rows of the table.
  EXPECT_EQ(toRaw(Reason::fallbackWithoutRoles), "fallback_without_roles");
  EXPECT_EQ(fromRaw<ChatGPTCaptureIncompleteReason>("empty_conversation"), Reason::emptyConversation);
  EXPECT_EQ(fromRaw<ChatGPTCaptureRole>("User"), std::nullopt);
}

}  // namespace
}  // namespace ls
