/*
 * Reads and writes JSON in one pass without building a tree. Reader moves a position through the
 * caller's text: a read call skips whitespace, looks at the first byte and consumes one value, and
 * a mismatch throws ReadError with the byte offset. Writer appends to the caller's string, and
 * beforeValue, run at the start of each key and value, decides whether a comma is due. Finding the
 * end of a string, escaping and unescaping are left to json_strings.
 */
#include "bridge-protocol/bridge_json.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "bridge-protocol/json_strings.h"

namespace ls::bridge_json {

bool isValidUtf8(std::string_view bytes) { return json_strings::isValidUtf8(bytes); }

void appendQuoted(std::string& out, std::string_view value) {
  out.push_back('"');
  if (!json_strings::appendEscaped(out, value)) {
    // Takes back the opening quote; this counts on appendEscaped leaving nothing of its own behind
    // when it fails.
    out.pop_back();
    throw WriteError("string is not valid UTF-8");
  }
  out.push_back('"');
}

// Reader

void Reader::fail(const std::string& what) const {
  throw ReadError(what + " at byte " + std::to_string(position_));
}

void Reader::skipWhitespace() {
  while (position_ < text_.size()) {
    char c = text_[position_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++position_;
  }
}

int Reader::peekByte() {
  // The cast keeps bytes in 0 to 255, so the -1 for the end of input cannot be mistaken for a byte
  // such as 0xFF.
  return position_ < text_.size() ? static_cast<unsigned char>(text_[position_]) : -1;
}

bool Reader::consume(char c) {
  if (position_ < text_.size() && text_[position_] == c) {
    ++position_;
    return true;
  }
  return false;
}

void Reader::expect(char c) {
  if (consume(c)) return;
  if (position_ >= text_.size()) fail("unexpected end of input");
  fail(std::string("expected '") + c + "'");
}

void Reader::beginContainer(char open, const char* what) {
  skipWhitespace();
  if (!consume(open)) fail(std::string("expected ") + what);
  // 256 containers may be open at once; the 257th opening bracket fails.
  if (++depth_ > maximumDepth) fail("nesting too deep");
}

// The caller has already seen the opening quote at position_. For "ab" at offset 0, start is 1,
// stop is 3 (the closing quote) and reading goes on at 4. A body without escapes is copied as it
// stands; only one with a backslash pays for decoding.
std::string Reader::parseString() {
  std::size_t start = position_ + 1;  // after the opening quote
  try {
    bool escaped = false;
    std::size_t stop = json_strings::scanBody(text_, start, escaped);
    position_ = stop + 1;
    if (!escaped) return std::string(text_.substr(start, stop - start));
    return json_strings::unescapeBody(text_, start, stop);
  } catch (const json_strings::StringFault& fault) {
    // Moves to the faulty byte, since fail reports position_.
    position_ = fault.offset;
    fail(fault.what);
  }
}

// Follows the JSON number grammar by hand. A leading zero ends the integer part, so "012" gives
// the token "0" and leaves "12" for the caller's next check to refuse. position_ moves only on
// success, so an "invalid number" error names the start of the token.
std::string_view Reader::parseNumberToken(bool& integral) {
  auto isDigit = [&](std::size_t i) { return i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; };
  std::size_t start = position_;
  std::size_t i = position_;
  if (i < text_.size() && text_[i] == '-') ++i;
  if (i < text_.size() && text_[i] == '0') {
    ++i;
  } else if (isDigit(i)) {
    while (isDigit(i)) ++i;
  } else {
    fail("invalid number");
  }
  integral = true;
  if (i < text_.size() && text_[i] == '.') {
    integral = false;
    ++i;
    if (!isDigit(i)) fail("invalid number");
    while (isDigit(i)) ++i;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    integral = false;
    ++i;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (!isDigit(i)) fail("invalid number");
    while (isDigit(i)) ++i;
  }
  position_ = i;
  return text_.substr(start, i - start);
}

bool Reader::consumeNull() {
  skipWhitespace();
  // substr shortens at the end of the text, so a cut-off "nul" merely compares unequal. What
  // follows the word is not looked at here: in "nullx" the x fails at the next expect or finish.
  if (text_.substr(position_, 4) == "null") {
    position_ += 4;
    return true;
  }
  return false;
}

std::string Reader::readString() {
  skipWhitespace();
  if (peekByte() != '"') fail("expected a string");
  return parseString();
}

std::string_view Reader::readEscapedString() {
  skipWhitespace();
  if (peekByte() != '"') fail("expected a string");
  std::size_t start = position_ + 1;
  try {
    bool escaped = false;
    std::size_t stop = json_strings::scanBody(text_, start, escaped);
    position_ = stop + 1;
    // No copy is made, so the text given to the Reader has to outlive the view.
    return text_.substr(start, stop - start);
  } catch (const json_strings::StringFault& fault) {
    position_ = fault.offset;
    fail(fault.what);
  }
}

bool Reader::readBool() {
  skipWhitespace();
  if (text_.substr(position_, 4) == "true") {
    position_ += 4;
    return true;
  }
  if (text_.substr(position_, 5) == "false") {
    position_ += 5;
    return false;
  }
  fail("expected a boolean");
}

std::int64_t Reader::readInt64() {
  skipWhitespace();
  int c = peekByte();
  if (c != '-' && (c < '0' || c > '9')) fail("expected a number");
  std::size_t start = position_;
  bool integral = false;
  std::string_view token = parseNumberToken(integral);
  const char* first = token.data();
  const char* last = token.data() + token.size();
  // Plain digits skip the double, which would lose precision above 2^53: 9007199254740993 is read
  // exactly here but would round to 9007199254740992.
  if (integral) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) {
      // Back to the first character, so the error names where the number begins.
      position_ = start;
      fail("number out of the 64-bit integer range");
    }
    return value;
  }
  // A fraction or exponent goes through a double: 1.5e1 gives 15, 1.5 fails the trunc test, 1e16
  // is over the limit, and 1e400 is already refused by from_chars. The range test also keeps the
  // cast below defined.
  double value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  constexpr double exactLimit = 9007199254740992.0;  // 2^53
  if (error != std::errc() || end != last || !std::isfinite(value) || std::trunc(value) != value ||
      std::fabs(value) > exactLimit) {
    position_ = start;
    fail("number is not an exact 64-bit integer");
  }
  return static_cast<std::int64_t>(value);
}

// Nested values recurse through readObject and readArray, whose depth check in beginContainer
// bounds the recursion. Strings are decoded and dropped, so a bad escape in a skipped value still
// fails.
void Reader::skipValue() {
  skipWhitespace();
  switch (peekByte()) {
    case '{':
      readObject([&](std::string_view) { skipValue(); });
      return;
    case '[':
      readArray([&] { skipValue(); });
      return;
    case '"':
      parseString();
      return;
    case 't':
    case 'f':
      readBool();
      return;
    case 'n':
      if (!consumeNull()) fail("unexpected character");
      return;
    case -1:
      // fail does not return, so this case cannot run on into the default.
      fail("unexpected end of input");
    default: {
      int c = peekByte();
      if (c != '-' && (c < '0' || c > '9')) fail("unexpected character");
      bool integral = false;
      parseNumberToken(integral);
    }
  }
}

void Reader::finish() {
  skipWhitespace();
  if (position_ != text_.size()) fail("unexpected data after the value");
}

// Writer

void Writer::beforeValue() {
  // The comma was settled when key() ran, so the value after a key adds none. Otherwise the bit
  // for the current depth tells whether an element came before: in [1,2] the 1 finds bit 1 clear
  // and sets it, and the 2 finds it set and writes the comma.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (depth_ == 0) return;
  std::uint64_t bit = std::uint64_t{1} << depth_;
  if (nonEmpty_ & bit) out_.push_back(',');
  nonEmpty_ |= bit;
}

void Writer::beginObject() {
  beforeValue();
  // Depths 1 to 63 each have a bit in the 64-bit mask; one level more would shift by 64, which is
  // undefined.
  if (depth_ >= 63) throw WriteError("nesting too deep");
  out_.push_back('{');
  ++depth_;
  // Clears what an earlier container at this depth left behind; without it [[1],[2]] would come
  // out as [[1],[,2]].
  nonEmpty_ &= ~(std::uint64_t{1} << depth_);
}

// Nothing checks that begin and end calls pair up; the caller has to keep them matched.
void Writer::endObject() {
  out_.push_back('}');
  --depth_;
}

void Writer::beginArray() {
  beforeValue();
  if (depth_ >= 63) throw WriteError("nesting too deep");
  out_.push_back('[');
  ++depth_;
  nonEmpty_ &= ~(std::uint64_t{1} << depth_);
}

void Writer::endArray() {
  out_.push_back(']');
  --depth_;
}

void Writer::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_.push_back(':');
  afterKey_ = true;
}

void Writer::string(std::string_view value) {
  beforeValue();
  appendQuoted(out_, value);
}

void Writer::escapedString(std::string_view body) {
  beforeValue();
  // Makes room for the body, its two quotes and 256 bytes more, so that a short remainder of the
  // message does not force a large buffer to be copied again.
  out_.reserve(out_.size() + body.size() + 2 + 256);
  out_.push_back('"');
  out_.append(body);
  out_.push_back('"');
}

void Writer::int64(std::int64_t value) {
  beforeValue();
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and its error is ignored.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;
  out_.append(digits, end);
}

void Writer::boolean(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
}

}  // namespace ls::bridge_json
