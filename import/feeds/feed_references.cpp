/*
 * Rewrites the references in a feed's markup into forms an XML parser reads without knowing HTML.
 * withXmlReadyReferences scans for "&" and "<", steps over comments, CDATA sections and processing
 * instructions, and hands each other "&" to rewriteReference. That helper copies the reference,
 * replaces it with a decimal one, or escapes its "&", and returns where the scan goes on. The
 * output string is created only at the first reference that changes, so a document that needs
 * nothing is never copied. There is no shared state beyond constant tables.
 */
#include "import/feeds/feed_references.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace ls {
namespace {

// The name is held without "&" and ";". Case matters: "Dagger" and "dagger" are different
// characters. A new entry has to go at its byte-order place, upper case before lower case, or the
// binary search can miss it and its neighbours.
struct NamedReference {
  std::string_view name;
  char32_t codePoint;
};

// The HTML 4 entities, sorted by name (byte order) for the binary search.
constexpr NamedReference kHtmlEntities[] = {
    {"AElig", 0xC6}, {"Aacute", 0xC1}, {"Acirc", 0xC2}, {"Agrave", 0xC0}, {"Alpha", 0x391}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4}, {"Beta", 0x392}, {"Ccedil", 0xC7}, {"Chi", 0x3A7}, {"Dagger", 0x2021},
    {"Delta", 0x394}, {"ETH", 0xD0}, {"Eacute", 0xC9}, {"Ecirc", 0xCA}, {"Egrave", 0xC8}, {"Epsilon", 0x395},
    {"Eta", 0x397}, {"Euml", 0xCB}, {"Gamma", 0x393}, {"Iacute", 0xCD}, {"Icirc", 0xCE}, {"Igrave", 0xCC},
    {"Iota", 0x399}, {"Iuml", 0xCF}, {"Kappa", 0x39A}, {"Lambda", 0x39B}, {"Mu", 0x39C}, {"Ntilde", 0xD1},
    {"Nu", 0x39D}, {"OElig", 0x152}, {"Oacute", 0xD3}, {"Ocirc", 0xD4}, {"Ograve", 0xD2}, {"Omega", 0x3A9},
    {"Omicron", 0x39F}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6}, {"Phi", 0x3A6}, {"Pi", 0x3A0},
    {"Prime", 0x2033}, {"Psi", 0x3A8}, {"Rho", 0x3A1}, {"Scaron", 0x160}, {"Sigma", 0x3A3}, {"THORN", 0xDE},
    {"Tau", 0x3A4}, {"Theta", 0x398}, {"Uacute", 0xDA}, {"Ucirc", 0xDB}, {"Ugrave", 0xD9}, {"Upsilon", 0x3A5},
    {"Uuml", 0xDC}, {"Xi", 0x39E}, {"Yacute", 0xDD}, {"Yuml", 0x178}, {"Zeta", 0x396}, {"aacute", 0xE1},
    {"acirc", 0xE2}, {"acute", 0xB4}, {"aelig", 0xE6}, {"agrave", 0xE0}, {"alefsym", 0x2135}, {"alpha", 0x3B1},
    {"amp", 0x26}, {"and", 0x2227}, {"ang", 0x2220}, {"aring", 0xE5}, {"asymp", 0x2248}, {"atilde", 0xE3},
    {"auml", 0xE4}, {"bdquo", 0x201E}, {"beta", 0x3B2}, {"brvbar", 0xA6}, {"bull", 0x2022}, {"cap", 0x2229},
    {"ccedil", 0xE7}, {"cedil", 0xB8}, {"cent", 0xA2}, {"chi", 0x3C7}, {"circ", 0x2C6}, {"clubs", 0x2663},
    {"cong", 0x2245}, {"copy", 0xA9}, {"crarr", 0x21B5}, {"cup", 0x222A}, {"curren", 0xA4}, {"dArr", 0x21D3},
    {"dagger", 0x2020}, {"darr", 0x2193}, {"deg", 0xB0}, {"delta", 0x3B4}, {"diams", 0x2666}, {"divide", 0xF7},
    {"eacute", 0xE9}, {"ecirc", 0xEA}, {"egrave", 0xE8}, {"empty", 0x2205}, {"emsp", 0x2003}, {"ensp", 0x2002},
    {"epsilon", 0x3B5}, {"equiv", 0x2261}, {"eta", 0x3B7}, {"eth", 0xF0}, {"euml", 0xEB}, {"euro", 0x20AC},
    {"exist", 0x2203}, {"fnof", 0x192}, {"forall", 0x2200}, {"frac12", 0xBD}, {"frac14", 0xBC}, {"frac34", 0xBE},
    {"frasl", 0x2044}, {"gamma", 0x3B3}, {"ge", 0x2265}, {"gt", 0x3E}, {"hArr", 0x21D4}, {"harr", 0x2194},
    {"hearts", 0x2665}, {"hellip", 0x2026}, {"iacute", 0xED}, {"icirc", 0xEE}, {"iexcl", 0xA1}, {"igrave", 0xEC},
    {"image", 0x2111}, {"infin", 0x221E}, {"int", 0x222B}, {"iota", 0x3B9}, {"iquest", 0xBF}, {"isin", 0x2208},
    {"iuml", 0xEF}, {"kappa", 0x3BA}, {"lArr", 0x21D0}, {"lambda", 0x3BB}, {"lang", 0x2329}, {"laquo", 0xAB},
    {"larr", 0x2190}, {"lceil", 0x2308}, {"ldquo", 0x201C}, {"le", 0x2264}, {"lfloor", 0x230A}, {"lowast", 0x2217},
    {"loz", 0x25CA}, {"lrm", 0x200E}, {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", 0x3C}, {"macr", 0xAF},
    {"mdash", 0x2014}, {"micro", 0xB5}, {"middot", 0xB7}, {"minus", 0x2212}, {"mu", 0x3BC}, {"nabla", 0x2207},
    {"nbsp", 0xA0}, {"ndash", 0x2013}, {"ne", 0x2260}, {"ni", 0x220B}, {"not", 0xAC}, {"notin", 0x2209},
    {"nsub", 0x2284}, {"ntilde", 0xF1}, {"nu", 0x3BD}, {"oacute", 0xF3}, {"ocirc", 0xF4}, {"oelig", 0x153},
    {"ograve", 0xF2}, {"oline", 0x203E}, {"omega", 0x3C9}, {"omicron", 0x3BF}, {"oplus", 0x2295}, {"or", 0x2228},
    {"ordf", 0xAA}, {"ordm", 0xBA}, {"oslash", 0xF8}, {"otilde", 0xF5}, {"otimes", 0x2297}, {"ouml", 0xF6},
    {"para", 0xB6}, {"part", 0x2202}, {"permil", 0x2030}, {"perp", 0x22A5}, {"phi", 0x3C6}, {"pi", 0x3C0},
    {"piv", 0x3D6}, {"plusmn", 0xB1}, {"pound", 0xA3}, {"prime", 0x2032}, {"prod", 0x220F}, {"prop", 0x221D},
    {"psi", 0x3C8}, {"quot", 0x22}, {"rArr", 0x21D2}, {"radic", 0x221A}, {"rang", 0x232A}, {"raquo", 0xBB},
    {"rarr", 0x2192}, {"rceil", 0x2309}, {"rdquo", 0x201D}, {"real", 0x211C}, {"reg", 0xAE}, {"rfloor", 0x230B},
    {"rho", 0x3C1}, {"rlm", 0x200F}, {"rsaquo", 0x203A}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"scaron", 0x161},
    {"sdot", 0x22C5}, {"sect", 0xA7}, {"shy", 0xAD}, {"sigma", 0x3C3}, {"sigmaf", 0x3C2}, {"sim", 0x223C},
    {"spades", 0x2660}, {"sub", 0x2282}, {"sube", 0x2286}, {"sum", 0x2211}, {"sup", 0x2283}, {"sup1", 0xB9},
    {"sup2", 0xB2}, {"sup3", 0xB3}, {"supe", 0x2287}, {"szlig", 0xDF}, {"tau", 0x3C4}, {"there4", 0x2234},
    {"theta", 0x3B8}, {"thetasym", 0x3D1}, {"thinsp", 0x2009}, {"thorn", 0xFE}, {"tilde", 0x2DC}, {"times", 0xD7},
    {"trade", 0x2122}, {"uArr", 0x21D1}, {"uacute", 0xFA}, {"uarr", 0x2191}, {"ucirc", 0xFB}, {"ugrave", 0xF9},
    {"uml", 0xA8}, {"upsih", 0x3D2}, {"upsilon", 0x3C5}, {"uuml", 0xFC}, {"weierp", 0x2118}, {"xi", 0x3BE},
    {"yacute", 0xFD}, {"yen", 0xA5}, {"yuml", 0xFF}, {"zeta", 0x3B6}, {"zwj", 0x200D}, {"zwnj", 0x200C},
};

// The windows-1252 characters that browsers read for the C1 range of numeric references.
constexpr char32_t kWindows1252C1[32] = {
    0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
    0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

std::optional<char32_t> htmlEntity(std::string_view name) {
  const auto* end = std::end(kHtmlEntities);
  const auto* found = std::lower_bound(std::begin(kHtmlEntities), end, name, [](const NamedReference& entry, auto key) {
    return entry.name < key;
  });
  // lower_bound gives the first entry not below the name, which may be a different one, so
  // equality still has to be checked.
  if (found == end || found->name != name) return std::nullopt;
  return found->codePoint;
}

// These five stay as written. "apos" is not in the HTML 4 table, so without this check "&apos;"
// would end up as literal text.
bool isXmlPredefined(std::string_view name) {
  return name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
}

// Plain range tests depend on no locale and take bytes above 0x7F, as found in UTF-8 text, without
// trouble.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What XML 1.0 may hold as a character.
bool isXmlChar(char32_t c) {
  // The gaps are the control characters other than tab, line feed and carriage return, the
  // surrogates, and U+FFFE and U+FFFF.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes a reference, not the character itself, so a "<" or "&" given by number stays text and
// cannot turn into markup.
void appendNumeric(std::string& out, char32_t c) {
  out += "&#";
  out += std::to_string(static_cast<std::uint32_t>(c));
  out += ';';
}

// The reference at `at` (a "&"), rewritten into `out`; returns the position after what it read.
std::size_t rewriteReference(std::string_view text, std::size_t at, std::string& out) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    const bool hex = i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X');
    std::size_t digits = i + (hex ? 2 : 1);
    // Kept to tell "&#;" and "&#x;", which have no digits, from a real number; those fall through
    // to the escape at the end.
    const std::size_t start = digits;
    std::uint64_t value = 0;
    while (digits < text.size() && (hex ? isHexDigit(text[digits]) : isDigit(text[digits]))) {
      const char d = text[digits];
      const int digit = isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10;
      // Growth stops once the value is past the last code point, so a digit string of any length
      // cannot overflow, while the loop still consumes the digits. "&#99999999;" stops at 9999999
      // and becomes U+FFFD.
      if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
      ++digits;
    }
    if (digits > start) {
      const bool terminated = digits < text.size() && text[digits] == ';';
      char32_t c = value > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(value);
      // The range test on value is needed because c has by now been replaced with U+FFFD, itself a
      // legal character: without it "&#x110000;" would be copied as written.
      if (terminated && value <= 0x10FFFF && isXmlChar(c) && (c < 0x80 || c > 0x9F)) {
        out.append(text.substr(at, digits + 1 - at));
        return digits + 1;
      }
      // For example "&#150;" is 0x96, index 22, which gives U+2013 and is written "&#8211;".
      if (c >= 0x80 && c <= 0x9F) c = kWindows1252C1[c - 0x80];
      // Catches zero, surrogates and the other numbers XML forbids: "&#0;" becomes "&#65533;".
      if (!isXmlChar(c)) c = 0xFFFD;
      appendNumeric(out, c);
      // A missing semicolon is supplied, and the character that ended the digits is left for the
      // caller: "&#8212 x" becomes "&#8212; x".
      return terminated ? digits + 1 : digits;
    }
  } else {
    std::size_t end = i;
    while (end < text.size() && isAsciiAlnum(text[end])) ++end;
    // A name counts only with its semicolon, so the "&b" in "?a=1&b=2" is escaped, and so is
    // "&copy 2024".
    if (end > i && end < text.size() && text[end] == ';') {
      const std::string_view name = text.substr(i, end - i);
      if (isXmlPredefined(name)) {
        out.append(text.substr(at, end + 1 - at));
        return end + 1;
      }
      if (const auto c = htmlEntity(name)) {
        appendNumeric(out, *c);
        return end + 1;
      }
    }
  }
  // Only the "&" is consumed; what follows is copied later as ordinary text. An unknown "&foo;"
  // thus becomes "&amp;foo;" and reads as "&foo;".
  out += "&amp;";
  return at + 1;
}

}  // namespace

// Returns nothing when no reference had to change, and the caller then goes on with its own text.
// "a & b&nbsp;c" gives "a &amp; b&#160;c".
std::optional<std::string> withXmlReadyReferences(std::string_view document) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // document[0, copied) is in *out, once there is one
  std::size_t at = 0;
  while (at < document.size()) {
    const std::size_t next = document.find_first_of("&<", at);
    if (next == std::string_view::npos) break;
    if (document[next] == '<') {
      // Markup whose text takes no references is passed over whole.
      std::string_view close;
      if (document.compare(next, 4, "<!--") == 0) close = "-->";
      else if (document.compare(next, 9, "<![CDATA[") == 0) close = "]]>";
      else if (document.compare(next, 2, "<?") == 0) close = "?>";
      if (close.empty()) {
        // For an ordinary tag only the "<" is skipped, so references inside attribute values, such
        // as an href, are still rewritten.
        at = next + 1;
      } else {
        // Starting past the first two characters keeps the "?" of "<?>" from serving as both
        // opening and close. If no close is found, the rest of the document is left untouched.
        const std::size_t end = document.find(close, next + 2);
        at = end == std::string_view::npos ? document.size() : end + close.size();
      }
      continue;
    }
    std::string rewritten;
    const std::size_t end = rewriteReference(document, next, rewritten);
    // Once there is an output, unchanged references take the path below as well, which appends
    // them as they were.
    if (!out && rewritten == document.substr(next, end - next)) {
      at = end;
      continue;
    }
    if (!out) {
      out.emplace();
      // Spare room for growth, as a bare "&" becomes five characters; it is only a hint, and the
      // string can still grow.
      out->reserve(document.size() + document.size() / 16);
    }
    out->append(document.substr(copied, next - copied));
    out->append(rewritten);
    // The end is always past the "&", so the loop advances, and moving both positions together
    // keeps text from being dropped or copied twice.
    at = copied = end;
  }
  // Adds the text after the last rewritten reference, including sections that were skipped.
  if (out) out->append(document.substr(copied));
  return out;
}

}  // namespace ls
