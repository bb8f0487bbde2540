#include "bridge-protocol/json_strings.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ls::json_strings {
namespace {

constexpr std::ptrdiff_t kChunk = 64;

// 64 bytes and the masks of the bytes that matter: bit i stands for byte i. Tests are combined on
// the vectors first, so that each mask costs four byte-mask extractions.
#if defined(__SSE2__)
class Chunk {
 public:
  explicit Chunk(const unsigned char* p) {
    for (int i = 0; i < 4; ++i) v_[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  }
  std::uint64_t quotes() const {
    return mask([](__m128i v) { return equal(v, '"'); });
  }
  std::uint64_t backslashes() const {
    return mask([](__m128i v) { return equal(v, '\\'); });
  }
  std::uint64_t controls() const {
    return mask([](__m128i v) { return control(v); });
  }
  // What JSON must escape: quote, backslash and control characters.
  std::uint64_t specials() const {
    return mask([](__m128i v) { return _mm_or_si128(_mm_or_si128(equal(v, '"'), equal(v, '\\')), control(v)); });
  }
  // Bytes 0x80 and above.
  std::uint64_t high() const {
    return mask([](__m128i v) { return v; });
  }
  // Whether any byte is a control character or 0x80 and above: one test for the whole chunk.
  bool anyControlOrHigh() const {
    __m128i any = _mm_setzero_si128();
    for (const __m128i& v : v_) any = _mm_or_si128(any, _mm_or_si128(v, control(v)));
    return _mm_movemask_epi8(any) != 0;
  }
  bool anyControl() const {
    __m128i any = _mm_setzero_si128();
    for (const __m128i& v : v_) any = _mm_or_si128(any, control(v));
    return _mm_movemask_epi8(any) != 0;
  }

 private:
  static __m128i equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
  // Unsigned v <= 0x1f: saturating subtraction leaves nothing.
  static __m128i control(__m128i v) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(0x1f)), _mm_setzero_si128());
  }
  template <class F>
  std::uint64_t mask(F test) const {
    auto bits = [&](int i) { return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(test(v_[i])))}; };
    return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
  }
  __m128i v_[4];
};
#else
class Chunk {
 public:
  explicit Chunk(const unsigned char* p) { std::memcpy(bytes_, p, kChunk); }
  std::uint64_t quotes() const {
    return mask([](unsigned char b) { return b == '"'; });
  }
  std::uint64_t backslashes() const {
    return mask([](unsigned char b) { return b == '\\'; });
  }
  std::uint64_t controls() const {
    return mask([](unsigned char b) { return b < 0x20; });
  }
  std::uint64_t specials() const {
    return mask([](unsigned char b) { return b == '"' || b == '\\' || b < 0x20; });
  }
  std::uint64_t high() const {
    return mask([](unsigned char b) { return b >= 0x80; });
  }
  bool anyControlOrHigh() const { return (controls() | high()) != 0; }
  bool anyControl() const { return controls() != 0; }

 private:
  template <class F>
  std::uint64_t mask(F test) const {
    std::uint64_t bits = 0;
    for (int i = 0; i < kChunk; ++i)
      if (test(bytes_[i])) bits |= std::uint64_t{1} << i;
    return bits;
  }
  unsigned char bytes_[kChunk];
};
#endif

// Which bytes of a chunk are escaped, that is preceded by an odd run of backslashes. `carry` says
// whether the chunk's first byte is escaped by a run from the chunk before, and is set for the
// next chunk. Runs are told apart by the parity of the bit they start on: adding each run's start
// bit to the mask, for the runs that start on odd bits, carries through the run and so flips
// which alternate bits after it count as escaped.
inline std::uint64_t escapedBytes(std::uint64_t backslashes, std::uint64_t& carry) {
  constexpr std::uint64_t evenBits = 0x5555555555555555ULL;
  backslashes &= ~carry;  // an escaped backslash starts nothing
  std::uint64_t followsBackslash = backslashes << 1 | carry;
  std::uint64_t oddStarts = backslashes & ~evenBits & ~followsBackslash;
  std::uint64_t sum = oddStarts + backslashes;
  carry = sum < oddStarts ? 1 : 0;
  std::uint64_t flip = sum << 1;
  return (evenBits ^ flip) & followsBackslash;
}

// One chunk of a string body up to its closing quote: the unescaped quotes, the bytes before the
// first of them (all when there is none), the escaped bytes before it, and among those the ones
// whose escape needs checking (all but an escaped quote or backslash).
struct StringChunk {
  std::uint64_t quotes;
  std::uint64_t before;
  std::uint64_t escaped;
  std::uint64_t escapesToCheck;
};

inline StringChunk scanStringChunk(const Chunk& chunk, std::uint64_t& carry) {
  std::uint64_t backslashes = chunk.backslashes();
  std::uint64_t rawQuotes = chunk.quotes();
  std::uint64_t escapedMask = escapedBytes(backslashes, carry);
  std::uint64_t quotes = rawQuotes & ~escapedMask;
  std::uint64_t before = quotes ? (quotes & (0 - quotes)) - 1 : ~std::uint64_t{0};
  std::uint64_t escaped = escapedMask & before;
  return {quotes, before, escaped, escaped & ~(rawQuotes | backslashes)};
}

inline bool isSpecial(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Copies [from, from + count), count below 64, as one 64-byte move that may write up to 63 bytes
// past it (the destination has room for that); the source is read past the count only while it
// stays inside sourceEnd.
inline void copyShort(char* to, const unsigned char* from, std::ptrdiff_t count, const unsigned char* sourceEnd) {
  if (sourceEnd - from < kChunk) {
    std::memcpy(to, from, static_cast<std::size_t>(count));
    return;
  }
  std::memcpy(to, from, kChunk);
}

using utf8_validation::sequenceLength;

// Checks the UTF-8 sequences that start at the marked high bytes from `checked` on; returns the
// first invalid one, or nullptr. Text in other scripts comes in runs, so a whole run is checked in
// one tight loop (it may go on past the chunk) and its bits are dropped at once.
inline const unsigned char* invalidSequence(const unsigned char* base, std::uint64_t high, const unsigned char* end,
                                            const unsigned char*& checked) {
  while (high) {
    const unsigned char* q = base + std::countr_zero(high);
    if (q >= checked) {
      do {
        // Three-byte characters (the Chinese, Japanese and Korean scripts) take the short road.
        if (end - q >= 4) {
          std::uint32_t word;
          std::memcpy(&word, q, 4);
          if constexpr (std::endian::native == std::endian::little) {
            if ((word & 0xC0C0F0u) == 0x8080E0u) {
              unsigned cp = (word & 0x0Fu) << 12 | (word >> 2 & 0xFC0u) | (word >> 16 & 0x3Fu);
              if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return q;
              q += 3;
              continue;
            }
          }
        }
        std::size_t length = sequenceLength(q, end);
        if (length == 0) return q;
        q += length;
      } while (q < end && *q >= 0x80);
      checked = q;
    }
    std::ptrdiff_t done = checked - base;
    if (done >= kChunk) break;
    high &= ~std::uint64_t{0} << done;
  }
  return nullptr;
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

unsigned hex4(const unsigned char* p) {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) value = value << 4 | static_cast<unsigned>(hexDigit(p[i]));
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

struct Escape {
  char bytes[8];
  std::size_t length;
};

// The escaped form of every byte that needs one (quote, backslash, control characters).
const std::array<Escape, 256>& escapeTable() {
  static const std::array<Escape, 256> table = [] {
    static constexpr char digits[] = "0123456789abcdef";
    std::array<Escape, 256> escapes{};
    for (unsigned c = 0; c < 0x20; ++c) escapes[c] = {{'\\', 'u', '0', '0', digits[c >> 4], digits[c & 0x0F]}, 6};
    escapes['"'] = {{'\\', '"'}, 2};
    escapes['\\'] = {{'\\', '\\'}, 2};
    escapes['\b'] = {{'\\', 'b'}, 2};
    escapes['\f'] = {{'\\', 'f'}, 2};
    escapes['\n'] = {{'\\', 'n'}, 2};
    escapes['\r'] = {{'\\', 'r'}, 2};
    escapes['\t'] = {{'\\', 't'}, 2};
    return escapes;
  }();
  return table;
}

// What each one-character escape stands for (0: no such escape; \u escapes are apart).
const std::array<char, 256>& unescapeTable() {
  static const std::array<char, 256> table = [] {
    std::array<char, 256> chars{};
    chars['"'] = '"';
    chars['\\'] = '\\';
    chars['/'] = '/';
    chars['b'] = '\b';
    chars['f'] = '\f';
    chars['n'] = '\n';
    chars['r'] = '\r';
    chars['t'] = '\t';
    return chars;
  }();
  return table;
}

// Decodes the escape at s (a backslash that starts one, never the body's last byte) into out;
// returns the byte after it.
const unsigned char* unescapeOne(const unsigned char* s, const unsigned char* last, const unsigned char* data,
                                 char*& out) {
  unsigned char kind = s[1];
  if (char simple = unescapeTable()[kind]) {
    *out++ = simple;
    return s + 2;
  }
  auto fault = [&](const char* what) { return StringFault{static_cast<std::size_t>(s - data), what}; };
  if (kind != 'u') throw fault("invalid escape in string");
  if (last - s < 6 || !isHex4(s + 2)) throw fault("invalid unicode escape in string");
  unsigned cp = hex4(s + 2);
  const unsigned char* next = s + 6;
  if (cp >= 0xDC00 && cp <= 0xDFFF) throw fault("unpaired low surrogate escape in string");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (last - next < 6 || next[0] != '\\' || next[1] != 'u' || !isHex4(next + 2))
      throw fault("unpaired high surrogate escape in string");
    unsigned low = hex4(next + 2);
    if (low < 0xDC00 || low > 0xDFFF) throw fault("unpaired high surrogate escape in string");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    next += 6;
  }
  out = appendUtf8(out, cp);
  return next;
}

// What is wrong with the escaped character at q (its backslash is at q - 1), or nullptr. A \u
// escape that opens a surrogate pair checks its low half too and marks it in pairedUntil.
const char* escapeFault(const unsigned char* q, const unsigned char* end, const unsigned char*& pairedUntil) {
  if (*q != 'u') return unescapeTable()[*q] ? nullptr : "invalid escape in string";
  if (q < pairedUntil) return nullptr;
  if (end - q < 5 || !isHex4(q + 1)) return "invalid unicode escape in string";
  unsigned cp = hex4(q + 1);
  if (cp >= 0xDC00 && cp <= 0xDFFF) return "unpaired low surrogate escape in string";
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (end - q < 11 || q[5] != '\\' || q[6] != 'u' || !isHex4(q + 7) || hex4(q + 7) < 0xDC00 || hex4(q + 7) > 0xDFFF)
      return "unpaired high surrogate escape in string";
    pairedUntil = q + 11;
  }
  return nullptr;
}

// Finds the closing quote, minding escapes, and checks everything on the way: control characters,
// UTF-8, and every escape (its kind, the four digits of a \u escape, surrogates in pairs). Escaped
// quotes and backslashes, by far the most common, are checked by the masks alone. Within a chunk,
// escapes are checked before control characters and those before UTF-8, which decides which fault
// is reported when there are several.
std::size_t scanBodyScalar(std::string_view text, std::size_t start, bool& escaped) {
  auto data = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = data + text.size();
  const unsigned char* p = data + start;
  const unsigned char* checked = p;      // UTF-8 checked up to here
  const unsigned char* pairedUntil = p;  // the low half of a checked surrogate pair ends here
  auto fault = [&](const unsigned char* at, const char* what) {
    return StringFault{static_cast<std::size_t>(at - data), what};
  };
  auto checkEscape = [&](const unsigned char* q) {
    if (const char* what = escapeFault(q, end, pairedUntil)) throw fault(q - 1, what);
  };
  std::uint64_t carry = 0;
  while (end - p >= kChunk) {
    Chunk chunk(p);
    const auto [quotes, before, escapedBefore, escapesToCheck] = scanStringChunk(chunk, carry);
    if (escapedBefore) {
      escaped = true;
      for (std::uint64_t others = escapesToCheck; others; others &= others - 1)
        checkEscape(p + std::countr_zero(others));
    }
    if (chunk.anyControlOrHigh()) {
      if (std::uint64_t controls = chunk.controls() & before)
        throw fault(p + std::countr_zero(controls), "unescaped control character in string");
      if (auto bad = invalidSequence(p, chunk.high() & before, end, checked)) throw fault(bad, "invalid UTF-8 in string");
    }
    if (quotes) return static_cast<std::size_t>(p - data) + static_cast<std::size_t>(std::countr_zero(quotes));
    p += kChunk;
  }
  // A backslash that ended the last chunk escapes the first byte here.
  bool escapeNext = carry != 0;
  escaped = escaped || escapeNext;
  for (; p < end; ++p) {
    unsigned char c = *p;
    if (c < 0x20) throw fault(p, "unescaped control character in string");
    if (c >= 0x80 && p >= checked) {
      std::size_t length = sequenceLength(p, end);
      if (length == 0) throw fault(p, "invalid UTF-8 in string");
      checked = p + length;
    }
    if (escapeNext) {
      escapeNext = false;
      checkEscape(p);
    } else if (c == '"') {
      return static_cast<std::size_t>(p - data);
    } else if (c == '\\') {
      escaped = true;
      escapeNext = true;
    }
  }
  throw fault(end, "unterminated string");
}

// The walk above with UTF-8 left to a vector kernel, which checks what has been walked every 16 KB
// (while it is still in the cache) and the rest at the end. Gives up (nullopt) at the first fault
// of any kind instead of naming it: which fault the scalar walk reports first depends on the order
// it checks things in, so it is left to name it.
std::optional<std::size_t> findEnd(std::string_view text, std::size_t start, bool& escaped,
                                   utf8_validation::Kernel kernel) {
  constexpr std::ptrdiff_t kValidationBlock = 16 * 1024;
  auto data = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = data + text.size();
  const unsigned char* p = data + start;
  const unsigned char* pairedUntil = p;
  const unsigned char* validated = p;
  // Cutting anywhere is sound, as valid pieces make valid text; cutting where a character starts
  // also keeps valid text valid in pieces, and so off the scalar walk.
  auto validUpTo = [&](const unsigned char* stop) {
    const unsigned char* cut = stop;
    for (int back = 0; back < 3 && cut < end && (*cut & 0xC0) == 0x80; ++back) --cut;
    std::string_view piece(reinterpret_cast<const char*>(validated), static_cast<std::size_t>(cut - validated));
    // Keys and short values are done sooner byte by byte than by a padded vector.
    if (!utf8_validation::isValid(piece, piece.size() < 32 ? utf8_validation::Kernel::scalar : kernel)) return false;
    validated = cut;
    return true;
  };
  std::uint64_t carry = 0;
  while (end - p >= kChunk) {
    Chunk chunk(p);
    const auto [quotes, before, escapedBefore, escapesToCheck] = scanStringChunk(chunk, carry);
    if (escapedBefore) {
      escaped = true;
      for (std::uint64_t others = escapesToCheck; others; others &= others - 1)
        if (escapeFault(p + std::countr_zero(others), end, pairedUntil)) return std::nullopt;
    }
    if (chunk.anyControl() && (chunk.controls() & before)) return std::nullopt;
    if (quotes) {
      const unsigned char* quote = p + std::countr_zero(quotes);
      if (!validUpTo(quote)) return std::nullopt;
      return static_cast<std::size_t>(quote - data);
    }
    p += kChunk;
    if (p - validated >= kValidationBlock && !validUpTo(p)) return std::nullopt;
  }
  bool escapeNext = carry != 0;
  escaped = escaped || escapeNext;
  const unsigned char* tail = p;
  unsigned char high = 0;  // short strings are mostly ASCII, and then need no call at all
  for (; p < end; ++p) {
    unsigned char c = *p;
    high |= c;
    if (c < 0x20) return std::nullopt;
    if (escapeNext) {
      escapeNext = false;
      if (escapeFault(p, end, pairedUntil)) return std::nullopt;
    } else if (c == '"') {
      if ((high & 0x80 || validated < tail) && !validUpTo(p)) return std::nullopt;
      return static_cast<std::size_t>(p - data);
    } else if (c == '\\') {
      escaped = true;
      escapeNext = true;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t scanBody(std::string_view text, std::size_t start, bool& escaped, utf8_validation::Kernel kernel) {
  if (kernel != utf8_validation::Kernel::scalar) {
    bool anyEscape = false;
    if (auto stop = findEnd(text, start, anyEscape, kernel)) {
      escaped = escaped || anyEscape;
      return *stop;
    }
  }
  return scanBodyScalar(text, start, escaped);
}

std::string unescapeBody(std::string_view text, std::size_t start, std::size_t stop) {
  auto data = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = data + text.size();
  const unsigned char* p = data + start;
  const unsigned char* last = data + stop;
  // Never longer than the escaped form; the slack takes whole-chunk moves.
  std::string result(stop - start + kChunk, '\0');
  char* out = result.data();
  while (p < last) {
    if (end - p >= kChunk) {
      const unsigned char* base = p;
      std::uint64_t slashes = Chunk(p).backslashes();
      std::ptrdiff_t left = last - p;
      if (left < kChunk) slashes &= (std::uint64_t{1} << left) - 1;
      const unsigned char* chunkEnd = base + (left < kChunk ? left : kChunk);
      while (slashes) {
        const unsigned char* s = base + std::countr_zero(slashes);
        slashes &= slashes - 1;
        if (s < p) continue;  // the second backslash of an escaped one
        copyShort(out, p, s - p, end);
        out += s - p;
        p = unescapeOne(s, last, data, out);
      }
      if (p < chunkEnd) {
        copyShort(out, p, chunkEnd - p, end);
        out += chunkEnd - p;
        p = chunkEnd;
      }
    } else {
      while (p < last && *p != '\\') *out++ = static_cast<char>(*p++);
      if (p < last) p = unescapeOne(p, last, data, out);
    }
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

bool appendEscaped(std::string& out, std::string_view value) {
  if (!utf8_validation::isValid(value)) return false;
  // Room for a chunk of control characters at six bytes each, and a whole-chunk move after it.
  constexpr std::size_t kSlack = 7 * kChunk;
  auto p = reinterpret_cast<const unsigned char*>(value.data());
  const unsigned char* end = p + value.size();
  const std::size_t start = out.size();
  auto room = [](std::size_t remaining) { return remaining + remaining / 8 + kSlack; };
  out.resize(start + room(value.size()));
  char* o = out.data() + start;
  char* limit = out.data() + out.size() - kSlack;
  auto ensureRoom = [&] {
    if (o <= limit) return;
    auto at = static_cast<std::size_t>(o - out.data());
    out.resize(out.size() + room(static_cast<std::size_t>(end - p)));
    o = out.data() + at;
    limit = out.data() + out.size() - kSlack;
  };
  const auto& escapes = escapeTable();
  while (end - p >= kChunk) {
    ensureRoom();
    Chunk chunk(p);
    std::uint64_t specials = chunk.specials();
    const unsigned char* base = p;
    while (specials) {
      const unsigned char* s = base + std::countr_zero(specials);
      specials &= specials - 1;
      copyShort(o, p, s - p, end);
      o += s - p;
      const Escape& escape = escapes[*s];
      std::memcpy(o, escape.bytes, 8);  // eight always; the length says how many count
      o += escape.length;
      p = s + 1;
    }
    const unsigned char* chunkEnd = base + kChunk;
    copyShort(o, p, chunkEnd - p, end);
    o += chunkEnd - p;
    p = chunkEnd;
  }
  ensureRoom();
  for (; p < end; ++p) {
    unsigned char c = *p;
    if (isSpecial(c)) {
      std::memcpy(o, escapes[c].bytes, 8);
      o += escapes[c].length;
    } else {
      *o++ = static_cast<char>(c);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return true;
}

bool isValidUtf8(std::string_view bytes) { return utf8_validation::isValid(bytes); }

}  // namespace ls::json_strings
