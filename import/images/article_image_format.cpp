/*
 * Tells which image format a body holds by trying one signature after another and returning the
 * first match. Fixed signatures come first, then the brands in an ISO media header, and last the
 * SVG test, which has to read through text to reach the root element. No state is kept, and
 * lengths are checked before bytes at fixed offsets are read, so truncated or empty input simply
 * matches nothing.
 */
#include "import/images/article_image_format.h"

#include <cstddef>

#include "core/text/text.h"

namespace ls {
namespace {

bool startsWithBytes(std::string_view bytes, std::string_view signature) {
  // substr stops at the end of the body, so one shorter than the signature compares unequal
  // instead of throwing.
  return bytes.substr(0, signature.size()) == signature;
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skipSpace(std::string_view& text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
}

// Skips one construct that ends in `close`; false when it does not end within the text.
bool skipPast(std::string_view& text, std::string_view close) {
  const std::size_t end = text.find(close);
  if (end == std::string_view::npos) return false;
  text.remove_prefix(end + close.size());
  return true;
}

bool isSvgDocument(std::string_view bytes) {
  std::string_view text = bytes.substr(0, 4096);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Each pass drops white space and one construct ahead of the root, so the text shrinks until
  // something else comes first. A construct that does not close within the 4096 bytes makes the
  // answer false.
  for (;;) {
    skipSpace(text);
    if (text.starts_with("<?xml")) {
      if (!skipPast(text, "?>")) return false;
    } else if (text.starts_with("<!--")) {
      if (!skipPast(text, "-->")) return false;
    } else if (text.size() >= 9 && text::asciiLower(text.substr(0, 9)) == "<!doctype") {
      // A doctype may carry an internal subset in brackets.
      const std::size_t bracket = text.find('[');
      // Both positions are taken before anything is skipped. In "<!DOCTYPE svg [<!ENTITY a
      // "b">]><svg>" the first ">" belongs to the entity, so the text up to "]" has to go first; a
      // "[" after the first ">" lies outside the doctype and is ignored.
      const std::size_t close = text.find('>');
      if (close == std::string_view::npos) return false;
      if (bracket != std::string_view::npos && bracket < close) {
        if (!skipPast(text, "]")) return false;
      }
      if (!skipPast(text, ">")) return false;
    } else {
      break;
    }
  }
  if (!text.starts_with("<svg") || text.size() < 5) return false;
  // The element name must end here: "<svg>" and "<svg width" pass, "<svgfoo>" does not. The length
  // check above makes index 4 valid.
  const char next = text[4];
  return isXmlSpace(next) || next == '>' || next == '/';
}

// ISO base media files (AVIF, HEIF): a "ftyp" box first, whose major or compatible brands say.
std::optional<ArticleImageFormat> isoMediaImage(std::string_view bytes) {
  if (bytes.size() < 16 || bytes.substr(4, 4) != "ftyp") return std::nullopt;
  // The box size is big-endian: 00 00 00 1C is 28. The casts to unsigned char keep bytes from 0x80
  // up from turning negative before the shift.
  const auto size = static_cast<std::size_t>(static_cast<unsigned char>(bytes[0])) << 24 |
                    static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 16 |
                    static_cast<std::size_t>(static_cast<unsigned char>(bytes[2])) << 8 |
                    static_cast<std::size_t>(static_cast<unsigned char>(bytes[3]));
  // 16 bytes hold the size, "ftyp", the major brand and the minor version. The upper limits keep
  // the loop within the body and short.
  if (size < 16 || size > bytes.size() || size > 4096) return std::nullopt;
  bool heic = false;
  // For a size of 28 this reads the major brand at 8 and the compatible brands at 16, 20 and 24.
  for (std::size_t offset = 8; offset + 4 <= size; offset += 4) {
    if (offset == 12) continue;  // the minor version, not a brand
    const std::string_view brand = bytes.substr(offset, 4);
    if (brand == "avif" || brand == "avis") return ArticleImageFormat::avif;
    // Only remembered, not returned, because an AVIF brand may still follow: "mif1" with a later
    // "avif" is AVIF.
    if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "mif1" ||
        brand == "msf1")
      heic = true;
  }
  if (heic) return ArticleImageFormat::heic;
  return std::nullopt;
}

}  // namespace

std::optional<ArticleImageFormat> sniffArticleImageFormat(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes inside signatures. As a plain C string, "\0\0\1\0" would be
  // empty and match every body.
  if (startsWithBytes(bytes, "\xFF\xD8\xFF"sv)) return ArticleImageFormat::jpeg;
  if (startsWithBytes(bytes, "\x89PNG\r\n\x1A\n"sv)) return ArticleImageFormat::png;
  if (startsWithBytes(bytes, "GIF87a"sv) || startsWithBytes(bytes, "GIF89a"sv)) return ArticleImageFormat::gif;
  if (bytes.size() >= 12 && startsWithBytes(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv)
    return ArticleImageFormat::webp;
  // "BM" alone would also start text; the header's reserved fields are zero in every real file.
  if (bytes.size() >= 26 && startsWithBytes(bytes, "BM"sv) && bytes.substr(6, 4) == "\0\0\0\0"sv)
    return ArticleImageFormat::bmp;
  if (bytes.size() >= 6 && startsWithBytes(bytes, "\0\0\1\0"sv) && (bytes[4] != 0 || bytes[5] != 0))
    return ArticleImageFormat::ico;
  if (startsWithBytes(bytes, "II*\0"sv) || startsWithBytes(bytes, "MM\0*"sv)) return ArticleImageFormat::tiff;
  if (auto iso = isoMediaImage(bytes)) return iso;
  if (isSvgDocument(bytes)) return ArticleImageFormat::svg;
  return std::nullopt;
}

std::string_view mimeType(ArticleImageFormat format) {
  switch (format) {
    case ArticleImageFormat::jpeg: return "image/jpeg";
    case ArticleImageFormat::png: return "image/png";
    case ArticleImageFormat::gif: return "image/gif";
    case ArticleImageFormat::webp: return "image/webp";
    case ArticleImageFormat::bmp: return "image/bmp";
    case ArticleImageFormat::ico: return "image/x-icon";
    case ArticleImageFormat::tiff: return "image/tiff";
    case ArticleImageFormat::avif: return "image/avif";
    case ArticleImageFormat::heic: return "image/heic";
    case ArticleImageFormat::svg: return "image/svg+xml";
  }
  // Reached only by a value outside the enumerators, since the switch handles each of them.
  return "application/octet-stream";
}

}  // namespace ls
