#include "bridge-protocol/bridge_json.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace ls::bridge_json {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
// The eight-bytes-at-a-time scans rely on the lowest address sitting in the lowest lane.
constexpr bool kWordScan = std::endian::native == std::endian::little;

inline std::uint64_t load64(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of every lane that holds '"', '\\' or a control character. A borrow can flag a
// lane above a real hit, so only the lowest flag is exact; callers use only that one.
inline std::uint64_t specialLanes(std::uint64_t x) {
  std::uint64_t quote = x ^ (kOnes * '"');
  std::uint64_t backslash = x ^ (kOnes * '\\');
  return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((x - kOnes * 0x20) & ~x)) & kHigh;
}

inline bool isSpecial(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Advances p to the first byte that is special or (when withHigh) 0x80 or above, eight at a time,
// stopping early when fewer than eight bytes remain.
inline const unsigned char* skipPlain(const unsigned char* p, const unsigned char* end, bool withHigh) {
  if constexpr (kWordScan) {
    while (end - p >= 8) {
      std::uint64_t x = load64(p);
      std::uint64_t hits = specialLanes(x) | (withHigh ? (x & kHigh) : 0);
      if (hits != 0) return p + (std::countr_zero(hits) >> 3);
      p += 8;
    }
  }
  return p;
}

// Length of the UTF-8 sequence whose lead byte (0x80 or above) is at p, or 0 when it is invalid.
std::size_t multibyteLength(const unsigned char* p, const unsigned char* end) {
  auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return p + i < end && p[i] >= low && p[i] <= high;
  };
  unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
  if (c == 0xE0) return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return continuation(1) && continuation(2) ? 3 : 0;
  if (c == 0xED) return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
  if (c == 0xF0) return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
  if (c == 0xF4) return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
  return 0;
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHex4(const unsigned char* p) {
  return hexDigit(p[0]) >= 0 && hexDigit(p[1]) >= 0 && hexDigit(p[2]) >= 0 && hexDigit(p[3]) >= 0;
}

unsigned hex4(const char* p) {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) value = value << 4 | static_cast<unsigned>(hexDigit(static_cast<unsigned char>(p[i])));
  return value;
}

char* appendUtf8(char* out, unsigned cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Decodes the escapes of a string body whose syntax has been checked already (every backslash
// starts a complete escape, no quote or control character is left unescaped). The result is
// never longer than the escaped form.
std::string unescape(const char* begin, const char* end) {
  std::string out(static_cast<std::size_t>(end - begin), '\0');
  char* to = out.data();
  const char* p = begin;
  while (p < end) {
    const char* slash = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    const char* stop = slash ? slash : end;
    std::memcpy(to, p, static_cast<std::size_t>(stop - p));
    to += stop - p;
    p = stop;
    if (!slash) break;
    char kind = p[1];
    p += 2;
    switch (kind) {
      case '"': *to++ = '"'; break;
      case '\\': *to++ = '\\'; break;
      case '/': *to++ = '/'; break;
      case 'b': *to++ = '\b'; break;
      case 'f': *to++ = '\f'; break;
      case 'n': *to++ = '\n'; break;
      case 'r': *to++ = '\r'; break;
      case 't': *to++ = '\t'; break;
      default: {  // 'u'
        unsigned cp = hex4(p);
        p += 4;
        if (cp >= 0xDC00 && cp <= 0xDFFF) throw ReadError("unpaired low surrogate escape in string");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end - p < 6 || p[0] != '\\' || p[1] != 'u') throw ReadError("unpaired high surrogate escape in string");
          unsigned low = hex4(p + 2);
          if (low < 0xDC00 || low > 0xDFFF) throw ReadError("unpaired high surrogate escape in string");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
        to = appendUtf8(to, cp);
      }
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  return out;
}

std::size_t escapeExtra(unsigned char c) {
  switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
      return 1;
    default:
      return 5;  // \u00XX
  }
}

// The escaped length (without quotes) of a string, checking that it is valid UTF-8.
std::size_t escapedLength(std::string_view value) {
  auto p = reinterpret_cast<const unsigned char*>(value.data());
  auto end = p + value.size();
  std::size_t extra = 0;
  while (p < end) {
    p = skipPlain(p, end, true);
    if (p == end) break;
    unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t length = multibyteLength(p, end);
      if (length == 0) throw WriteError("string is not valid UTF-8");
      p += length;
    } else {
      if (isSpecial(c)) extra += escapeExtra(c);
      ++p;
    }
  }
  return value.size() + extra;
}

char* writeEscaped(std::string_view value, char* to) {
  static constexpr char digits[] = "0123456789abcdef";
  auto p = reinterpret_cast<const unsigned char*>(value.data());
  auto end = p + value.size();
  while (p < end) {
    const unsigned char* run = skipPlain(p, end, false);
    while (run < end && !isSpecial(*run)) ++run;
    std::memcpy(to, p, static_cast<std::size_t>(run - p));
    to += run - p;
    p = run;
    if (p == end) break;
    unsigned char c = *p++;
    *to++ = '\\';
    switch (c) {
      case '"': *to++ = '"'; break;
      case '\\': *to++ = '\\'; break;
      case '\b': *to++ = 'b'; break;
      case '\f': *to++ = 'f'; break;
      case '\n': *to++ = 'n'; break;
      case '\r': *to++ = 'r'; break;
      case '\t': *to++ = 't'; break;
      default:
        *to++ = 'u';
        *to++ = '0';
        *to++ = '0';
        *to++ = digits[c >> 4];
        *to++ = digits[c & 0x0F];
    }
  }
  return to;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  auto end = p + bytes.size();
  while (p < end) {
    if constexpr (kWordScan) {
      while (end - p >= 8 && (load64(p) & kHigh) == 0) p += 8;
      if (p == end) break;
    }
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = multibyteLength(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

void appendQuoted(std::string& out, std::string_view value) {
  std::size_t length = escapedLength(value);
  std::size_t start = out.size();
  // Room for a little more after a long string, so that closing the message does not copy it.
  if (out.capacity() < start + length + 2) out.reserve(start + length + 2 + 256);
  out.resize(start + length + 2);
  char* to = out.data() + start;
  *to++ = '"';
  to = writeEscaped(value, to);
  *to = '"';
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
  if (++depth_ > maximumDepth) fail("nesting too deep");
}

std::string Reader::parseString() {
  ++position_;  // the opening quote
  auto data = reinterpret_cast<const unsigned char*>(text_.data());
  auto begin = data + position_;
  auto end = data + text_.size();
  auto p = begin;
  bool escaped = false;
  for (;;) {
    p = skipPlain(p, end, true);
    if (p >= end) {
      position_ = text_.size();
      fail("unterminated string");
    }
    unsigned char c = *p;
    if (c == '"') break;
    if (c == '\\') {
      escaped = true;
      position_ = static_cast<std::size_t>(p - data);
      if (end - p < 2) fail("unterminated string");
      unsigned char kind = p[1];
      if (kind == 'u') {
        if (end - p < 6 || !isHex4(p + 2)) fail("invalid unicode escape in string");
        p += 6;
      } else if (kind == '"' || kind == '\\' || kind == '/' || kind == 'b' || kind == 'f' || kind == 'n' ||
                 kind == 'r' || kind == 't') {
        p += 2;
      } else {
        fail("invalid escape in string");
      }
    } else if (c >= 0x80) {
      std::size_t length = multibyteLength(p, end);
      if (length == 0) {
        position_ = static_cast<std::size_t>(p - data);
        fail("invalid UTF-8 in string");
      }
      p += length;
    } else if (c < 0x20) {
      position_ = static_cast<std::size_t>(p - data);
      fail("unescaped control character in string");
    } else {
      ++p;
    }
  }
  std::size_t bodyStart = position_;
  position_ = static_cast<std::size_t>(p - data) + 1;
  if (!escaped) return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin));
  try {
    return unescape(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(p));
  } catch (const ReadError& e) {
    position_ = bodyStart;
    fail(e.what());
  }
}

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
  if (integral) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) {
      position_ = start;
      fail("number out of the 64-bit integer range");
    }
    return value;
  }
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
  if (depth_ >= 63) throw WriteError("nesting too deep");
  out_.push_back('{');
  ++depth_;
  nonEmpty_ &= ~(std::uint64_t{1} << depth_);
}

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

void Writer::int64(std::int64_t value) {
  beforeValue();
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
