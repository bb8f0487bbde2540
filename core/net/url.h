#pragma once

// URL references (RFC 3986): parsing, resolution against a base, components, query items and
// percent-encoding. Two types, as on the platform the app first shipped on: `Url`, an immutable
// reference that always serialises, and `UrlComponents`, a value whose components can be changed
// and put back together.
//
// Accessors name their form: scheme(), host(), path(), query() and fragment() give the text as
// written in the URL (percent escapes kept, letter case kept); decoded…() give it percent-decoded;
// lowercased…() give it ASCII-lower-cased. Comparisons follow each caller (some host tests are
// case-sensitive on purpose), so nothing here folds case on its own.
//
// Deviations from Foundation's URL and URLComponents, chosen on purpose:
// - Url::parse is strict: text with a character that may not stand unescaped in its component
//   (blanks, non-ASCII, "<>\"{}|\\^`", a "%" without two hex digits, a second "#") gives nothing.
//   Foundation's newer URL(string:) percent-encodes such text instead; that behaviour is
//   Url::parseEncodingInvalidCharacters, used where a caller needs it (HTTP requests).
// - Url keeps no separate base: a reference parsed against a base is resolved at once, and its
//   string() is the resolved text (Foundation's absoluteString).
// - Resolution is RFC 3986 section 5.2 in its strict form ("http:g" stays "http:g").
// - Url::parse leaves internationalised host names unparsed; parseEncodingInvalidCharacters turns
//   them into their ASCII form (UTS #46).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct UrlQueryItem {
  std::string name;
  std::optional<std::string> value;  // nothing for an item written without "="

  friend bool operator==(const UrlQueryItem&, const UrlQueryItem&) = default;
};

// Which characters a component may hold unescaped.
enum class UrlCharacters {
  User,       // unreserved and sub-delims (":" and "@" are escaped)
  Password,   // the same as User
  Host,       // unreserved, sub-delims, ":", "[" and "]"
  Path,       // RFC 3986 pchar and "/"
  PathSegment,  // pchar without "/"
  Query,      // pchar, "/" and "?"
  QueryItem,  // Query without "&", "=" and "+", so that a name or value stays one item
  Fragment,   // the same as Query
};

// Percent-encodes (UTF-8, upper-case hex) every byte that may not stand unescaped, "%" included.
std::string percentEncode(std::string_view text, UrlCharacters allowed);
// Decodes every "%" followed by two hex digits; "+" stays "+". Nothing when a "%" starts no
// valid escape or the decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// Whether the text begins with a scheme and "//", as a URL naming its host does, whether or not
// the rest parses. Such text that does not parse has no host to find by putting a scheme in front:
// that would only read its scheme as the host.
bool namesSchemeAndAuthority(std::string_view text);

class Url;

class UrlComponents {
 public:
  UrlComponents() = default;

  // Any URI reference, absolute or relative; the empty text gives empty components. Nothing
  // when the text is not a reference (see the notes at the top of this file).
  static std::optional<UrlComponents> parse(std::string_view text);

  const std::optional<std::string>& scheme() const { return scheme_; }
  std::optional<std::string> lowercasedScheme() const;
  // Percent-encoded user and password; decoded forms below.
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  std::optional<std::string> decodedUser() const;
  std::optional<std::string> decodedPassword() const;
  // The host as written: percent escapes and letter case kept, an IPv6 literal with its
  // brackets. Present but empty for "file:///x"; absent when there is no authority.
  const std::optional<std::string>& host() const { return host_; }
  std::optional<std::string> lowercasedHost() const;
  // An empty port ("http://h:/") counts as none, and so does one too large for an int. Any
  // digits parse, as RFC 3986 has it; 65535 is the caller's limit to apply.
  std::optional<int> port() const;
  bool hasAuthority() const;
  const std::string& path() const { return path_; }
  // The path percent-decoded; the path as written when it does not decode.
  std::string decodedPath() const;
  const std::optional<std::string>& query() const { return query_; }
  std::optional<std::string> decodedQuery() const;
  // The query split at "&", each piece at its first "=", names and values percent-decoded
  // ("+" stays "+"; a piece that does not decode is kept as written). Nothing without a query;
  // an empty query gives no items; empty pieces ("a&&b") give items with an empty name.
  std::optional<std::vector<UrlQueryItem>> queryItems() const;
  const std::optional<std::string>& fragment() const { return fragment_; }
  std::optional<std::string> decodedFragment() const;

  // Setters of the written (percent-encoded) forms check their syntax; an invalid value is
  // refused (false) and the components stay as they were.
  [[nodiscard]] bool setScheme(std::optional<std::string> scheme);
  [[nodiscard]] bool setUser(std::optional<std::string> user);
  [[nodiscard]] bool setPassword(std::optional<std::string> password);
  [[nodiscard]] bool setHost(std::optional<std::string> host);
  [[nodiscard]] bool setPort(std::optional<int> port);
  [[nodiscard]] bool setPath(std::string path);
  [[nodiscard]] bool setQuery(std::optional<std::string> query);
  [[nodiscard]] bool setFragment(std::optional<std::string> fragment);
  // Setters of decoded text encode it first, so they cannot fail.
  void setDecodedPath(std::string_view path);
  void setDecodedFragment(std::optional<std::string_view> fragment);
  // Writes the items as "name=value" joined by "&", each encoded with UrlCharacters::QueryItem;
  // nothing removes the query ("?" included), an empty list leaves an empty query ("?").
  void setQueryItems(const std::optional<std::vector<UrlQueryItem>>& items);

  // The reference put back together (RFC 3986 section 5.3). Nothing when the components do not
  // form a reference: a relative path with an authority, a path starting "//" without one, or a
  // first segment holding ":" without a scheme.
  std::optional<std::string> string() const;
  std::optional<Url> url() const;

  friend bool operator==(const UrlComponents&, const UrlComponents&) = default;

 private:
  friend class Url;
  friend struct UrlParser;

  std::optional<std::string> scheme_;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::optional<std::string> host_;
  std::optional<std::string> port_;  // the digits as written, possibly empty
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

class Url {
 public:
  // URL(string:): nothing for the empty text and for text that is no URI reference.
  static std::optional<Url> parse(std::string_view text);
  // As parse, but characters that may not stand unescaped are percent-encoded first (UTF-8),
  // a "%" that starts no valid escape becomes "%25", and a non-ASCII host name takes its ASCII
  // (punycode) form. A host that is still invalid, or a port that is not all digits, gives nothing.
  static std::optional<Url> parseEncodingInvalidCharacters(std::string_view text);
  // URL(string:relativeTo:): the reference resolved against the base. Nothing when the reference
  // does not parse. The empty reference gives the base without its fragment.
  static std::optional<Url> parse(std::string_view reference, const Url& base);

  // This URL used as the base of the reference (RFC 3986 section 5.2.2, strict).
  Url resolving(const UrlComponents& reference) const;

  // Foundation's absoluteString: the text of the (resolved) reference.
  const std::string& string() const { return text_; }
  const UrlComponents& components() const { return components_; }

  bool hasScheme() const { return components_.scheme_.has_value(); }
  const std::optional<std::string>& scheme() const { return components_.scheme(); }
  std::optional<std::string> lowercasedScheme() const { return components_.lowercasedScheme(); }
  const std::optional<std::string>& host() const { return components_.host(); }
  std::optional<std::string> lowercasedHost() const { return components_.lowercasedHost(); }
  // True when a host is present and not empty.
  bool hasNonEmptyHost() const { return host() && !host()->empty(); }
  std::optional<int> port() const { return components_.port(); }
  const std::string& path() const { return components_.path(); }
  std::string decodedPath() const { return components_.decodedPath(); }
  const std::optional<std::string>& query() const { return components_.query(); }
  std::optional<std::vector<UrlQueryItem>> queryItems() const { return components_.queryItems(); }
  const std::optional<std::string>& fragment() const { return components_.fragment(); }

  // The last segment of the decoded path, ignoring trailing slashes; "/" for a path of slashes
  // only, "" for an empty path.
  std::string lastPathComponent() const;
  // The text after the last "." of lastPathComponent(); "" when there is none, when the dot
  // leads the name (".profile") or ends it ("a.").
  std::string pathExtension() const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  friend class UrlComponents;
  Url(UrlComponents components, std::string text)
      : components_(std::move(components)), text_(std::move(text)) {}

  UrlComponents components_;
  std::string text_;
};

}  // namespace ls
