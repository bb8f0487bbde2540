// Selector text to the compiled form. Lenient where jsoup is: attribute values may be bare text
// up to the closing bracket, white space around combinators and commas is optional.

#include <string>

#include "core/html/selector_ast.h"
#include "core/html/tags.h"

namespace ls::html::detail {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The backslash counts, so an escape may begin or continue a name. Bytes from 0x80 up count too,
// which lets UTF-8 names through whole without decoding them.
bool isIdentifierChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '\\' || u >= 0x80;
}

// The bytes of `s` from `open` (a bracket or parenthesis) to its partner, quotes and escapes
// respected; npos when it is not closed.
std::size_t findClosing(std::string_view s, std::size_t open, char openChar, char closeChar) {
  // The scan starts on the opening character itself, so the level is 1 after the first step and
  // the partner brings it back to 0. For "(a(b)c)" from 0 it goes 1, 2, 1, 0 and gives 6.
  int level = 0;
  char quote = 0;
  for (std::size_t j = open; j < s.size(); ++j) {
    const char c = s[j];
    if (c == '\\') {
      // Steps over the escaped byte, so an escaped quote or bracket neither opens nor closes
      // anything.
      ++j;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == openChar) {
      ++level;
    } else if (c == closeChar && --level == 0) {
      return j;
    }
  }
  return std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Drops each escaping backslash and keeps the byte after it as it is; hexadecimal escapes are not
// decoded. A lone backslash at the very end has nothing to escape and stays.
std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out.push_back(s[i]);
  }
  return out;
}

// Recursive descent over one cursor, i_. Each parse method leaves it behind what it has read, or
// returns false with error_ set, after which the partly filled list is dropped. The arguments of
// :not and :has go to a fresh Parser over the text between the parentheses.
class Parser {
 public:
  Parser(std::string_view text, int nesting) : s_(text), nesting_(nesting) {}

  std::shared_ptr<const SelectorList> parse(std::string& error) {
    auto list = std::make_shared<SelectorList>();
    if (!parseList(*list)) {
      error = error_;
      return nullptr;
    }
    return list;
  }

 private:
  // The first failure wins. It returns false so that callers can return its result directly. An
  // inner parser counts offsets from its own start: "a:not(.)" reports ":not(class name expected
  // at offset 1) at offset 5".
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message) + " at offset " + std::to_string(i_);
    return false;
  }
  bool atEnd() const { return i_ >= s_.size(); }
  // Unchecked: callers test atEnd() first.
  char peek() const { return s_[i_]; }
  void skipSpaces() {
    while (!atEnd() && isSpace(peek())) ++i_;
  }

  // An escape takes two bytes, so an escaped dot stays inside the name instead of starting a
  // class. When no identifier starts here the result is empty and the cursor has not moved.
  std::string identifier() {
    const std::size_t start = i_;
    while (!atEnd() && isIdentifierChar(peek())) i_ += (peek() == '\\' && i_ + 1 < s_.size()) ? 2 : 1;
    return unescape(s_.substr(start, i_ - start));
  }

  bool parseList(SelectorList& list) {
    skipSpaces();
    if (atEnd()) return fail("empty selector");
    for (;;) {
      // The reference stays valid because nothing is added to items until this complex has been
      // read.
      Complex& complex = list.items.emplace_back();
      if (!parseComplex(complex)) return false;
      skipSpaces();
      if (atEnd()) return true;
      if (peek() != ',') return fail(std::string("unexpected '") + peek() + "'");
      ++i_;
      skipSpaces();
      // Without this check a trailing comma would pass as the end of the list.
      if (atEnd()) return fail("selector expected after ','");
    }
  }

  // Keeps parts and combinators the same length; the first combinator is only a placeholder. "ul >
  // li a" gives the parts ul, li, a and the combinators Descendant, Child, Descendant.
  bool parseComplex(Complex& complex) {
    complex.parts.emplace_back();
    complex.combinators.push_back(Combinator::Descendant);
    if (!parseCompound(complex.parts.back())) return false;
    for (;;) {
      // Remembering the position tells whether white space was skipped. White space alone is the
      // descendant combinator, but before a comma or the end it means nothing. With neither space
      // nor symbol, as in "a*", the text is refused.
      const std::size_t before = i_;
      skipSpaces();
      if (atEnd() || peek() == ',') return true;
      Combinator combinator = Combinator::Descendant;
      if (peek() == '>' || peek() == '+' || peek() == '~') {
        combinator = peek() == '>' ? Combinator::Child : peek() == '+' ? Combinator::Adjacent : Combinator::Sibling;
        ++i_;
        skipSpaces();
      } else if (i_ == before) {
        return fail(std::string("unexpected '") + peek() + "'");
      }
      // Tested before adding, so 64 compounds pass and the 65th is refused.
      if (complex.parts.size() == kMaxCompounds) return fail("too many compound selectors");
      complex.parts.emplace_back();
      complex.combinators.push_back(combinator);
      if (!parseCompound(complex.parts.back())) return false;
    }
  }

  bool parseCompound(Compound& compound) {
    // Needed because "*" leaves the compound with no tag and no conditions, which would otherwise
    // look like nothing read.
    bool any = false;
    if (!atEnd() && peek() == '*') {
      ++i_;
      any = true;
    } else if (!atEnd() && isIdentifierChar(peek())) {
      compound.tag = asciiLower(identifier());
      any = true;
    }
    while (!atEnd()) {
      const char c = peek();
      if (c == '#' || c == '.') {
        ++i_;
        Condition& condition = compound.conditions.emplace_back();
        condition.kind = c == '#' ? Condition::Kind::Id : Condition::Kind::Class;
        condition.name = identifier();
        if (condition.name.empty()) return fail(c == '#' ? "id expected" : "class name expected");
      } else if (c == '[') {
        if (!parseAttribute(compound.conditions.emplace_back())) return false;
      } else if (c == ':') {
        if (!parsePseudo(compound.conditions.emplace_back())) return false;
      } else {
        break;
      }
      any = true;
    }
    if (!any) return atEnd() ? fail("selector expected") : fail(std::string("unexpected '") + peek() + "'");
    return true;
  }

  bool parseAttribute(Condition& condition) {
    const std::size_t close = findClosing(s_, i_, '[', ']');
    if (close == std::string_view::npos) return fail("unclosed '['");
    const std::string_view content = s_.substr(i_ + 1, close - i_ - 1);
    // The cursor moves past the bracket before the content is examined, so later errors here give
    // the offset after "]".
    i_ = close + 1;
    condition.kind = Condition::Kind::Attribute;

    std::size_t opAt = std::string_view::npos;
    std::size_t opLength = 0;
    // The first operator wins, and a two-byte one is seen at its first byte, before its "=".
    // "href^=http" splits at 4 into href and http, while "data=a=b" keeps "a=b" as the value.
    for (std::size_t k = 0; k < content.size(); ++k) {
      if (content[k] == '=') {
        opAt = k;
        opLength = 1;
        break;
      }
      if (k + 1 < content.size() && content[k + 1] == '=' && std::string_view("!^$*~").find(content[k]) != std::string_view::npos) {
        opAt = k;
        opLength = 2;
        break;
      }
    }
    std::string_view key = trim(content.substr(0, opAt == std::string_view::npos ? content.size() : opAt));
    if (opAt == std::string_view::npos) {
      condition.op = AttributeOperator::Exists;
      // With no operator, a leading "^" asks for a name prefix, as in "[^data-]".
      if (!key.empty() && key.front() == '^') {
        condition.op = AttributeOperator::NamePrefix;
        key = trim(key.substr(1));
      }
      condition.name = asciiLower(unescape(key));
      return condition.name.empty() ? fail("attribute name expected") : true;
    }
    condition.name = asciiLower(unescape(key));
    if (condition.name.empty()) return fail("attribute name expected");
    switch (opLength == 1 ? '=' : content[opAt]) {
      case '=': condition.op = AttributeOperator::Equals; break;
      case '!': condition.op = AttributeOperator::NotEquals; break;
      case '^': condition.op = AttributeOperator::Prefix; break;
      case '$': condition.op = AttributeOperator::Suffix; break;
      case '*': condition.op = AttributeOperator::Contains; break;
      default: condition.op = AttributeOperator::Word; break;
    }
    std::string_view value = trim(content.substr(opAt + opLength));
    if (value.empty()) return fail("attribute value expected");
    // Only a quoted value is unescaped, and it keeps its inner spaces; a bare one keeps its
    // backslashes. An empty value must be quoted, since the bare form was refused above.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      condition.value = asciiLower(unescape(value.substr(1, value.size() - 2)));
    } else {
      condition.value = asciiLower(value);
    }
    return true;
  }

  bool parsePseudo(Condition& condition) {
    ++i_;
    const std::string name = asciiLower(identifier());
    if (name == "not" || name == "has") {
      if (atEnd() || peek() != '(') return fail("'(' expected");
      const std::size_t close = findClosing(s_, i_, '(', ')');
      if (close == std::string_view::npos) return fail("unclosed '('");
      // The top-level parser has nesting 0, so 15 levels are accepted and a 16th is refused. This
      // bounds the recursion through the inner parsers.
      if (nesting_ + 1 >= kMaxNesting) return fail("selector nested too deeply");
      std::string innerError;
      Parser inner(s_.substr(i_ + 1, close - i_ - 1), nesting_ + 1);
      condition.inner = inner.parse(innerError);
      if (condition.inner == nullptr) return fail(":" + name + "(" + innerError + ")");
      i_ = close + 1;
      condition.kind = name == "not" ? Condition::Kind::Not : Condition::Kind::Has;
      return true;
    }
    if (name == "first-child") {
      condition.kind = Condition::Kind::FirstChild;
    } else if (name == "last-child") {
      condition.kind = Condition::Kind::LastChild;
    } else if (name == "only-child") {
      condition.kind = Condition::Kind::OnlyChild;
    } else if (name == "empty") {
      condition.kind = Condition::Kind::Empty;
    } else if (name == "root") {
      condition.kind = Condition::Kind::Root;
    } else {
      return fail("unknown pseudo-class ':" + name + "'");
    }
    return true;
  }

  // A view, so the text must outlive the parser; the compiled conditions hold their own copies.
  std::string_view s_;
  std::size_t i_ = 0;
  // How many :not or :has arguments enclose this text.
  int nesting_;
  std::string error_;
};

}  // namespace

// The error is written only on failure; on success it keeps what it held.
std::shared_ptr<const SelectorList> parseSelectorList(std::string_view css, std::string& error) {
  return Parser(css, 0).parse(error);
}

}  // namespace ls::html::detail
