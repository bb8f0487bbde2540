/*
 * Checks image recognition by content: byte strings go through the sniffer, which must answer one
 * format or none. Near misses sit beside the real signatures, so a check on too few leading bytes
 * fails here. A second test pins the MIME type text of three formats.
 */
#include "import/images/article_image_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ls {
namespace {

using namespace std::string_literals;

TEST(ArticleImageFormat, SignaturesDecideWhatIsAnImage) {
  struct Case {
    const char* label;
    std::string bytes;
    std::optional<ArticleImageFormat> format;
  };
  // The literal is split after \x18 because f is a hex digit and would otherwise join the escape.
  // The s suffix keeps the embedded zero bytes. 0x18 is 24, the length of the whole box: 4 size, 4
  // "ftyp", 4 major brand, 4 version and 8 for two compatible brands.
  const std::string ftypAvif = "\0\0\0\x18" "ftypavif\0\0\0\0mif1miaf"s;
  const std::string ftypHeic = "\0\0\0\x18" "ftypheic\0\0\0\0mif1heic"s;
  // Same box layout with video brands, so "ftyp" alone must not be enough to count as an image.
  const std::string ftypMp4 = "\0\0\0\x18" "ftypisom\0\0\0\0isomiso2"s;
  const Case cases[] = {
      {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, ArticleImageFormat::jpeg},
      {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, ArticleImageFormat::png},
      {"png cut short", "\x89PNG\r\n"s, std::nullopt},
      {"gif87a", "GIF87a..."s, ArticleImageFormat::gif},
      {"gif89a", "GIF89a..."s, ArticleImageFormat::gif},
      {"webp", "RIFF\x10\0\0\0WEBPVP8 "s, ArticleImageFormat::webp},
      {"riff of another kind", "RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
      {"bmp", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\1\0\0\0\1\0\0\0"s, ArticleImageFormat::bmp},
      {"text starting BM", "BMW drivers are often ... and more text"s, std::nullopt},
      {"ico", "\0\0\1\0\1\0\x10\x10"s, ArticleImageFormat::ico},
      {"tiff little-endian", "II*\0\x08\0\0\0"s, ArticleImageFormat::tiff},
      {"tiff big-endian", "MM\0*\0\0\0\x08"s, ArticleImageFormat::tiff},
      {"avif", ftypAvif, ArticleImageFormat::avif},
      {"heic", ftypHeic, ArticleImageFormat::heic},
      {"mp4 video", ftypMp4, std::nullopt},
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ArticleImageFormat::svg},
      {"svg with prolog", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
                          "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x\">\n<svg width=\"1\">",
       ArticleImageFormat::svg},
      {"svg doctype with subset", "<!DOCTYPE svg [ <!ENTITY a \"b\"> ]><svg>", ArticleImageFormat::svg},
      {"html page", "<!DOCTYPE html><html><body><svg></svg></body></html>", std::nullopt},
      {"svg-like element name", "<svgx>", std::nullopt},
      {"unclosed comment", "<!-- <svg>", std::nullopt},
      {"json", "{\"error\":\"forbidden\"}", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // The label is added to a failure message, which tells the rows of the table apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(sniffArticleImageFormat(c.bytes), c.format);
  }
}

TEST(ArticleImageFormat, ServedTypes) {
  EXPECT_EQ(mimeType(ArticleImageFormat::jpeg), "image/jpeg");
  EXPECT_EQ(mimeType(ArticleImageFormat::svg), "image/svg+xml");
  EXPECT_EQ(mimeType(ArticleImageFormat::webp), "image/webp");
}

}  // namespace
}  // namespace ls
