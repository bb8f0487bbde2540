/*
 * Checks Regex from compiling a pattern through finding, replacing and splitting to sharing
 * between threads and behaviour on huge or explosive input. Tables drive the find, replace and
 * split tests, while single tests cover what doesn't fit a row. Two rules run through the
 * expectations: offsets and groups refer to the caller's original bytes, even where these aren't
 * valid UTF-8, but replaced text comes back with invalid sequences turned into U+FFFD. Rejected
 * patterns and replacement templates must throw RegexError.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

using namespace std::string_literals;

struct FindCase {
  const char* name;
  const char* pattern;
  unsigned flags;
  std::string subject;
  // A byte offset, which may fall inside a character or past the end of the subject. In "éa", 1
  // lies within the two bytes of é, so the search goes on from byte 2.
  std::size_t from;
  bool found;
  // begin and end are byte offsets into subject, end being exclusive. "(文)字" in "é中文字" starts
  // after 2 + 3 bytes and covers two three-byte characters, hence 5 and 11. Where found is false
  // they are only fillers.
  std::size_t begin;
  std::size_t end;
  std::string group1;
};

// The rows with broken bytes show that offsets don't come from repaired text: in "\xE2\x82" "abc"
// the c is at byte 4, although a three-byte U+FFFD in place of the two bad bytes would push it to
// 5.
const FindCase kFindCases[] = {
    {"anywhere unless anchored", "b+", Regex::None, "abbc", 0, true, 1, 3, ""},
    {"anchored", "^b", Regex::None, "abbc", 0, false, 0, 0, ""},
    {"case-sensitive by default", "ABC", Regex::None, "xabc", 0, false, 0, 0, ""},
    {"inline (?i)", "(?i)ABC", Regex::None, "xabc", 0, true, 1, 4, ""},
    {"case-insensitive flag", "straSSe", Regex::CaseInsensitive, "Die STRASSE", 0, true, 4, 11, ""},
    {"dot stops at newline", "a.b", Regex::None, "a\nb", 0, false, 0, 0, ""},
    {"dot-all flag", "a.b", Regex::DotAll, "a\nb", 0, true, 0, 3, ""},
    {"multiline flag", "^b$", Regex::Multiline, "a\nb\nc", 0, true, 2, 3, ""},
    {"byte offsets after multibyte text", "(文)字", Regex::None, "é中文字", 0, true, 5, 11, "文"},
    {"look-behind", "(?<=\\$)(\\d+)", Regex::None, "cost $42", 0, true, 6, 8, "42"},
    {"look-behind sees text before from", "(?<=a)(b)", Regex::None, "ab", 1, true, 1, 2, "b"},
    {"from skips earlier matches", "(a)", Regex::None, "aXa", 1, true, 2, 3, "a"},
    {"from inside a character moves to the next", "(.)", Regex::None, "éa", 1, true, 2, 3, "a"},
    {"from at the end allows an empty match", "(x*)", Regex::None, "ab", 2, true, 2, 2, ""},
    {"from beyond the end finds nothing", "x*", Regex::None, "ab", 3, false, 0, 0, ""},
    {"NUL bytes are text", "(b)\\x{0}", Regex::None, "a\0b\0"s, 0, true, 2, 4, "b"},
    {"\\s covers no-break and ideographic space", "(\\s+)", Regex::None, "a\u00A0\u3000b", 0, true, 1, 6,
     "\u00A0\u3000"},
    {"invalid byte matches as U+FFFD", "(\\uFFFD)b", Regex::None, "a\xFF" "b", 0, true, 1, 3, "\xFF"},
    {"offsets after a repaired sequence", "(c)", Regex::None, "\xE2\x82" "abc", 0, true, 4, 5, "c"},
    {"from inside an invalid sequence", "(.)", Regex::None, "\xE2\x82" "a", 1, true, 2, 3, "a"},
};

TEST(RegexFind, Table) {
  for (const auto& c : kFindCases) {
    SCOPED_TRACE(c.name);
    const Regex regex(c.pattern, c.flags);
    const auto match = regex.find(c.subject, c.from);
    // A fatal check, because the lines below dereference match; it ends the whole table at the
    // first mismatch.
    ASSERT_EQ(match.has_value(), c.found);
    if (!match) continue;
    EXPECT_EQ(match->begin(), c.begin);
    EXPECT_EQ(match->end(), c.end);
    // Patterns without a group, such as "b+", expect "" here, so asking for a group that doesn't
    // exist must be harmless.
    EXPECT_EQ(match->group(1), c.group1);
    // Compares addresses, not contents, so a match that held a copy of the subject would fail.
    EXPECT_EQ(match->subject.data(), c.subject.data());  // views point into the caller's text
  }
}

TEST(RegexFind, SearchAndWholeMatch) {
  const Regex digits("\\d+");
  EXPECT_TRUE(digits.search("ab12"));
  EXPECT_FALSE(digits.search("abc"));
  EXPECT_TRUE(digits.matches("123"));
  EXPECT_FALSE(digits.matches("123a"));
  EXPECT_FALSE(digits.matches(""));
  EXPECT_TRUE(Regex("a*").matches(""));
}

TEST(RegexFind, GroupsThatDoNotTakePart) {
  const Regex regex("(a)|(b)");
  const auto match = regex.find("b");
  ASSERT_TRUE(match);
  // Group 1 exists but its alternative wasn't taken, and group 7 doesn't exist at all. Both read
  // as unmatched and empty, so only matched() tells an unused group from one that matched the
  // empty string.
  EXPECT_FALSE(match->matched(1));
  EXPECT_TRUE(match->matched(2));
  EXPECT_EQ(match->group(1), "");
  EXPECT_EQ(match->group(2), "b");
  EXPECT_FALSE(match->matched(7));
  EXPECT_EQ(match->group(7), "");
}

TEST(RegexFind, FindAllIncludingEmptyMatches) {
  const auto words = Regex("(\\w)\\w*").findAll("one, two  three");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].group(), "one");
  EXPECT_EQ(words[1].group(1), "t");
  // "one, " fills bytes 0 to 4, "two" 5 to 7 and the two spaces 8 and 9, which puts "three" at 10.
  EXPECT_EQ(words[2].begin(), 10u);

  const auto empties = Regex("x*").findAll("abc");
  ASSERT_EQ(empties.size(), 4u);  // before each character and at the end, then it stops
  EXPECT_EQ(empties[3].begin(), 3u);
  EXPECT_TRUE(Regex("x").findAll("").empty());

  // The cut-off sequence counts as one character for ".", and its group returns the two original
  // bytes, not U+FFFD.
  const std::string broken = "\xE2\x82" "a";
  const auto scalars = Regex(".").findAll(broken);
  ASSERT_EQ(scalars.size(), 2u);
  EXPECT_EQ(scalars[0].group(), "\xE2\x82");
  EXPECT_EQ(scalars[1].group(), "a");
}

struct ReplaceCase {
  const char* name;
  const char* pattern;
  std::string subject;
  const char* replacement;
  // all is the result of replaceAll and first that of replaceFirst, for the same template.
  std::string all;
  std::string first;
};

// A group number takes only as many digits as name an existing group: with one group, "$10" is
// group 1 followed by a literal 0. The pattern "x*" matches emptily at 0, 1, 2 and 3 in "abc",
// which gives the four dashes of "-a-b-c-". Repair happens even outside the matches, as the last
// row shows.
const ReplaceCase kReplaceCases[] = {
    {"literal", "o", "foo", "0", "f00", "f0o"},
    {"group reference", "(\\w+)@(\\w+)", "me@here you@there", "$2 at $1", "here at me there at you",
     "here at me you@there"},
    {"named group", "(?<word>\\d+)", "a1b22", "<${word}>", "a<1>b<22>", "a<1>b22"},
    {"escaped dollar and backslash", "x", "axb", "\\$\\\\", "a$\\b", "a$\\b"},
    {"digits beyond the group count are literal", "(a)", "a", "$10", "a0", "a0"},
    {"whole match", "\\d", "a1", "[$0]", "a[1]", "a[1]"},
    {"unicode escape", "-", "a-b", "\\u00E9", "aéb", "aéb"},
    {"empty matches do not loop", "x*", "abc", "-", "-a-b-c-", "-abc"},
    {"empty pattern", "", "ab", "|", "|a|b|", "|ab"},
    {"no match keeps the text", "z", "abc", "$0", "abc", "abc"},
    {"case-insensitive inline", "(?i)hello", "Hello HELLO", "hi", "hi hi", "hi HELLO"},
    {"collapsing white space", "\\s+", "a \t\n\u00A0\u3000b", " ", "a b", "a b"},
    {"invalid bytes come out repaired", "x", "\xFFx\xE2\x82", "y", "\uFFFDy\uFFFD", "\uFFFDy\uFFFD"},
};

TEST(RegexReplace, Table) {
  for (const auto& c : kReplaceCases) {
    SCOPED_TRACE(c.name);
    const Regex regex(c.pattern);
    EXPECT_EQ(regex.replaceAll(c.subject, c.replacement), c.all);
    EXPECT_EQ(regex.replaceFirst(c.subject, c.replacement), c.first);
  }
}

TEST(RegexReplace, BadTemplatesThrow) {
  const Regex regex("(a)");
  // In turn: a lone dollar, a dollar at the end, a group number and a name that the pattern lacks,
  // and a name without its closing brace.
  for (const char* bad : {"$", "x$", "$2", "${nope}", "${word"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(regex.replaceAll("a", bad), RegexError);
  }
}

TEST(RegexReplace, Callback) {
  const Regex regex("(\\w)(\\w*)");
  // Called once for each word: for "hello", group 1 is "h" and group 2 "ello", which gives "H" +
  // "ello".
  const std::string out = regex.replaceAll("hello big world", [](const RegexMatch& m) {
    return text::toUpper(m.group(1)) + std::string(m.group(2));
  });
  EXPECT_EQ(out, "Hello Big World");
  // What the callback returns is taken literally, and the match it sees points into the caller's bytes.
  const std::string subject = "\xFF" "a";
  const std::string literal = Regex("a").replaceAll(subject, [&](const RegexMatch& m) {
    EXPECT_EQ(m.subject.data(), subject.data());
    // Still 1, the offset in the caller's bytes, although the bad byte before it becomes a
    // three-byte U+FFFD in the output.
    EXPECT_EQ(m.begin(), 1u);
    return std::string("$1\\");
  });
  EXPECT_EQ(literal, "\uFFFD$1\\");
}

struct SplitCase {
  const char* name;
  const char* pattern;
  std::string subject;
  std::vector<std::string> pieces;
};

// Separators at the ends leave empty pieces, so "a,,b," gives four, and empty text gives one empty
// piece, not an empty list. Empty matches cut too: "x*" matches in "ab" at 0, 1 and 2.
const SplitCase kSplitCases[] = {
    {"empty pieces kept", ",", "a,,b,", {"a", "", "b", ""}},
    {"leading separator", "\\s*;\\s*", "; a ;b", {"", "a", "b"}},
    {"empty text", ",", "", {""}},
    {"no separator", ",", "abc", {"abc"}},
    {"empty matches", "x*", "ab", {"", "a", "b", ""}},
    {"multibyte separators", "、", "一、二、三", {"一", "二", "三"}},
};

TEST(RegexSplit, Table) {
  for (const auto& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Regex(c.pattern).split(c.subject), c.pieces);
  }
}

TEST(RegexCompile, InvalidPatternsThrow) {
  for (const char* bad : {"(", "[a-", "*a", "a{2,1}", "(?<=a+)b", "\\", "(?<n>a)(?<n>b)", "\\p{NoSuchProperty}"}) {
    SCOPED_TRACE(bad);
    // The braces matter: as a statement, Regex(bad) would declare a variable named bad instead of
    // compiling the pattern.
    EXPECT_THROW(Regex{bad}, RegexError);
  }
  try {
    Regex bad("(");
    // Reached only if the constructor doesn't throw.
    FAIL();
  } catch (const RegexError& error) {
    // The message must contain the pattern in double quotes, here "(".
    EXPECT_NE(std::string(error.what()).find("\"(\""), std::string::npos);
  }
}

TEST(RegexCompile, EscapeMatchesItselfLiterally) {
  // The s suffix keeps the text after the embedded NUL. The \E and \Q at the end would break an
  // escape that merely wrapped the text in \Q...\E.
  const std::string nasty = "a.b*c+d?e(f)g[h]i{j}k|l^m$n\\o p#q-r/s\t\n\0t é中 \\E\\Q"s;
  EXPECT_TRUE(Regex(Regex::escape(nasty)).matches(nasty));
  // Under (?x) a pattern ignores white space and treats # as the start of a comment, so escape has
  // to cover these as well.
  EXPECT_TRUE(Regex("(?x)" + Regex::escape(nasty)).matches(nasty));
  EXPECT_FALSE(Regex(Regex::escape("a.c")).search("abc"));
}

TEST(RegexCompile, MovedRegexKeepsWorking) {
  Regex first("b");
  Regex second(std::move(first));
  EXPECT_TRUE(second.search("abc"));
  Regex third("z");
  third = std::move(second);
  // Assignment must replace both the pattern text and the compiled form; the "z" that third was
  // built with may not survive in either.
  EXPECT_EQ(third.pattern(), "b");
  EXPECT_EQ(third.replaceAll("abc", "x"), "axc");
}

TEST(RegexThreads, OneRegexSharedByManyThreads) {
  static const Regex regex("(?i)(<p[^>]*>)\\s*(\\w+)");
  std::vector<std::string> subjects;
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i) {
    std::string subject;
    for (int j = 0; j < 50 + i * 10; ++j) subject += "<P class=x>  word" + std::to_string(j) + " tail ";
    subjects.push_back(subject);
    // Worked out on one thread before the others start, as the reference for them.
    expected.push_back(regex.replaceAll(subject, "$2$1"));
  }
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> failures(subjects.size(), 0);
  for (std::size_t t = 0; t < subjects.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        if (regex.replaceAll(subjects[t], "$2$1") != expected[t]) ++failures[t];
        // Subject t was built from 50 + t * 10 repetitions with one match in each, so 50 for the
        // first thread and 120 for the last.
        if (regex.findAll(subjects[t]).size() != static_cast<std::size_t>(50 + t * 10)) ++failures[t];
        if (!regex.find(subjects[t], subjects[t].size() / 2)) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < subjects.size(); ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(RegexLimits, LargeInputsMatchWithoutExhaustingTheStack) {
  const std::string page = "<!--" + std::string(3'000'000, 'x') + "-->tail";
  const auto comment = Regex("<!--[\\s\\S]*?-->").find(page);
  ASSERT_TRUE(comment);
  // The match ends where the four bytes of "tail" begin.
  EXPECT_EQ(comment->end(), page.size() - 4);
  // Here a group is repeated for every character, about three million times, which would overflow
  // the call stack if each round used a frame.
  EXPECT_EQ(Regex("<!--(.|\\n)*?-->").replaceAll(page, ""), "tail");
}

TEST(RegexLimits, RunawayBacktrackingEndsAsNoMatch) {
  // Without the time limit this would run for days; with it, the search gives up as if nothing matched.
  const std::string subject = std::string(40, 'a') + "!";
  // Without a b in the subject the match must fail, but the 40 a's can be divided among the rounds
  // of the outer group in 2^39 ways. Giving up must leave the text unchanged and not throw.
  EXPECT_EQ(Regex("(a+)+b").replaceAll(subject, "x"), subject);
}

}  // namespace
}  // namespace ls
