/*
 * Walks JSON text once by recursive descent, checking its grammar and keeping just a few string
 * members. For scanTextEvent(), object() reads each key, decides whether the value is wanted, and
 * has value() hand it to string(), number(), literal(), array() or a nested object(). The delta
 * functions instead match a fixed sequence of pieces with the same Scanner. The steps share one
 * cursor, i_, which only moves forward, so a failed step ends the scan rather than being retried.
 */
#include "core/ai/stream_json_scanner.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/text.h"
#include "core/text/utf8_check.h"

namespace ls::stream_json {
namespace {

// Bounds the recursion, and with it the stack. The outermost object has depth 0, so 33 nested
// containers pass and a 34th fails the scan.
constexpr int kMaxDepth = 32;
// Multiplying kOnes by a byte value repeats it in all eight bytes of a word; kHighBits selects the
// top bit of each byte.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

class Scanner {
 public:
  // The text is viewed, not copied, so it must outlive the scanner.
  explicit Scanner(std::string_view text) : s_(text) {}

  // False: invalid, or not settled here.
  bool run(TextEvent& out) {
    skipSpace();
    if (i_ >= s_.size() || s_[i_] != '{') return false;
    if (!object(0, Slot::top, out)) return false;
    skipSpace();
    // Only white space may follow the closing brace; a second value after it fails the scan.
    return i_ == s_.size();
  }

  // Steps of a fixed shape: each consumes what it checks.
  bool take(std::string_view word) { return literal(word); }
  bool takeNumber() { return number(); }
  // string() steps over the opening quote without looking at it, so the quote has to be checked
  // here first.
  bool takeString(std::string& out) { return i_ < s_.size() && s_[i_] == '"' && string(&out); }
  bool atEnd() const { return i_ == s_.size(); }
  std::size_t position() const { return i_; }

 private:
  // Tells object() which members to keep: top is the outermost object, delta the object under its
  // "delta" key, and other is checked but not kept. A "delta" nested inside a delta gets other.
  enum class Slot { top, delta, other };

  void skipSpace() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A string at s_[i_] == '"'; its decoded value goes to `out` when given.
  bool string(std::string* out) {
    // Works in two passes: the first finds the closing quote and validates the escapes, the second
    // decodes, and runs only when the value is wanted and holds an escape.
    ++i_;
    const std::size_t start = i_;
    // Set once a byte of 0x80 or above is seen; a string of pure ASCII can then skip the UTF-8
    // check.
    bool high = false;
    bool escaped = false;
    const char* data = s_.data();
    const std::size_t size = s_.size();
    while (true) {
#if defined(__SSE2__)
      // Sixteen at a time up to the first quote, backslash or control character.
      while (i_ + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i_));
        // The unsigned minimum of a byte and 0x1F equals the byte exactly when it is at most 0x1F,
        // which finds the control characters without mistaking bytes from 0x80 up for negative
        // numbers.
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))),
                         _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block));
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(special));
        const auto highs = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (stops != 0) {
          const int plain = std::countr_zero(stops);
          // Only bytes before the stop count, as later ones may lie outside this string. With
          // plain = 3 the mask is binary 111, covering bytes 0 to 2.
          high |= (highs & ((1u << plain) - 1)) != 0;
          i_ += static_cast<std::size_t>(plain);
          break;
        }
        high |= highs != 0;
        i_ += 16;
      }
      // The closing quote found above: the loops below would only find it again.
      if (i_ < size && data[i_] == '"') break;
#endif
      // Plain characters eight at a time while no byte of the word is a quote, a backslash or a
      // control character (the test may also stop at a plain byte; the byte loop then goes on).
      while (i_ + 8 <= size) {
        std::uint64_t word;
        // memcpy reads the word from any address, with no alignment needed.
        std::memcpy(&word, data + i_, 8);
        // XOR turns a matching byte into 0, and subtracting 1 from it then sets its top bit: 0x22
        // ^ 0x22 = 0x00, less 1 is 0xFF. For 'a', 0x61 ^ 0x22 = 0x43, less 1 is 0x42, top bit
        // clear. The & with the complement discards bytes whose top bit was set before the
        // subtraction.
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        const std::uint64_t special =
            ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((word - kOnes * 0x20) & ~word);
        if ((special & kHighBits) != 0) break;
        high |= (word & kHighBits) != 0;
        i_ += 8;
      }
      unsigned char c = 0;
      while (i_ < size) {
        c = static_cast<unsigned char>(data[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        high |= c >= 0x80;
        ++i_;
      }
      // The text ended before a closing quote.
      if (i_ >= size) return false;
      if (c == '"') break;
      if (c < 0x20) return false;
      // A backslash.
      escaped = true;
      ++i_;
      if (i_ >= size) return false;
      if (data[i_] == 'u') {
        // i_ stands on the 'u', so the four digits are at i_ + 1 to i_ + 4, and the last of them
        // must still be inside the text.
        if (i_ + 4 >= size) return false;
        for (int k = 1; k <= 4; ++k)
          if (hex(data[i_ + k]) < 0) return false;
        // A surrogate, paired or lone, is the full parser's to judge, in a skipped member too.
        if (hex(data[i_ + 1]) == 0xD && hex(data[i_ + 2]) >= 8) return false;
        // Leaves i_ on the last digit; the shared step below then moves past it, just as it moves
        // past a one-letter escape.
        i_ += 4;
      } else if (std::string_view("\"\\/bfnrt").find(data[i_]) == std::string_view::npos) {
        return false;
      }
      ++i_;
    }
    const std::string_view raw = s_.substr(start, i_ - start);
    ++i_;
    // Checked before the early return below, so that a skipped string with malformed UTF-8 fails
    // the scan too.
    if (high && !text::checkUtf8(raw)) return false;
    if (out == nullptr) return true;
    if (!escaped) {
      out->assign(raw);
      return true;
    }
    out->clear();
    out->reserve(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] != '\\') {
        out->push_back(raw[k]);
        continue;
      }
      // The first pass proved that a whole escape follows, so neither this read nor the four digit
      // reads below run past raw.
      const char e = raw[++k];
      switch (e) {
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          char32_t code = 0;
          for (int d = 1; d <= 4; ++d) code = code * 16 + static_cast<char32_t>(hex(raw[k + d]));
          k += 4;
          out->append(text::fromCodePoint(code));
          break;
        }
        // A quote, a backslash or a slash stands for itself.
        default: out->push_back(e); break;
      }
    }
    return true;
  }

  bool number() {
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size()) return false;
    // A leading 0 ends the integer part. In "012" the number stops after the 0, and the caller
    // then fails on the 1, where it expects a comma or a closing bracket.
    if (s_[i_] == '0') {
      ++i_;
    } else if (s_[i_] >= '1' && s_[i_] <= '9') {
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    } else {
      return false;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      const std::size_t digits = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == digits) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      const std::size_t digits = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == digits) return false;
    }
    return i_ > start;
  }

  bool literal(std::string_view word) {
    // Near the end substr() returns a shorter piece, which cannot equal the word, so no separate
    // length check is needed.
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  // A value; string members of the watched objects go to `target`.
  bool value(int depth, std::string* target, Slot childSlot, TextEvent& out) {
    if (i_ >= s_.size()) return false;
    // The first character settles the kind of value. Only a string writes to target; for other
    // kinds it is left as it was, which is why object() notes the kind beforehand.
    switch (s_[i_]) {
      case '"': return string(target);
      case '{': return object(depth + 1, childSlot, out);
      case '[': return array(depth + 1, out);
      case 't': return literal("true");
      case 'f': return literal("false");
      case 'n': return literal("null");
      default: return number();
    }
  }

  bool array(int depth, TextEvent& out) {
    if (depth > kMaxDepth) return false;
    ++i_;
    skipSpace();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    while (true) {
      skipSpace();
      // Elements are passed Slot::other and no target, so objects inside an array never fill the
      // event. After a trailing comma, as in "[1,]", value() meets the bracket and fails.
      if (!value(depth, nullptr, Slot::other, out)) return false;
      skipSpace();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == ']') {
        ++i_;
        return true;
      }
      if (s_[i_] != ',') return false;
      ++i_;
    }
  }

  bool object(int depth, Slot slot, TextEvent& out) {
    if (depth > kMaxDepth) return false;
    ++i_;
    skipSpace();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    std::string keyStorage;
    while (true) {
      skipSpace();
      // Keys are decoded before they are compared, so one written with escapes still matches.
      // Requiring a quote here also rejects a comma before the closing brace.
      if (i_ >= s_.size() || s_[i_] != '"' || !string(&keyStorage)) return false;
      const std::string_view key = keyStorage;
      skipSpace();
      if (i_ >= s_.size() || s_[i_] != ':') return false;
      ++i_;
      skipSpace();
      std::string* target = nullptr;
      Slot childSlot = Slot::other;
      std::string scratch;
      if (slot == Slot::top) {
        if (key == "type") target = &scratch;
        else if (key == "text") target = &scratch;
        else if (key == "delta") {
          // The last "delta" member counts, as in the full parser.
          childSlot = Slot::delta;
          out.deltaType.reset();
          out.deltaText.reset();
        }
      } else if (slot == Slot::delta && (key == "type" || key == "text")) {
        target = &scratch;
      }
      // Noted before value() moves the cursor past the first character.
      const bool isString = i_ < s_.size() && s_[i_] == '"';
      if (!value(depth, target, childSlot, out)) return false;
      if (target != nullptr) {
        std::optional<std::string>& field = slot == Slot::top ? (key == "type" ? out.type : out.text)
                                                              : (key == "type" ? out.deltaType : out.deltaText);
        if (isString) {
          field = std::move(scratch);
        } else {
          // A later duplicate replaces an earlier one even when it is not a string:
          // {"text":"a","text":1} leaves text unset.
          field.reset();
        }
      }
      skipSpace();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '}') {
        ++i_;
        return true;
      }
      if (s_[i_] != ',') return false;
      ++i_;
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

// Compares the fixed pieces byte for byte, so extra white space or another member order gives
// false. The text may already have been written when a later piece fails.
bool messagesDeltaText(std::string_view data, std::string& text) {
  Scanner scanner(data);
  return scanner.take(R"({"type":"content_block_delta","index":)") && scanner.takeNumber() &&
         scanner.take(R"(,"delta":{"type":"text_delta","text":)") && scanner.takeString(text) && scanner.take("}}") &&
         scanner.atEnd();
}

// Omits the atEnd() test, so more data may follow. Input cut off inside the form gives 0, the same
// as input of another form.
std::size_t messagesDeltaTextPrefix(std::string_view bytes, std::string& text) {
  Scanner scanner(bytes);
  if (scanner.take(R"({"type":"content_block_delta","index":)") && scanner.takeNumber() &&
      scanner.take(R"(,"delta":{"type":"text_delta","text":)") && scanner.takeString(text) && scanner.take("}}")) {
    return scanner.position();
  }
  return 0;
}

bool relayDeltaText(std::string_view data, std::string& text) {
  Scanner scanner(data);
  return scanner.take(R"({"text":)") && scanner.takeString(text) && scanner.take("}") && scanner.atEnd();
}

std::optional<std::string> messagesDeltaText(std::string_view data) {
  std::string text;
  if (messagesDeltaText(data, text)) return text;
  return std::nullopt;
}

std::optional<std::string> relayDeltaText(std::string_view data) {
  std::string text;
  if (relayDeltaText(data, text)) return text;
  return std::nullopt;
}

// A failed run may leave some members filled in, so the partly filled event is dropped.
std::optional<TextEvent> scanTextEvent(std::string_view data) {
  TextEvent out;
  if (!Scanner(data).run(out)) return std::nullopt;
  return out;
}

}  // namespace ls::stream_json
