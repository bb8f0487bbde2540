/*
 * Turns address text into a WebUrl and writes one back as text. The input is first trimmed and
 * stripped of tabs and newlines, then Parser walks it as a byte-wise state machine, filling in a
 * WebUrl and borrowing missing parts from the base. Host text goes through parseHost, which picks
 * IPv6, opaque host, domain or IPv4 treatment, while other components pass through appendEncoded
 * with a set chosen per component. A failure ends the run with no result, so a half-filled WebUrl
 * is not handed out. path() and href() just join the stored parts, which parsing has already
 * encoded.
 */
#include "core/net/web_url.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>

#include "core/net/ip_address.h"
#include "core/text/text.h"

namespace ls {
namespace {

constexpr char kEnd = '\0';  // what at() reads past the input; the parser tells it from a NUL by position

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have checked isAsciiHexDigit first: anything that is not a digit or a to f is
// taken for an upper-case letter and would give a meaningless number.
int hexValue(char c) {
  if (isAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Nothing for "file" and for non-special schemes. A port compared with that empty result is
// unequal, so such a scheme keeps whatever port was written.
std::optional<int> defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// The comparison is exact, so the scheme must already be lower case; Parser lowers each letter as
// it collects the scheme.
bool isSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The standard's percent-encode sets, over one byte of UTF-8.
enum class EncodeSet { c0Control, fragment, query, specialQuery, path, userinfo };

// The sets build on one another: specialQuery and path extend query, and userinfo extends path, so
// a character added to query reaches all three. '%' is in none of them, which leaves escapes
// already in the input as they are instead of turning "%20" into "%2520".
bool inEncodeSet(unsigned char b, EncodeSet set) {
  // Covers the controls, DEL and each byte of a multi-byte UTF-8 character, so the cases below
  // deal with printable ASCII only.
  if (b < 0x20 || b > 0x7E) return true;
  const char c = static_cast<char>(b);
  switch (set) {
    case EncodeSet::c0Control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::specialQuery:
      return inEncodeSet(b, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      return inEncodeSet(b, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return inEncodeSet(b, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= ']') || c == '|';
  }
  return false;
}

// Works on single bytes, so a caller may feed it one byte at a time and still get the right
// escapes: "é" arrives as C3 A9 and becomes "%C3%A9".
void appendEncoded(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (inEncodeSet(b, set)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
}

std::string percentDecodeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text; otherwise the '%' is copied literally, as in "%4" or
    // "%zz". Decoding is a single pass: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && isAsciiHexDigit(text[i + 1]) && isAsciiHexDigit(text[i + 2])) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool isForbiddenHostCodePoint(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool isForbiddenDomainCodePoint(char c) {
  const auto b = static_cast<unsigned char>(c);
  return isForbiddenHostCodePoint(c) || b < 0x20 || c == '%' || b == 0x7F;
}

// UTS #46 as the standard's "domain to ASCII" asks, not strict: hyphen placement and DNS lengths
// are not checked, underscores pass.
std::optional<std::string> domainToAscii(std::string_view domain) {
  // Opened on the first call and shared by all later ones. If opening fails, the null is kept too,
  // and every domain is then refused.
  static UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* created = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? created : nullptr;
  }();
  // The size limit bounds the work and the buffer below (at most 4096 * 4 + 64 = 16448 bytes) and
  // keeps the casts to int32 in range.
  if (idna == nullptr || domain.size() > 4096) return std::nullopt;
  // ICU reports these errors even when the caller does not want them enforced, so they are masked
  // out; any other error bit still fails the domain.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second attempt has room for the whole
      // name and its terminator.
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    // A name can vanish in the mapping: a lone soft hyphen, for example, is dropped and leaves
    // nothing to use as a host.
    if (out.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// The standard's "ends in a number": the last label (a final empty one aside) is all digits or
// a hex number, so the host must be read as IPv4.
bool endsInANumber(std::string_view domain) {
  // Only one final dot is set aside: "1.2.3.4." is judged by "4", while "a.." leaves an empty last
  // label and is not a number.
  if (domain.ends_with('.')) domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && isAsciiDigit(c);
  if (digits) return true;
  // A bare "0x" counts as a number as well, because the loop then has no digits to reject.
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2)) {
      if (!isAsciiHexDigit(c)) return false;
    }
    return true;
  }
  return false;
}

std::string ipv6Text(const std::array<std::uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces is written "::".
  int bestStart = -1;
  // Starting at 1 makes a run need at least two zeros to win, and the strict comparison below
  // keeps the earlier of two equal runs: 1:0:0:2:0:0:3:4 becomes [1::2:0:0:3:4].
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    if (pieces[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && pieces[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    if (i == bestStart) {
      // Past the first piece, the previous one has already written its ':', so a single one
      // completes the "::". At index 0 nothing precedes it and both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const std::uint16_t piece = pieces[static_cast<std::size_t>(i)];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (piece >> shift) & 0xF;
      // Skips leading zeros but always writes the last digit: 0x0db8 gives "db8" and 0 gives "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// The standard's host parser.
std::optional<std::string> parseHost(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    const auto address = IpAddress::parseIpv6(input.substr(1, input.size() - 2));
    if (!address || address->isV4()) return std::nullopt;
    // toString() gives the eight groups in hex.
    const std::string groups = address->toString();
    std::array<std::uint16_t, 8> pieces{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      // Rebuilds each group from its hex digits, "db8" giving (13 * 16 + 11) * 16 + 8 = 3512, and
      // the step after the inner loop passes the ':'.
      std::uint16_t value = 0;
      while (at < groups.size() && groups[at] != ':') {
        value = static_cast<std::uint16_t>(value * 16 + hexValue(groups[at++]));
      }
      pieces[i] = value;
      ++at;
    }
    return ipv6Text(pieces);
  }
  if (!special) {
    // A non-special host is kept as written apart from encoding: it is not lower-cased,
    // percent-decoded or read as IPv4.
    for (char c : input) {
      if (isForbiddenHostCodePoint(c)) return std::nullopt;
    }
    std::string out;
    appendEncoded(out, input, EncodeSet::c0Control);
    return out;
  }
  // Decoding comes before the UTF-8 check and the ASCII mapping, so an escaped letter and a plain
  // one yield the same host: "%41.example" becomes "a.example".
  const std::string domain = percentDecodeBytes(input);
  if (!text::isValidUtf8(domain)) return std::nullopt;
  std::optional<std::string> ascii = domainToAscii(domain);
  if (!ascii) return std::nullopt;
  // Checked on the mapped name, because decoding can bring in delimiters that the state machine
  // never saw: "a%2Fb" holds a '/' by now and must fail.
  for (char c : *ascii) {
    if (isForbiddenDomainCodePoint(c)) return std::nullopt;
  }
  if (endsInANumber(*ascii)) {
    const auto address = IpAddress::parseIpv4(*ascii);
    if (!address) return std::nullopt;
    return address->toString();
  }
  return ascii;
}

// The escaped spellings must be matched here because path segments keep their "%2e"; nothing
// decodes them beforehand.
bool isSingleDot(std::string_view segment) { return segment == "." || text::asciiLower(segment) == "%2e"; }

bool isDoubleDot(std::string_view segment) {
  const std::string lower = text::asciiLower(segment);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Browsers drop leading and trailing C0 controls and spaces, and every tab and newline.
std::string preprocessed(std::string_view input) {
  std::size_t start = 0;
  std::size_t end = input.size();
  while (start < end && static_cast<unsigned char>(input[start]) <= 0x20) ++start;
  while (end > start && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  // Removal happens before any parsing, so a newline in the middle of a scheme or host joins the
  // two halves: "ht\ntp:" reads as "http:".
  std::string out;
  out.reserve(end - start);
  for (char c : input.substr(start, end - start)) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// What the parser expects at the current byte. A state often passes a byte on to the next one
// unread by stepping the pointer back.
enum class State {
  schemeStart, scheme, noScheme, specialRelativeOrAuthority, pathOrAuthority, relative, relativeSlash,
  specialAuthoritySlashes, specialAuthorityIgnoreSlashes, authority, host, port, file, fileSlash, fileHost,
  pathStart, path, opaquePath, query, fragment,
};

// Holds one parse. run() moves the finished URL out, so a Parser serves for a single call; the
// base must outlive that call.
class Parser {
 public:
  Parser(std::string input, const WebUrl* base) : in_(std::move(input)), base_(base) {}

  std::optional<WebUrl> run() {
    State state = State::schemeStart;
    std::string buffer;
    bool atSignSeen = false;
    bool insideBrackets = false;
    bool passwordTokenSeen = false;
    int port = 0;
    bool portDigits = false;
    // One step past the end reads kEnd, as the standard's EOF code point.
    for (pointer_ = 0; pointer_ <= static_cast<std::ptrdiff_t>(in_.size()); ++pointer_) {
      const char c = at(pointer_);
      const bool eof = pointer_ == static_cast<std::ptrdiff_t>(in_.size());
      // Taken before the state runs, so it reflects the scheme as it was on entry. A state that
      // sets the scheme itself must ask url_.isSpecial() again, as `relative` does.
      const bool special = url_.isSpecial();
      const bool slashLike = c == '/' || (special && c == '\\');
      switch (state) {
        case State::schemeStart:
          if (!eof && isAsciiAlpha(c)) {
            buffer += lower(c);
            state = State::scheme;
          } else {
            state = State::noScheme;
            // The loop's increment cancels this, so noScheme sees the same byte. The same idiom
            // recurs below wherever a state only decides where to go.
            --pointer_;
          }
          break;
        case State::scheme:
          if (!eof && (isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.')) {
            buffer += lower(c);
          } else if (c == ':' && !eof) {
            url_.scheme = std::move(buffer);
            buffer.clear();
            if (url_.scheme == "file") {
              state = State::file;
            } else if (url_.isSpecial() && base_ != nullptr && base_->scheme == url_.scheme) {
              state = State::specialRelativeOrAuthority;
            } else if (url_.isSpecial()) {
              state = State::specialAuthoritySlashes;
            } else if (remainingStartsWith('/')) {
              state = State::pathOrAuthority;
              ++pointer_;
            } else {
              url_.opaquePath = std::string();
              state = State::opaquePath;
            }
          } else {
            buffer.clear();
            state = State::noScheme;
            // What looked like a scheme was not one, as in "a/b", so reading starts over: the
            // loop's increment brings the pointer to 0. The buffer must be empty by then, or the
            // letters would be read twice.
            pointer_ = -1;
          }
          break;
        case State::noScheme:
          // A base with an opaque path has no segments to resolve against, so only a fragment
          // reference such as "#x" can use it.
          if (base_ == nullptr || (base_->opaquePath && c != '#')) return std::nullopt;
          if (base_->opaquePath && c == '#') {
            url_.scheme = base_->scheme;
            url_.opaquePath = base_->opaquePath;
            url_.query = base_->query;
            url_.fragment = std::string();
            state = State::fragment;
          } else if (base_->scheme != "file") {
            state = State::relative;
            --pointer_;
          } else {
            state = State::file;
            --pointer_;
          }
          break;
        case State::specialRelativeOrAuthority:
          // With a base of the same scheme, only "//" starts a new host. "http:x" and "http:/x"
          // are resolved against the base.
          if (c == '/' && remainingStartsWith('/')) {
            state = State::specialAuthorityIgnoreSlashes;
            ++pointer_;
          } else {
            state = State::relative;
            --pointer_;
          }
          break;
        case State::pathOrAuthority:
          if (c == '/') {
            state = State::authority;
          } else {
            state = State::path;
            --pointer_;
          }
          break;
        case State::relative:
          // `special` was worked out before this assignment, when the scheme could still be empty,
          // hence the fresh isSpecial() in the next test.
          url_.scheme = base_->scheme;
          if (c == '/' || (url_.isSpecial() && c == '\\')) {
            state = State::relativeSlash;
          } else {
            copyAuthority(*base_);
            url_.segments = base_->segments;
            // The base's query survives only an empty reference or one starting with '#'; the
            // branches below replace or drop it in the other cases.
            url_.query = base_->query;
            if (c == '?' && !eof) {
              url_.query = std::string();
              state = State::query;
            } else if (c == '#' && !eof) {
              url_.fragment = std::string();
              state = State::fragment;
            } else if (!eof) {
              url_.query.reset();
              // Drops the base's last segment so the reference takes its place: "c" against "/a/b"
              // gives "/a/c".
              shortenPath();
              state = State::path;
              --pointer_;
            }
          }
          break;
        case State::relativeSlash:
          if (special && (c == '/' || c == '\\')) {
            state = State::specialAuthorityIgnoreSlashes;
          } else if (c == '/') {
            state = State::authority;
          } else {
            // One slash keeps the base's host, port and credentials but none of its segments, so
            // the path starts from the root.
            copyAuthority(*base_);
            state = State::path;
            --pointer_;
          }
          break;
        case State::specialAuthoritySlashes:
          if (c == '/' && remainingStartsWith('/')) {
            state = State::specialAuthorityIgnoreSlashes;
            ++pointer_;
          } else {
            state = State::specialAuthorityIgnoreSlashes;
            --pointer_;
          }
          break;
        case State::specialAuthorityIgnoreSlashes:
          if (c != '/' && c != '\\') {
            state = State::authority;
            --pointer_;
          }
          break;
        case State::authority:
          if (c == '@' && !eof) {
            // An earlier '@' turned out to belong to the credentials, so it is put back in encoded
            // form: "a@b@h" gives the user name "a%40b" and the host "h".
            if (atSignSeen) buffer.insert(0, "%40");
            atSignSeen = true;
            for (char b : buffer) {
              // Only the first ':' separates name from password, even across several '@'. Later
              // ones are encoded: "a:b@c:d@h" gives the password "b%40c%3Ad".
              if (b == ':' && !passwordTokenSeen) {
                passwordTokenSeen = true;
                continue;
              }
              appendEncoded(passwordTokenSeen ? url_.password : url_.username, std::string_view(&b, 1),
                            EncodeSet::userinfo);
            }
            buffer.clear();
          } else if (eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            if (atSignSeen && buffer.empty()) return std::nullopt;
            pointer_ -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
            buffer.clear();
            state = State::host;
          } else {
            buffer += c;
          }
          break;
        case State::host:
          // Inside brackets a ':' belongs to an IPv6 address, so it does not begin the port.
          if (c == ':' && !eof && !insideBrackets) {
            if (buffer.empty()) return std::nullopt;
            url_.host = parseHost(buffer, special);
            if (!url_.host) return std::nullopt;
            buffer.clear();
            state = State::port;
          } else if (eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            --pointer_;
            if (special && buffer.empty()) return std::nullopt;
            url_.host = parseHost(buffer, special);
            if (!url_.host) return std::nullopt;
            buffer.clear();
            state = State::pathStart;
          } else {
            if (c == '[') insideBrackets = true;
            if (c == ']') insideBrackets = false;
            buffer += c;
          }
          break;
        case State::port:
          if (!eof && isAsciiDigit(c)) {
            port = port * 10 + (c - '0');
            // Checking after each digit also keeps the sum from overflowing: it cannot exceed
            // 65535 * 10 + 9 here.
            if (port > 65535) return std::nullopt;
            portDigits = true;
          } else if (eof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
            if (portDigits) url_.port = port == defaultPort(url_.scheme) ? std::nullopt : std::optional<int>(port);
            state = State::pathStart;
            --pointer_;
          } else {
            return std::nullopt;
          }
          break;
        case State::file:
          url_.scheme = "file";
          url_.host = std::string();
          if (c == '/' || c == '\\') {
            state = State::fileSlash;
          } else if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            url_.segments = base_->segments;
            url_.query = base_->query;
            if (c == '?' && !eof) {
              url_.query = std::string();
              state = State::query;
            } else if (c == '#' && !eof) {
              url_.fragment = std::string();
              state = State::fragment;
            } else if (!eof) {
              url_.query.reset();
              shortenPath();
              state = State::path;
              --pointer_;
            }
          } else {
            state = State::path;
            --pointer_;
          }
          break;
        case State::fileSlash:
          if (c == '/' || c == '\\') {
            state = State::fileHost;
          } else {
            // A single slash replaces the path but stays on the base's host.
            if (base_ != nullptr && base_->scheme == "file") url_.host = base_->host;
            state = State::path;
            --pointer_;
          }
          break;
        case State::fileHost:
          if (eof || c == '/' || c == '\\' || c == '?' || c == '#') {
            --pointer_;
            if (buffer.empty()) {
              url_.host = std::string();
            } else {
              url_.host = parseHost(buffer, true);
              if (!url_.host) return std::nullopt;
              if (*url_.host == "localhost") url_.host = std::string();
              buffer.clear();
            }
            state = State::pathStart;
          } else {
            buffer += c;
          }
          break;
        case State::pathStart:
          if (special) {
            state = State::path;
            if (c != '/' && c != '\\') --pointer_;
          } else if (c == '?' && !eof) {
            url_.query = std::string();
            state = State::query;
          } else if (c == '#' && !eof) {
            url_.fragment = std::string();
            state = State::fragment;
          } else if (!eof) {
            state = State::path;
            if (c != '/') --pointer_;
          }
          break;
        case State::path:
          if (eof || slashLike || c == '?' || c == '#') {
            // A segment ends here. ".." removes the one before it and "." adds nothing, but when
            // no slash follows, an empty segment is added to keep the trailing slash: "/a/b/.."
            // gives {"a", ""}, that is "/a/".
            if (isDoubleDot(buffer)) {
              shortenPath();
              if (!slashLike) url_.segments.emplace_back();
            } else if (isSingleDot(buffer) && !slashLike) {
              url_.segments.emplace_back();
            } else if (!isSingleDot(buffer)) {
              url_.segments.push_back(buffer);
            }
            buffer.clear();
            if (c == '?' && !eof) {
              url_.query = std::string();
              state = State::query;
            } else if (c == '#' && !eof) {
              url_.fragment = std::string();
              state = State::fragment;
            }
          } else {
            appendEncoded(buffer, current(), EncodeSet::path);
          }
          break;
        case State::opaquePath:
          if (c == '?' && !eof) {
            url_.query = std::string();
            state = State::query;
          } else if (c == '#' && !eof) {
            url_.fragment = std::string();
            state = State::fragment;
          } else if (!eof) {
            appendEncoded(*url_.opaquePath, current(), EncodeSet::c0Control);
          }
          break;
        case State::query:
          if ((c == '#' && !eof) || eof) {
            // The query is buffered and encoded at its end; special schemes also escape the
            // apostrophe.
            appendEncoded(*url_.query, buffer, special ? EncodeSet::specialQuery : EncodeSet::query);
            buffer.clear();
            if (!eof) {
              url_.fragment = std::string();
              state = State::fragment;
            }
          } else {
            buffer += c;
          }
          break;
        case State::fragment:
          if (!eof) appendEncoded(*url_.fragment, current(), EncodeSet::fragment);
          break;
      }
    }
    return std::move(url_);
  }

 private:
  static char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

  char at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(in_.size()) ? in_[static_cast<std::size_t>(i)] : kEnd;
  }
  bool remainingStartsWith(char c) const { return at(pointer_ + 1) == c; }
  // The byte at the pointer, inside the input.
  std::string_view current() const { return std::string_view(in_).substr(static_cast<std::size_t>(pointer_), 1); }

  void copyAuthority(const WebUrl& from) {
    url_.username = from.username;
    url_.password = from.password;
    url_.host = from.host;
    url_.port = from.port;
  }

  // A drive letter standing alone in a file path is not removed, so ".." cannot climb above "C:".
  void shortenPath() {
    if (url_.scheme == "file" && url_.segments.size() == 1 && url_.segments[0].size() == 2 &&
        isAsciiAlpha(url_.segments[0][0]) && url_.segments[0][1] == ':') {
      return;
    }
    if (!url_.segments.empty()) url_.segments.pop_back();
  }

  std::string in_;
  // Not owned; null when there is no base. noScheme returns early on null, so the relative states
  // can dereference it unchecked.
  const WebUrl* base_;
  WebUrl url_;
  // Signed, because states step it back and a restart sets it to -1 before the loop's increment.
  std::ptrdiff_t pointer_ = 0;
};

}  // namespace

bool WebUrl::isSpecial() const { return isSpecialScheme(scheme); }

std::string WebUrl::path() const {
  if (opaquePath) return *opaquePath;
  std::string out;
  for (const std::string& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string WebUrl::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaquePath && segments.size() > 1 && segments[0].empty()) {
    // Without this, a path whose first segment is empty would begin with "//" and be read back as
    // a host. The segments {"", "p"} under "web" give "web:/.//p".
    out += "/.";
  }
  out += path();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<WebUrl> WebUrl::parse(std::string_view input, const WebUrl* base) {
  return Parser(preprocessed(input), base).run();
}

std::optional<WebUrl> WebUrl::resolve(std::string_view reference, std::optional<std::string_view> base) {
  if (!base) return parse(reference);
  const std::optional<WebUrl> baseUrl = parse(*base);
  if (!baseUrl) return std::nullopt;
  // The parser keeps only a pointer to the base; baseUrl lives until the return is done, and the
  // result holds its own copies of what it took.
  return parse(reference, &*baseUrl);
}

}  // namespace ls
