/*
 * Checks the equality and the message text of RadovIruzi, an exception built by factories such as
 * conflict and notFound. Equality depends on the case and its first text and ignores the details,
 * whereas what() shows the text and the details together. Two tables cover these rules, and the
 * last test throws a value and inspects it after catching it as std::exception.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/radov_iruzi.h"

namespace ls {
namespace {

TEST(RadovIruziEquality, FollowsTheCaseAndTheFirstTextOnly) {
  struct Case {
    const char* name;
    RadovIruzi a;
    RadovIruzi b;
    bool equal;
  };
  // Text is compared by canonical equivalence, not by bytes: U+00E9 equals e followed by U+0301,
  // yet URL and url differ. The \xff and \xfe row guards against mapping both to one replacement
  // character before comparing. chromeUnavailable carries only details, so two of them are equal
  // whatever those say.
  const std::vector<Case> cases = {
      {"conflict details do not count", RadovIruzi::conflict("a", {"one detail"}), RadovIruzi::conflict("a"), true},
      {"conflict reasons differ", RadovIruzi::conflict("a"), RadovIruzi::conflict("b"), false},
      {"chromeUnavailable always equal", RadovIruzi::chromeUnavailable({"x"}), RadovIruzi::chromeUnavailable(), true},
      {"same text, other case", RadovIruzi::notFound("article 1"), RadovIruzi::badRequest("article 1"), false},
      {"same notFound", RadovIruzi::notFound("article 1"), RadovIruzi::notFound("article 1"), true},
      {"other id", RadovIruzi::notFound("article 1"), RadovIruzi::notFound("article 2"), false},
      {"letter case counts", RadovIruzi::badRequest("URL 无效"), RadovIruzi::badRequest("url 无效"), false},
      {"canonically equivalent texts", RadovIruzi::badRequest("caf\u00e9"), RadovIruzi::badRequest("cafe\u0301"), true},
      {"inconsistency vs notFound", RadovIruzi::internalInconsistency("x"), RadovIruzi::notFound("x"), false},
      {"conflict vs chromeUnavailable", RadovIruzi::conflict(""), RadovIruzi::chromeUnavailable(), false},
      {"invalid UTF-8 only equals itself", RadovIruzi::notFound("\xff"), RadovIruzi::notFound("\xfe"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Compared in both directions, and with != below, so the operators must be symmetric and agree
    // with each other.
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(RadovIruziMessage, WhatIsThePayloadAsShown) {
  struct Case {
    RadovIruzi error;
    std::string what;
  };
  // Parts are joined with "; ", the reason first and then the details in order. A
  // chromeUnavailable without details falls back to the fixed word chrome_unavailable.
  const std::vector<Case> cases = {
      {RadovIruzi::notFound("ai_conversation for article 42"), "ai_conversation for article 42"},
      {RadovIruzi::badRequest("AI 问题为空，无法记录"), "AI 问题为空，无法记录"},
      {RadovIruzi::internalInconsistency("article 7 not found after insert"), "article 7 not found after insert"},
      {RadovIruzi::conflict("needs_open_tab"), "needs_open_tab"},
      {RadovIruzi::conflict("needs_open_tab", {"", "tab closed", "retry"}), "needs_open_tab; tab closed; retry"},
      {RadovIruzi::conflict("", {"only detail"}), "only detail"},
      {RadovIruzi::chromeUnavailable(), "chrome_unavailable"},
      {RadovIruzi::chromeUnavailable({"", ""}), "chrome_unavailable"},
      {RadovIruzi::chromeUnavailable({"no window", "no tab"}), "no window; no tab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::string(c.error.what()), c.what);
  }
}

TEST(RadovIruziMessage, ThrownAndCaughtKeepsCaseAndPayload) {
  try {
    throw RadovIruzi::conflict("sample_create_unreadable", {"detail"});
  } catch (const std::exception& e) {
    // Caught by reference, so the object keeps its real type. The pointer form of the cast gives
    // null on a mismatch, which the next check turns into a test failure.
    const auto* error = dynamic_cast<const RadovIruzi*>(&e);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), RadovIruzi::Kind::conflict);
    EXPECT_EQ(error->reason(), "sample_create_unreadable");
    EXPECT_EQ(error->details(), std::vector<std::string>{"detail"});
    // what() returns a char pointer; without the std::string, the comparison with the literal
    // would be between addresses.
    EXPECT_EQ(std::string(e.what()), "sample_create_unreadable; detail");
  }
}

}  // namespace
}  // namespace ls
