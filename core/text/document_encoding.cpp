/*
 * Turns document bytes of unknown encoding into UTF-8 by collecting the encodings the document
 * claims and trying them until one reads. decodeDocumentText drives this: a byte order mark
 * settles the matter, otherwise the content type, the meta prescan and the XML declaration fill an
 * ordered list of candidates, their labels mapped to ICU names by encodingForLabel. A trial
 * conversion runs through convert, strictly or with counted replacements, and its result through
 * readsAsText, which turns away binary data. Nothing is kept between calls: the prescan position,
 * the converters and the counts belong to one call.
 */
#include "core/text/document_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include "core/text/text.h"

namespace ls::text {
namespace {

// These views point at string literals, so they can be returned and kept in lists without a copy.
// They serve both as names for ICU and as values compared with ==, so the table has to use the
// same constants.
constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kUtf16Le = "UTF-16LE";
constexpr std::string_view kUtf16Be = "UTF-16BE";
constexpr std::string_view kGb18030 = "GB18030";
constexpr std::string_view kWindows1252 = "windows-1252";

// Labels must be in lower case with single spaces between them, because encodingForLabel lowers
// only the wanted label and splits at each space.
struct LabelGroup {
  std::string_view icuName;
  std::string_view labels;  // separated by spaces
};

// The Encoding Standard's labels, with GBK's read by the GB18030 decoder (a superset, as
// browsers do) and a few labels Chinese servers write that the standard does not list ("cp936",
// "euc-cn"). The "replacement" labels (ISO-2022-KR and -CN, HZ) and UTF-7 are missing on purpose.
constexpr LabelGroup kLabelGroups[] = {
    {kUtf8, "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {kGb18030,
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk gb18030 cp936 windows-936 "
     "euc-cn"},
    {"Big5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5 cp950 windows-950"},
    {kWindows1252,
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252 x-user-defined"},
    {kUtf16Le, "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {kUtf16Be, "unicodefffe utf-16be"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"windows-31j", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"windows-949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
};

bool isAsciiWhitespace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only the text is lowered, so the prefix must be given in lower case. Clamping `at` keeps the
// subtraction from wrapping when the position lies past the end.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view lowerPrefix) {
  if (text.size() - std::min(at, text.size()) < lowerPrefix.size()) return false;
  return asciiLower(text.substr(at, lowerPrefix.size())) == lowerPrefix;
}

// The Encoding Standard's "UTF-16 in an ASCII-compatible declaration means UTF-8": a document
// whose markup could be read as ASCII to find the declaration is not UTF-16.
std::optional<std::string_view> declaredInDocument(std::string_view label) {
  const auto encoding = encodingForLabel(label);
  if (encoding && (*encoding == kUtf16Le || *encoding == kUtf16Be)) return kUtf8;
  return encoding;
}

// The Encoding Standard's "get an XML encoding": the encoding pseudo-attribute of an XML
// declaration at the very start.
std::optional<std::string_view> xmlDeclarationEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return std::nullopt;
  // Cutting at the first ">" keeps a word "encoding" in later markup from being taken for the
  // declaration's own.
  const std::size_t end = bytes.find('>');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = bytes.substr(0, end);
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  // Steps over the eight letters of "encoding".
  at += 8;
  const auto skipBlanks = [&] {
    while (at < declaration.size() && static_cast<unsigned char>(declaration[at]) <= 0x20) ++at;
  };
  skipBlanks();
  if (at >= declaration.size() || declaration[at] != '=') return std::nullopt;
  ++at;
  skipBlanks();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return std::nullopt;
  // The value has to end with the same kind of quote that opened it, so the other kind may stand
  // inside.
  const char quote = declaration[at++];
  const std::size_t close = declaration.find(quote, at);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view label = declaration.substr(at, close - at);
  // Checked here because encodingForLabel would trim outer blanks and accept a label such as "
  // gbk", which this rule refuses.
  if (std::any_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
    return std::nullopt;
  }
  return declaredInDocument(label);
}

// The HTML standard's "algorithm for extracting a character encoding from a meta element".
std::optional<std::string> charsetInMetaContent(std::string_view content) {
  // Finds the label in a value like "text/html; charset=gbk". A "charset" without "=" after it
  // does not end the search: in "charset charset=gbk" the first hit is at 0, the skip stops at 8
  // on a "c", and the next round finds the second hit there.
  std::size_t at = 0;
  while (true) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = at; i + 7 <= content.size(); ++i) {
      if (startsWithNoCase(content, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return std::nullopt;
    // Moving past the seven letters before anything else ensures that each retry starts further
    // on, so the loop ends.
    at = found + 7;
    while (at < content.size() && isAsciiWhitespace(content[at])) ++at;
    if (at >= content.size() || content[at] != '=') continue;
    ++at;
    while (at < content.size() && isAsciiWhitespace(content[at])) ++at;
    if (at >= content.size()) return std::nullopt;
    if (content[at] == '"' || content[at] == '\'') {
      const std::size_t close = content.find(content[at], at + 1);
      // An opening quote without a partner gives no label at all, not the rest of the text.
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(content.substr(at + 1, close - at - 1));
    }
    std::size_t end = at;
    while (end < content.size() && !isAsciiWhitespace(content[end]) && content[end] != ';') ++end;
    return std::string(content.substr(at, end - at));
  }
}

// The HTML standard's prescan of a byte stream for a <meta> naming the encoding.
class MetaPrescan {
 public:
  // Keeps a view, not a copy: the bytes must outlive the object. The position only moves forward,
  // so one object serves one run.
  explicit MetaPrescan(std::string_view bytes) : s_(bytes) {}

  std::optional<std::string_view> run() {
    while (at_ < s_.size()) {
      if (s_.compare(at_, 4, "<!--") == 0) {
        // The search starts at the opener's own dashes, so "<!-->" counts as a complete comment:
        // the closer is found at offset 2 and scanning resumes at offset 5.
        const std::size_t close = s_.find("-->", at_ + 2);
        if (close == std::string_view::npos) return std::nullopt;
        at_ = close + 3;
      } else if (startsWithNoCase(s_, at_, "<meta") && at_ + 5 < s_.size() &&
                 (isAsciiWhitespace(s_[at_ + 5]) || s_[at_ + 5] == '/')) {
        // Skips "<meta" and the one white space or slash after it. If meta() finds no usable
        // encoding, the scan goes on from where the attributes stopped, so a later <meta> can
        // still decide.
        at_ += 6;
        if (auto encoding = meta()) return encoding;
      } else if (s_[at_] == '<' && at_ + 1 < s_.size() &&
                 (isAsciiAlpha(s_[at_ + 1]) ||
                  (s_[at_ + 1] == '/' && at_ + 2 < s_.size() && isAsciiAlpha(s_[at_ + 2])))) {
        while (at_ < s_.size() && !isAsciiWhitespace(s_[at_]) && s_[at_] != '>') ++at_;
        // Reading the attributes of other tags, instead of jumping to the next ">", keeps quoted
        // values whole: in <a title="<meta charset=gbk>"> the inner text is not taken for a tag.
        while (attribute()) {
        }
      } else if (s_.compare(at_, 2, "<!") == 0 || s_.compare(at_, 2, "</") == 0 || s_.compare(at_, 2, "<?") == 0) {
        // Closing tags that start with a letter were handled above, with their attributes; what is
        // left here ends at the first ">", quoted or not.
        const std::size_t close = s_.find('>', at_);
        if (close == std::string_view::npos) return std::nullopt;
        at_ = close + 1;
      } else {
        ++at_;
      }
    }
    return std::nullopt;
  }

 private:
  // Both parts arrive in lower case, which is why meta() can compare them with plain ==.
  struct Attribute {
    std::string name;
    std::string value;
  };

  // Reads one tag's attributes to the end before deciding, since http-equiv may come after
  // content. needPragma records where the label came from: unset for no label, true for content,
  // which counts only beside http-equiv="content-type", and false for a charset attribute, which
  // stands alone.
  std::optional<std::string_view> meta() {
    std::vector<std::string> seen;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    std::optional<std::string> charset;
    while (auto attr = attribute()) {
      // The first of several attributes with the same name wins; later ones are read past but
      // ignored.
      if (std::find(seen.begin(), seen.end(), attr->name) != seen.end()) continue;
      seen.push_back(attr->name);
      if (attr->name == "http-equiv") {
        if (attr->value == "content-type") gotPragma = true;
      } else if (attr->name == "content") {
        // A label already found is kept, while the charset attribute below overwrites one taken
        // from content. So charset wins in either order.
        if (!charset) {
          if (auto found = charsetInMetaContent(attr->value)) {
            charset = std::move(found);
            needPragma = true;
          }
        }
      } else if (attr->name == "charset") {
        charset = attr->value;
        needPragma = false;
      }
    }
    if (!needPragma || (*needPragma && !gotPragma) || !charset) return std::nullopt;
    return declaredInDocument(*charset);
  }

  // The NUL returned at the end matches none of the characters callers compare with; it cannot be
  // told from a real NUL byte, so atEnd() is the test for the end.
  char peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  bool atEnd() const { return at_ >= s_.size(); }
  void skipWhitespace() {
    while (!atEnd() && isAsciiWhitespace(s_[at_])) ++at_;
  }
  static char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

  // The standard's "get an attribute"; nothing at the end of the tag.
  std::optional<Attribute> attribute() {
    while (!atEnd() && (isAsciiWhitespace(s_[at_]) || s_[at_] == '/')) ++at_;
    // The ">" is left unread. A further call would stop here again, and run() steps over it as an
    // ordinary character.
    if (atEnd() || peek() == '>') return std::nullopt;
    Attribute attr;
    while (true) {
      if (atEnd()) return std::nullopt;
      const char c = s_[at_];
      // With an empty name, "=" falls through and becomes the first character of the name, so "=x"
      // is an attribute called "=x".
      if (c == '=' && !attr.name.empty()) {
        ++at_;
        return value(std::move(attr));
      }
      if (isAsciiWhitespace(c)) {
        skipWhitespace();
        // In "charset = gbk" the "=" is found after the blanks. Without one, the attribute has an
        // empty value and the position already rests on the next name or the end of the tag.
        if (peek() != '=') return attr;
        ++at_;
        return value(std::move(attr));
      }
      if (c == '/' || c == '>') return attr;
      attr.name.push_back(lower(c));
      ++at_;
    }
  }

  std::optional<Attribute> value(Attribute attr) {
    skipWhitespace();
    if (atEnd()) return std::nullopt;
    const char first = s_[at_];
    if (first == '"' || first == '\'') {
      ++at_;
      while (true) {
        if (atEnd()) return std::nullopt;
        const char c = s_[at_++];
        if (c == first) return attr;
        attr.value.push_back(lower(c));
      }
    }
    // Nothing between "=" and ">" means an empty value; the ">" stays for the next attribute()
    // call to end the tag.
    if (first == '>') return attr;
    while (!atEnd() && !isAsciiWhitespace(s_[at_]) && s_[at_] != '>') attr.value.push_back(lower(s_[at_++]));
    // The input may have been cut at the prescan limit, so an unquoted value that runs into the
    // end could be half a label and is dropped.
    if (atEnd()) return std::nullopt;
    return attr;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// How far the prescan looks. The standard stops at 1024 bytes but lets a later <meta> in the
// head re-decode the page; pages that put scripts and styles first are common.
constexpr std::size_t kPrescanBytes = 64 * 1024;

// Parameters after ";" are cut off first, so "application/rss+xml; charset=utf-8" is tested as
// "application/rss+xml" and matches by its suffix.
bool isXmlContentType(std::string_view contentType) {
  std::string essence = asciiLower(trimWhitespace(contentType.substr(0, contentType.find(';'))));
  return essence == "text/xml" || essence == "application/xml" || essence.ends_with("+xml");
}

bool isHtmlContentType(std::string_view contentType) {
  return asciiLower(trimWhitespace(contentType.substr(0, contentType.find(';')))) == "text/html";
}

struct Decoded {
  std::string text;
  std::size_t replaced = 0;
};

// Called by ICU for each sequence it cannot convert, with the address of Decoded::replaced as
// context. The error code has to be cleared before the replacement is written, since ICU calls do
// nothing while it holds a failure; clearing it also lets the conversion go on.
void countReplacement(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* error) {
  // Higher reasons are notices such as reset and close, not bad input. The close notice comes when
  // convert() destroys its converters, after the local count is gone, so the context must not be
  // touched then.
  if (reason > UCNV_IRREGULAR) return;
  ++*static_cast<std::size_t*>(const_cast<void*>(context));
  *error = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The bytes in `encoding` as UTF-8. Strict: nothing when a byte sequence is not in the
// encoding. Lenient: each such sequence becomes U+FFFD and is counted.
std::optional<Decoded> convert(std::string_view bytes, std::string_view encoding, bool lenient) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU needs a terminated string, which a view does not promise.
  const std::string name(encoding);
  Converter source(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return std::nullopt;
  Converter target(ucnv_open("UTF-8", &status));
  if (U_FAILURE(status)) return std::nullopt;
  Decoded decoded;
  if (lenient) {
    ucnv_setToUCallBack(source.get(), countReplacement, &decoded.replaced, nullptr, nullptr, &status);
  } else {
    // Stopping turns the first bad sequence into a failure status, which is what makes the strict
    // mode return nothing.
    ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;

  // ICU converts by way of UTF-16 in this buffer. The two pointers carry characters converted but
  // not yet written from one call to the next, so they must live outside the loop.
  std::array<UChar, 4096> pivot{};
  UChar* pivotSource = pivot.data();
  UChar* pivotTarget = pivot.data();
  const char* in = bytes.data();
  const char* inEnd = bytes.data() + bytes.size();
  // A first guess: 1000 bytes get room for 1516, enough for 500 two-byte Chinese characters at
  // three bytes each. A single-byte Cyrillic text may need 2000, and the loop then doubles the
  // room to 3032.
  decoded.text.resize(bytes.size() + bytes.size() / 2 + 16);
  std::size_t written = 0;
  bool reset = true;
  while (true) {
    // Taken afresh in each round, because growing the string may move it.
    char* out = decoded.text.data() + written;
    char* outEnd = decoded.text.data() + decoded.text.size();
    status = U_ZERO_ERROR;
    // Only the first call resets the converters; a reset later would lose their state in the
    // middle of the text. The flush flag is true throughout because all input is present, so a
    // sequence cut off at the end counts as an error.
    ucnv_convertEx(target.get(), source.get(), &out, outEnd, &in, inEnd, pivot.data(), &pivotSource, &pivotTarget,
                   pivot.data() + pivot.size(), reset, true, &status);
    reset = false;
    written = static_cast<std::size_t>(out - decoded.text.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      decoded.text.resize(decoded.text.size() * 2);
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    break;
  }
  decoded.text.resize(written);
  return decoded;
}

// Each non-ASCII character of valid UTF-8 has one lead byte, from C2 up.
std::size_t nonAsciiCharacters(std::string_view utf8) {
  // Continuation bytes lie from 80 to BF and are left out. A U+FFFD put in by a repair starts with
  // EF and is counted too.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }));
}

// Text, as opposed to a picture or an archive read in some encoding: no NUL, and control
// characters besides white space at most one in a hundred (pages do carry a stray one).
bool readsAsText(std::string_view utf8) {
  std::size_t controls = 0;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0) return false;
    // Counts every byte that is not a continuation byte, so a character of any length adds one.
    if ((c & 0xC0) != 0x80) ++characters;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) ++controls;
    // U+0080 to U+009F, written C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) ++controls;
  }
  // One control character passes among 100 characters (100 <= 100) but not among 99. Empty text
  // passes with 0 <= 0.
  return controls * 100 <= characters;
}

// Keeps the order of insertion, which is the order of preference, and ignores both a missing
// encoding and one already listed.
void addOnce(std::vector<std::string_view>& list, std::optional<std::string_view> encoding) {
  if (encoding && std::find(list.begin(), list.end(), *encoding) == list.end()) list.push_back(*encoding);
}

// UTF-16 markup without a byte order mark: "<" and the next character with a NUL beside each.
std::optional<std::string_view> sniffedUtf16(std::string_view bytes) {
  // "<h" is 3C 00 68 00 in little-endian order and 00 3C 00 68 in big-endian order.
  if (bytes.size() >= 4 && bytes[0] == '<' && bytes[1] == '\0' && bytes[2] != '\0' && bytes[3] == '\0') return kUtf16Le;
  if (bytes.size() >= 4 && bytes[0] == '\0' && bytes[1] == '<' && bytes[2] == '\0' && bytes[3] != '\0') return kUtf16Be;
  return std::nullopt;
}

// Converts leniently with each candidate and keeps the one with the fewest replacements; a tie
// goes to the earlier candidate.
std::optional<std::string> nearlyClean(std::string_view bytes, const std::vector<std::string_view>& candidates) {
  std::optional<Decoded> best;
  for (std::string_view encoding : candidates) {
    std::optional<Decoded> decoded = convert(bytes, encoding, true);
    // Among 40 non-ASCII characters two replacements pass (2 * 20 = 40) and three do not. The
    // replacements are part of that total, so a lone damaged byte in otherwise plain ASCII is
    // refused: 20 > 1.
    if (!decoded || decoded->replaced * 20 > nonAsciiCharacters(decoded->text) || !readsAsText(decoded->text)) continue;
    if (!best || decoded->replaced < best->replaced) best = std::move(decoded);
  }
  if (best) return std::move(best->text);
  return std::nullopt;
}

// The bytes in `encoding` when every one of them reads, and reads as text; with `repair`, also
// when they nearly do.
std::optional<std::string> textIn(std::string_view bytes, std::string_view encoding, bool repair) {
  if (auto strict = convert(bytes, encoding, false); strict && readsAsText(strict->text)) {
    return std::move(strict->text);
  }
  if (repair) return nearlyClean(bytes, {encoding});
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> encodingForLabel(std::string_view label) {
  const std::string wanted = asciiLower(trimWhitespace(label));
  if (wanted.empty()) return std::nullopt;
  for (const LabelGroup& group : kLabelGroups) {
    std::string_view labels = group.labels;
    while (!labels.empty()) {
      const std::size_t space = labels.find(' ');
      // Whole labels are compared, so "utf" does not match "utf-8". For the last label `space` is
      // npos and substr takes all that is left.
      if (labels.substr(0, space) == wanted) return group.icuName;
      if (space == std::string_view::npos) break;
      labels.remove_prefix(space + 1);
    }
  }
  return std::nullopt;
}

std::string charsetOfContentType(std::string_view contentType) {
  std::size_t at = contentType.find(';');
  // In "text/html; charset=GBK" the ";" is at 9 and no other follows, so the length is npos and
  // the parameter is " charset=GBK", split at its "=" into a trimmed name and value. The first
  // charset parameter wins.
  while (at != std::string_view::npos) {
    const std::size_t next = contentType.find(';', at + 1);
    const std::size_t length = next == std::string_view::npos ? next : next - at - 1;
    const std::string_view parameter = contentType.substr(at + 1, length);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && asciiLower(trimWhitespace(parameter.substr(0, equals))) == "charset") {
      std::string value = trimWhitespace(parameter.substr(equals + 1));
      // The size check keeps a lone quote from serving as both the opening and the closing one.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    at = next;
  }
  return {};
}

std::optional<std::string> decodeDocumentText(std::string_view bytes, std::string_view contentType) {
  // The mark is cut off before conversion so that it does not end up in the text. Nothing else is
  // tried after a mark, which is why these calls allow repair at once.
  if (bytes.starts_with("\xEF\xBB\xBF")) return textIn(bytes.substr(3), kUtf8, true);
  if (bytes.starts_with("\xFF\xFE")) return textIn(bytes.substr(2), kUtf16Le, true);
  if (bytes.starts_with("\xFE\xFF")) return textIn(bytes.substr(2), kUtf16Be, true);

  std::vector<std::string_view> declared;
  addOnce(declared, encodingForLabel(charsetOfContentType(contentType)));
  const std::string_view head = bytes.substr(0, kPrescanBytes);
  // The order of insertion decides which declaration is tried first when they disagree. A document
  // with another content type, or none, is treated as XML if it starts with "<?xml".
  if (isXmlContentType(contentType) || (!isHtmlContentType(contentType) && head.starts_with("<?xml"))) {
    addOnce(declared, xmlDeclarationEncoding(head));
    addOnce(declared, MetaPrescan(head).run());
  } else {
    addOnce(declared, MetaPrescan(head).run());
    addOnce(declared, xmlDeclarationEncoding(head));
  }
  // Markup in UTF-16 has a NUL beside every ASCII character, which reads as valid UTF-8; without
  // NULs, the bytes are no UTF-16 whatever is declared.
  const auto isUtf16 = [](std::string_view encoding) { return encoding == kUtf16Le || encoding == kUtf16Be; };
  if (bytes.find('\0') != std::string_view::npos) {
    addOnce(declared, sniffedUtf16(bytes));
    for (std::string_view encoding : declared) {
      if (!isUtf16(encoding)) continue;
      if (auto text = textIn(bytes, encoding, false)) return text;
    }
  }
  if (isValidUtf8(bytes)) return std::string(bytes);
  // Legacy bytes read as UTF-16 often give valid but wrong characters: "<h", 3C 68, becomes the
  // single character U+683C in little-endian order. Removing these encodings here keeps them out
  // of the strict loop and the last repair.
  std::erase_if(declared, isUtf16);

  for (std::string_view encoding : declared) {
    if (auto text = textIn(bytes, encoding, false)) return text;
  }
  // UTF-8 with a damaged byte is far likelier than legacy text that reads as UTF-8 this well.
  if (auto repaired = nearlyClean(bytes, {kUtf8})) return repaired;
  if (auto guess = textIn(bytes, kGb18030, false)) return guess;
  // Added at the end, so a declared encoding with as few replacements is preferred.
  addOnce(declared, kGb18030);
  if (auto repaired = nearlyClean(bytes, declared)) return repaired;
  // Each byte is a character of its own here, so a successful conversion proves little. That is
  // why it comes last, with readsAsText left to refuse binary data.
  return textIn(bytes, kWindows1252, false);
}

}  // namespace ls::text
