/*
 * Splits URL text into its components, checks or escapes them, puts them back together and
 * resolves references against a base. Both parses go through UrlParser, which either refuses a
 * character a component may not hold or escapes it. The components stay in their escaped form, so
 * decoding happens in the getters and the setters check what they are given. An absent component
 * differs from an empty one throughout, which lets text survive a parse and string() unchanged.
 * string() refuses combinations that would read back differently, so a Url is built from
 * components only once their text exists.
 */
#include "core/net/url.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace ls {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}
bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// The sets percentEncode leaves unescaped. User and Password both escape ":", so an encoded name
// cannot be split in two when it is parsed again.
bool isAllowed(char c, UrlCharacters set) {
  switch (set) {
    case UrlCharacters::User:
    case UrlCharacters::Password:
      return isUnreserved(c) || isSubDelim(c);
    case UrlCharacters::Host:
      return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '[' || c == ']';
    case UrlCharacters::Path:
      return isPchar(c) || c == '/';
    case UrlCharacters::PathSegment:
      return isPchar(c);
    case UrlCharacters::Query:
    case UrlCharacters::Fragment:
      return isPchar(c) || c == '/' || c == '?';
    case UrlCharacters::QueryItem:
      // "&" and "=" separate the items that setQueryItems joins, so inside a name or value they
      // must be escaped. "+" is escaped too because form decoders read it as a space.
      return (isPchar(c) || c == '/' || c == '?') && c != '&' && c != '=' && c != '+';
  }
  return false;
}

// What a parsed component may hold besides well-formed escapes.
enum class Syntax { User, Password, RegName, Path, QueryOrFragment };

// The parser's own sets, apart from those for encoding. A password may hold ":" here because the
// user info is split at its first colon, and RegName leaves out brackets because isValidHost
// handles literals in brackets itself.
bool allowedBySyntax(char c, Syntax syntax) {
  switch (syntax) {
    case Syntax::User:
    case Syntax::RegName:
      return isUnreserved(c) || isSubDelim(c);
    case Syntax::Password:
      return isUnreserved(c) || isSubDelim(c) || c == ':';
    case Syntax::Path:
      return isPchar(c) || c == '/';
    case Syntax::QueryOrFragment:
      return isPchar(c) || c == '/' || c == '?';
  }
  return false;
}

bool isEscapeAt(std::string_view s, std::size_t i) {
  // The index must lie inside the text. The bound on i + 2 makes a cut-off escape such as "%4" at
  // the end count as a bare percent sign.
  return s[i] == '%' && i + 2 < s.size() && isHexDigit(s[i + 1]) && isHexDigit(s[i + 2]);
}

bool isValid(std::string_view s, Syntax syntax) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      if (!isEscapeAt(s, i)) return false;
      i += 2;
    } else if (!allowedBySyntax(s[i], syntax)) {
      return false;
    }
  }
  return true;
}

void appendEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // The high half of the byte comes first: 0x2F gives "%2F". The byte is unsigned, so the shift
  // stays within the table for values above 0x7F.
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Escapes what may not stand in the component, keeping escapes that are already well formed.
std::string encodeInvalid(std::string_view s, Syntax syntax) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Copying a whole escape keeps it from being escaped twice, while a stray "%" becomes "%25":
    // "a b%zz%20" turns into "a%20b%25zz%20". Encoding the result again changes nothing.
    if (isEscapeAt(s, i)) {
      out.append(s.substr(i, 3));
      i += 2;
    } else if (c != '%' && allowedBySyntax(c, syntax)) {
      out += c;
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

bool isValidScheme(std::string_view s) {
  // The first character must be a letter, so in "1a:b" the part before the colon is no scheme.
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// RFC 3986 port = *DIGIT, with no upper bound: the reference stays readable (its host above all)
// and whoever connects refuses a port it cannot use.
bool isValidPort(std::string_view s) {
  // Empty text passes: "host:" is a valid authority with an empty port, which string() writes back
  // with its colon and port() reports as none.
  return std::all_of(s.begin(), s.end(), isDigit);
}

// dec-octet "." dec-octet "." dec-octet "." dec-octet, without leading zeros.
bool isIpv4(std::string_view s) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    // Reading at most three digits keeps value small. A fourth digit is left over and fails the
    // check for a dot or for the end, as in "1.2.3.1234".
    std::size_t start = i;
    int value = 0;
    while (i < s.size() && isDigit(s[i]) && i - start < 3) value = value * 10 + (s[i++] - '0');
    const std::size_t length = i - start;
    if (length == 0 || value > 255 || (length > 1 && s[start] == '0')) return false;
    ++parts;
    if (parts == 4) return i == s.size();
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
  }
}

// Colon-separated h16 pieces, the last possibly an IPv4 address; counts 16-bit units.
bool countIpv6Units(std::string_view s, bool allowIpv4Tail, int& units) {
  units = 0;
  // Nothing at all is valid and counts zero, because either side of "::" may be empty.
  if (s.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = s.find(':', start);
    const std::string_view piece = s.substr(start, colon == std::string_view::npos ? s.npos : colon - start);
    // A dotted address may only be the last piece and fills two 16-bit units. The left side of
    // "::" is counted with this turned off, since more groups follow it.
    if (colon == std::string_view::npos && allowIpv4Tail && piece.find('.') != piece.npos) {
      if (!isIpv4(piece)) return false;
      units += 2;
      return true;
    }
    // An empty piece means a stray colon at the start or end, as in "1:2:". The "::" itself has
    // been cut out before this is called.
    if (piece.empty() || piece.size() > 4) return false;
    for (char c : piece) {
      if (!isHexDigit(c)) return false;
    }
    ++units;
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

bool isIpv6(std::string_view s) {
  const std::size_t gap = s.find("::");
  int units = 0;
  if (gap == std::string_view::npos) return countIpv6Units(s, true, units) && units == 8;
  // Searching from gap + 1 rather than gap + 2 also catches ":::", where the second match overlaps
  // the first.
  if (s.find("::", gap + 1) != std::string_view::npos) return false;
  int left = 0;
  int right = 0;
  if (!countIpv6Units(s.substr(0, gap), false, left)) return false;
  if (!countIpv6Units(s.substr(gap + 2), true, right)) return false;
  return left + right <= 7;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool isIpvFuture(std::string_view s) {
  if (s.size() < 4 || (s[0] != 'v' && s[0] != 'V')) return false;
  std::size_t i = 1;
  while (i < s.size() && isHexDigit(s[i])) ++i;
  if (i == 1 || i >= s.size() || s[i] != '.') return false;
  ++i;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!isUnreserved(s[i]) && !isSubDelim(s[i]) && s[i] != ':') return false;
  }
  return true;
}

bool isValidHost(std::string_view host) {
  // Brackets are what allow colons in a host: an IPv6 address without them fails as a registered
  // name. Dotted IPv4 text and an empty host pass as registered names.
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return false;
    const std::string_view inside = host.substr(1, host.size() - 2);
    return isIpv6(inside) || isIpvFuture(inside);
  }
  return isValid(host, Syntax::RegName);
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An internationalised host name in its ASCII form (UTS #46, non-transitional, as browsers do).
std::optional<std::string> idnaToAscii(std::string_view host) {
  // Opened on the first call and kept for the life of the process, with C++ guarding the
  // initialisation between threads. If opening fails, the null pointer stays and later calls
  // return nothing.
  static UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* created = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI |
                                         UIDNA_CHECK_CONTEXTJ | UIDNA_USE_STD3_RULES,
                                     &status);
    return U_SUCCESS(status) ? created : nullptr;
  }();
  if (idna == nullptr || host.size() > 1024) return std::nullopt;
  std::string out(256, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info,
                                                  &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the length it needs, so the second attempt has room for the name
      // and its terminator.
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // Faults in the name itself are reported in info.errors while status still says success, so
    // both have to be checked.
    if (U_FAILURE(status) || info.errors != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    char32_t cp = 0;
    // The lead byte gives the length. C0 and C1 are left out because they could only begin
    // overlong forms, and bytes above F4 because they would lie beyond U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Refuses values that a shorter sequence could hold, surrogates and values past the last code
    // point. E0 80 AF, for example, gives 0x2F, which is below 0x800 and so is an overlong slash.
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

bool firstSegmentHasColon(std::string_view path) {
  // Only a colon before the first slash could be read as the end of a scheme. Without a slash,
  // substr takes the whole path.
  const std::size_t slash = path.find('/');
  return path.substr(0, slash).find(':') != std::string_view::npos;
}

// RFC 3986 section 5.2.4, in one pass over the input.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  // Drops the last segment together with its slash, "/a/b" to "/a". With no slash left the output
  // becomes empty, so extra ".." segments at the root do nothing.
  auto popSegment = [&out] {
    const std::size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  std::size_t i = 0;
  while (i < in.size()) {
    const std::string_view rest = in.substr(i);
    if (rest.starts_with("../")) {
      i += 3;
    } else if (rest.starts_with("./")) {
      i += 2;
    } else if (rest.starts_with("/./")) {
      // Moves two characters, not three, so that the second slash starts the next segment. The
      // "/../" case below leaves its last slash for the same reason.
      i += 2;
    } else if (rest == "/.") {
      out += '/';
      break;
    } else if (rest.starts_with("/../")) {
      i += 3;
      popSegment();
    } else if (rest == "/..") {
      popSegment();
      out += '/';
      break;
    } else if (rest == "." || rest == "..") {
      break;
    } else {
      // A segment is copied with its leading slash, so the search for the next one starts after
      // it. "/a/b/../c" builds "/a/b", falls back to "/a" and ends as "/a/c".
      const std::size_t next = in.find('/', rest.front() == '/' ? i + 1 : i);
      const std::size_t end = next == std::string_view::npos ? in.size() : next;
      out.append(in.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

std::optional<std::string> decoded(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Text that does not decode to UTF-8 is returned in its escaped form, so nothing means that the
  // component is absent.
  return percentDecode(*text).value_or(*text);
}

}  // namespace

std::string percentEncode(std::string_view text, UrlCharacters allowed) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // "%" is escaped whatever the set, because the input is taken as plain text: "100%" becomes
    // "100%25" and "%41" becomes "%2541".
    if (c != '%' && isAllowed(c, allowed)) {
      out += c;
    } else {
      appendEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (!isEscapeAt(text, i)) return std::nullopt;
    out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    i += 2;
  }
  // Checked after decoding, since a character may be spread over several escapes: "%C3%A9" passes
  // and "%FF" gives nothing. "+" is left as it stands.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

bool namesSchemeAndAuthority(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon != std::string_view::npos && isValidScheme(text.substr(0, colon)) &&
         text.substr(colon + 1).starts_with("//");
}

// The one splitter behind both parses. With `encode`, characters a component may not hold are
// escaped instead of failing the parse; hosts and ports must be valid either way.
struct UrlParser {
  static std::optional<UrlComponents> parse(std::string_view text, bool encode) {
    UrlComponents c;
    std::size_t pos = 0;
    // The first delimiter decides whether there is a scheme. In "a/b:c" the slash comes first, so
    // the colon belongs to the path.
    const std::size_t delimiter = text.find_first_of(":/?#");
    if (delimiter != std::string_view::npos && text[delimiter] == ':' &&
        isValidScheme(text.substr(0, delimiter))) {
      c.scheme_ = std::string(text.substr(0, delimiter));
      pos = delimiter + 1;
    }
    if (text.substr(pos).starts_with("//")) {
      pos += 2;
      // min turns npos into the end of the text, so an authority with nothing after it needs no
      // case of its own. The path and query ends are found the same way.
      const std::size_t end = std::min(text.find_first_of("/?#", pos), text.size());
      if (!parseAuthority(text.substr(pos, end - pos), encode, c)) return std::nullopt;
      pos = end;
    }
    const std::size_t pathEnd = std::min(text.find_first_of("?#", pos), text.size());
    if (!takeComponent(text.substr(pos, pathEnd - pos), Syntax::Path, encode, c.path_)) {
      return std::nullopt;
    }
    if (!c.scheme_ && !c.hasAuthority() && firstSegmentHasColon(c.path_)) {
      // Without a scheme, "a:b" would read back as one; an encoding parse escapes the colon.
      if (!encode) return std::nullopt;
      const std::size_t slash = std::min(c.path_.find('/'), c.path_.size());
      std::string first;
      for (char ch : std::string_view(c.path_).substr(0, slash)) {
        if (ch == ':') first += "%3A";
        else first += ch;
      }
      c.path_ = first + c.path_.substr(slash);
    }
    pos = pathEnd;
    if (pos < text.size() && text[pos] == '?') {
      const std::size_t end = std::min(text.find('#', pos + 1), text.size());
      std::string query;
      if (!takeComponent(text.substr(pos + 1, end - pos - 1), Syntax::QueryOrFragment, encode, query)) {
        return std::nullopt;
      }
      // Set even when nothing follows the "?", so "a?" keeps its empty query and is written back
      // with the question mark.
      c.query_ = std::move(query);
      pos = end;
    }
    if (pos < text.size() && text[pos] == '#') {
      std::string fragment;
      if (!takeComponent(text.substr(pos + 1), Syntax::QueryOrFragment, encode, fragment)) {
        return std::nullopt;
      }
      c.fragment_ = std::move(fragment);
    }
    return c;
  }

  static bool takeComponent(std::string_view raw, Syntax syntax, bool encode, std::string& out) {
    // Valid text is kept byte for byte in both modes, so an encoding parse changes only the
    // components that need it. On failure out is left alone.
    if (isValid(raw, syntax)) {
      out = std::string(raw);
      return true;
    }
    if (!encode) return false;
    out = encodeInvalid(raw, syntax);
    return true;
  }

  static bool parseAuthority(std::string_view authority, bool encode, UrlComponents& c) {
    std::string_view hostPort = authority;
    // The last "@" ends the user info. When encoding, "a@b@host" gives the user "a%40b" and the
    // host "host"; the strict parse refuses it, since a user may not hold "@".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      hostPort = authority.substr(at + 1);
      // The first colon splits the user info, so "u:p:q" has the password "p:q". Without a colon
      // the password stays absent, which differs from the empty one in "u:@host".
      const std::size_t colon = userInfo.find(':');
      std::string user;
      if (!takeComponent(userInfo.substr(0, colon), Syntax::User, encode, user)) return false;
      c.user_ = std::move(user);
      if (colon != std::string_view::npos) {
        std::string password;
        if (!takeComponent(userInfo.substr(colon + 1), Syntax::Password, encode, password)) {
          return false;
        }
        c.password_ = std::move(password);
      }
    }
    std::string_view host;
    std::optional<std::string_view> port;
    if (!hostPort.empty() && hostPort.front() == '[') {
      // The closing bracket is found before a port is looked for, because the colons inside an
      // IPv6 literal are not port separators.
      const std::size_t close = hostPort.find(']');
      if (close == std::string_view::npos) return false;
      host = hostPort.substr(0, close + 1);
      const std::string_view after = hostPort.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return false;
        port = after.substr(1);
      }
    } else {
      const std::size_t colon = hostPort.find(':');
      host = hostPort.substr(0, colon);
      if (colon != std::string_view::npos) port = hostPort.substr(colon + 1);
    }
    std::string hostText(host);
    // Only an encoding parse converts names outside ASCII: "bücher.example" becomes
    // "xn--bcher-kva.example". In a strict parse such a host fails isValidHost.
    if (encode && !isAscii(hostText)) {
      std::optional<std::string> ascii = idnaToAscii(hostText);
      if (!ascii) return false;
      hostText = std::move(*ascii);
    }
    if (!isValidHost(hostText)) return false;
    if (port && !isValidPort(*port)) return false;
    c.host_ = std::move(hostText);
    if (port) c.port_ = std::string(*port);
    return true;
  }
};

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
  return UrlParser::parse(text, false);
}

std::optional<std::string> UrlComponents::lowercasedScheme() const {
  if (!scheme_) return std::nullopt;
  return asciiLower(*scheme_);
}

std::optional<std::string> UrlComponents::decodedUser() const { return decoded(user_); }
std::optional<std::string> UrlComponents::decodedPassword() const { return decoded(password_); }

std::optional<std::string> UrlComponents::lowercasedHost() const {
  if (!host_) return std::nullopt;
  return asciiLower(*host_);
}

std::optional<int> UrlComponents::port() const {
  if (!port_ || port_->empty()) return std::nullopt;
  int value = 0;
  for (char c : *port_) {
    // Tests before multiplying, so value cannot overflow: after 214748364 a final 7 still fits an
    // int, while an 8 gives nothing. Numbers above 65535 are returned as they are.
    if (value > (std::numeric_limits<int>::max() - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool UrlComponents::hasAuthority() const {
  return host_.has_value() || user_.has_value() || password_.has_value() || port_.has_value();
}

// Decoding turns "%2F" into a slash, so separators can no longer be told from escaped ones in the
// result.
std::string UrlComponents::decodedPath() const { return percentDecode(path_).value_or(path_); }
std::optional<std::string> UrlComponents::decodedQuery() const { return decoded(query_); }
std::optional<std::string> UrlComponents::decodedFragment() const { return decoded(fragment_); }

std::optional<std::vector<UrlQueryItem>> UrlComponents::queryItems() const {
  if (!query_) return std::nullopt;
  std::vector<UrlQueryItem> items;
  if (query_->empty()) return items;
  const std::string_view query = *query_;
  std::size_t start = 0;
  while (true) {
    // The query is split before its pieces are decoded, so an escaped "%26" stays inside its
    // value. "a=1&&b" gives three items, the middle one with an empty name, the last two without a
    // value.
    const std::size_t amp = query.find('&', start);
    const std::string_view piece = query.substr(start, amp == query.npos ? query.npos : amp - start);
    const std::size_t eq = piece.find('=');
    UrlQueryItem item;
    const std::string_view name = piece.substr(0, eq);
    item.name = percentDecode(name).value_or(std::string(name));
    if (eq != std::string_view::npos) {
      const std::string_view value = piece.substr(eq + 1);
      item.value = percentDecode(value).value_or(std::string(value));
    }
    items.push_back(std::move(item));
    if (amp == query.npos) break;
    start = amp + 1;
  }
  return items;
}

bool UrlComponents::setScheme(std::optional<std::string> scheme) {
  // As in the other checked setters, nothing removes the component, and a refused value leaves the
  // old one in place.
  if (scheme && !isValidScheme(*scheme)) return false;
  scheme_ = std::move(scheme);
  return true;
}

bool UrlComponents::setUser(std::optional<std::string> user) {
  // Expects text that is already escaped, as the password, path, query and fragment setters do. A
  // ":" is refused here and must be given as "%3A".
  if (user && !isValid(*user, Syntax::User)) return false;
  user_ = std::move(user);
  return true;
}

bool UrlComponents::setPassword(std::optional<std::string> password) {
  if (password && !isValid(*password, Syntax::Password)) return false;
  password_ = std::move(password);
  return true;
}

bool UrlComponents::setHost(std::optional<std::string> host) {
  // Names outside ASCII are refused rather than converted, and an IPv6 address needs its brackets.
  if (host && !isValidHost(*host)) return false;
  host_ = std::move(host);
  return true;
}

bool UrlComponents::setPort(std::optional<int> port) {
  // Narrower than the parser, which takes a port of any length.
  if (port && (*port < 0 || *port > 65535)) return false;
  if (port) port_ = std::to_string(*port);
  else port_.reset();
  return true;
}

bool UrlComponents::setPath(std::string path) {
  // Checks the characters alone. Whether the path fits the other components is decided in
  // string(), so they can be set in any order.
  if (!isValid(path, Syntax::Path)) return false;
  path_ = std::move(path);
  return true;
}

bool UrlComponents::setQuery(std::optional<std::string> query) {
  if (query && !isValid(*query, Syntax::QueryOrFragment)) return false;
  query_ = std::move(query);
  return true;
}

bool UrlComponents::setFragment(std::optional<std::string> fragment) {
  if (fragment && !isValid(*fragment, Syntax::QueryOrFragment)) return false;
  fragment_ = std::move(fragment);
  return true;
}

void UrlComponents::setDecodedPath(std::string_view path) {
  // Takes plain text, so "/a%20b" is stored as "/a%2520b". Slashes remain separators.
  path_ = percentEncode(path, UrlCharacters::Path);
}

void UrlComponents::setDecodedFragment(std::optional<std::string_view> fragment) {
  if (fragment) fragment_ = percentEncode(*fragment, UrlCharacters::Fragment);
  else fragment_.reset();
}

void UrlComponents::setQueryItems(const std::optional<std::vector<UrlQueryItem>>& items) {
  if (!items) {
    query_.reset();
    return;
  }
  std::string query;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const UrlQueryItem& item = (*items)[i];
    if (i > 0) query += '&';
    query += percentEncode(item.name, UrlCharacters::QueryItem);
    // An item without a value is written without "=", so queryItems can tell "a" from "a=". An
    // empty list leaves an empty query, while no list removes it.
    if (item.value) {
      query += '=';
      query += percentEncode(*item.value, UrlCharacters::QueryItem);
    }
  }
  query_ = std::move(query);
}

std::optional<std::string> UrlComponents::string() const {
  const bool authority = hasAuthority();
  // These three checks refuse text that would split differently when parsed: a path "x" would run
  // on into the host, a path "//x" would become an authority, and "a:b" would gain a scheme.
  if (authority && !path_.empty() && path_.front() != '/') return std::nullopt;
  if (!authority && path_.starts_with("//")) return std::nullopt;
  if (!scheme_ && !authority && firstSegmentHasColon(path_)) return std::nullopt;
  std::string out;
  if (scheme_) {
    out += *scheme_;
    out += ':';
  }
  if (authority) {
    out += "//";
    // A password without a user is written as ":password@", which parses back to an empty user.
    if (user_ || password_) {
      out += user_.value_or("");
      if (password_) {
        out += ':';
        out += *password_;
      }
      out += '@';
    }
    out += host_.value_or("");
    if (port_) {
      out += ':';
      out += *port_;
    }
  }
  out += path_;
  if (query_) {
    out += '?';
    out += *query_;
  }
  if (fragment_) {
    out += '#';
    out += *fragment_;
  }
  return out;
}

std::optional<Url> UrlComponents::url() const {
  std::optional<std::string> text = string();
  // With no components set, string() gives empty text, which is not taken as a URL here or in the
  // parses below.
  if (!text || text->empty()) return std::nullopt;
  return Url(*this, std::move(*text));
}

std::optional<Url> Url::parse(std::string_view text) {
  // Relative references are accepted too: "a/b" parses, with neither a scheme nor a host.
  if (text.empty()) return std::nullopt;
  std::optional<UrlComponents> components = UrlParser::parse(text, false);
  if (!components) return std::nullopt;
  // A strict parse puts the text back together unchanged.
  return Url(std::move(*components), std::string(text));
}

std::optional<Url> Url::parseEncodingInvalidCharacters(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::optional<UrlComponents> components = UrlParser::parse(text, true);
  if (!components) return std::nullopt;
  // The text is rebuilt from the components because escaping may have changed them.
  return components->url();
}

std::optional<Url> Url::parse(std::string_view reference, const Url& base) {
  std::optional<UrlComponents> components = UrlParser::parse(reference, false);
  if (!components) return std::nullopt;
  // An empty reference is valid here, unlike in the parse without a base: it gives the base
  // without its fragment.
  return base.resolving(*components);
}

Url Url::resolving(const UrlComponents& r) const {
  // Follows the order of RFC 3986 section 5.2.2: the first component the reference has, going from
  // scheme to authority to path, decides what still comes from the base.
  const UrlComponents& b = components_;
  UrlComponents t;
  auto takeAuthority = [&t](const UrlComponents& from) {
    t.user_ = from.user_;
    t.password_ = from.password_;
    t.host_ = from.host_;
    t.port_ = from.port_;
  };
  if (r.scheme_) {
    t.scheme_ = r.scheme_;
    takeAuthority(r);
    t.path_ = removeDotSegments(r.path_);
    t.query_ = r.query_;
  } else {
    if (r.hasAuthority()) {
      takeAuthority(r);
      t.path_ = removeDotSegments(r.path_);
      t.query_ = r.query_;
    } else {
      if (r.path_.empty()) {
        t.path_ = b.path_;
        // The base's query is kept only when the reference has neither a path nor a query. "?x"
        // keeps the path and replaces the query.
        t.query_ = r.query_ ? r.query_ : b.query_;
      } else {
        if (r.path_.front() == '/') {
          t.path_ = removeDotSegments(r.path_);
        } else if (b.hasAuthority() && b.path_.empty()) {
          t.path_ = removeDotSegments("/" + r.path_);
        } else {
          // The base's last segment gives way to the reference: "/a/b" with "../c" merges to
          // "/a/../c" and becomes "/c".
          const std::size_t slash = b.path_.rfind('/');
          const std::string merged =
              (slash == std::string::npos ? std::string() : b.path_.substr(0, slash + 1)) + r.path_;
          t.path_ = removeDotSegments(merged);
        }
        t.query_ = r.query_;
      }
      takeAuthority(b);
    }
    t.scheme_ = b.scheme_;
  }
  // The base's fragment is not inherited, even by an empty reference.
  t.fragment_ = r.fragment_;
  // Keep the result readable as written: a path starting "//" without an authority would read
  // back as one, and a colon in the first segment without a scheme as a scheme.
  if (!t.hasAuthority() && t.path_.starts_with("//")) t.path_.insert(0, "/.");
  // With the base "x", the reference "./a:b" loses its dot segment above and would be left as
  // "a:b". Putting "./" back keeps it a path.
  if (!t.scheme_ && !t.hasAuthority() && firstSegmentHasColon(t.path_)) t.path_.insert(0, "./");
  std::string text = t.string().value_or(std::string());
  return Url(std::move(t), std::move(text));
}

std::string Url::lastPathComponent() const {
  std::string path = decodedPath();
  if (path.empty()) return path;
  const std::size_t lastNonSlash = path.find_last_not_of('/');
  // A path of slashes alone is named "/", and an empty path stays empty. Otherwise trailing
  // slashes are dropped first, so "/a/b/" gives "b".
  if (lastNonSlash == std::string::npos) return "/";
  path.erase(lastNonSlash + 1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Url::pathExtension() const {
  const std::string name = lastPathComponent();
  const std::size_t dot = name.rfind('.');
  // A dot at the start or end marks no extension: ".profile" and "a." give empty text, while
  // "x.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
  return name.substr(dot + 1);
}

}  // namespace ls
