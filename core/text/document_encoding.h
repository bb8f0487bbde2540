#pragma once

// The text of a fetched page or feed, whatever encoding the site wrote it in. Sites say their
// encoding in the HTTP header, a byte order mark, the XML declaration or an HTML <meta>, and are
// often wrong about it; this reads what they say in the order the HTML and XML standards give,
// with the labels mapped as browsers map them (GB2312 and GBK read as GB18030, Latin-1 and ASCII
// as windows-1252, UTF-16 in an ASCII document as UTF-8).

#include <optional>
#include <string>
#include <string_view>

namespace ls::text {

// The document as UTF-8, without its byte order mark; nothing when no declared or sniffed
// encoding reads the bytes as text (a picture or an archive served as a page, say). Text here
// has no NUL and at most one control character besides white space in a hundred. In order:
//   1. a byte order mark (UTF-8, UTF-16LE, UTF-16BE) decides alone;
//   2. valid UTF-8 stays as it is, whatever is declared: legacy text is almost never valid
//      UTF-8, while servers that label UTF-8 pages "ISO-8859-1" or "gb2312" are common. Bytes
//      with NUL in them are first tried as UTF-16 when it is declared or the markup shows it;
//   3. the declared encodings, each of which must read every byte: the content type's charset,
//      then the document's own declaration (for XML the XML declaration; for HTML the <meta>
//      found by the standard's prescan, then an XML declaration);
//   4. UTF-8 with a few damaged characters (at most one in 20 of its non-ASCII characters),
//      each replaced by U+FFFD;
//   5. GB18030, the encoding a browser set to Chinese assumes;
//   6. a declared encoding or GB18030 with as few damaged characters, the one with the fewest;
//   7. windows-1252, when it gives no control characters besides white space.
// Thread-safe.
std::optional<std::string> decodeDocumentText(std::string_view bytes, std::string_view contentType = {});

// The name ICU opens for an encoding label as the Encoding Standard reads it (trimmed, any case):
// "gb2312" gives "GB18030", "latin1" "windows-1252". Nothing for a label it does not know, and
// for the labels it refuses on purpose (UTF-7 and the ISO-2022 forms that carry escapes other
// than Japanese).
std::optional<std::string_view> encodingForLabel(std::string_view label);

// The charset parameter of a content type ("text/html; charset=GBK" gives "GBK"), unquoted;
// empty when there is none.
std::string charsetOfContentType(std::string_view contentType);

}  // namespace ls::text
