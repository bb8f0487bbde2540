// Fetched pages and feeds in the encodings sites write, declared the ways they declare them (and
// the ways they get it wrong). The bytes are what iconv and the sites' own servers produce.
#include "core/text/document_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace ls::text {
namespace {

using namespace std::literals;

// Feeds byte strings, with the Content-Type they were served under, to the document decoder and
// compares the result with the expected UTF-8 text, or with no result for bodies that are not
// text. The table is the real specification: it fixes which declaration wins when header, meta
// tag, byte order mark and the bytes themselves disagree. A separate test covers the two lookups
// on their own, from label to encoding and from Content-Type to charset.
struct DecodeCase {
  // Also becomes the end of the test's name through the generator below, so it must be unique and
  // made only of letters, digits and underscores.
  const char* name;
  // A std::string, because the UTF-16 cases contain NUL bytes, which their sv literals keep. Some
  // literals are cut in two after an escape, since \x takes in each hex digit that follows: "\x80"
  // "5" is the byte 0x80 and then the digit 5, while "\x805" would be one escape too large for a
  // char.
  std::string bytes;
  // The header as the server sent it. Cases that test a meta tag, an XML declaration or guessing
  // give no charset here, as a header charset would outrank the meta tag.
  const char* contentType;
  // nullopt means that the decoder must refuse the bytes, as it does for the PNG and gzip cases,
  // and not return damaged text.
  std::optional<std::string> text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase. It makes a failure show the case's name and not a dump of its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DocumentEncodingCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DocumentEncodingCases, DecodesAsABrowserWould) {
  // Both sides are optionals, so a refusal where text is expected fails just as wrong text does.
  EXPECT_EQ(decodeDocumentText(GetParam().bytes, GetParam().contentType), GetParam().text);
}

// A byte order mark beats the header, and the header beats a meta tag. Bytes that are valid UTF-8
// stay UTF-8 even under a Latin-1 or GB2312 label, and text labelled UTF-8 that is really Latin-1
// is still read as Latin-1. One bad byte in long UTF-8 text becomes U+FFFD and does not change the
// encoding. With nothing declared, the bytes decide: one case comes out as Chinese, another as
// French. Labels are widened too: 0x93 under ISO-8859-1 gives the curly quote of windows-1252.
INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentEncodingCases,
    ::testing::Values(
        DecodeCase{"utf8_stays_as_it_is", "<p>中文 café</p>", "text/html; charset=utf-8", "<p>中文 café</p>"},
        DecodeCase{"empty_body", "", "text/html", ""},
        DecodeCase{"gbk_by_meta_charset",
                   "<html><head><meta charset=\"gbk\"><title>\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2</title>", "text/html",
                   "<html><head><meta charset=\"gbk\"><title>中文标题</title>"},
        DecodeCase{"gb2312_declared_with_gbk_only_characters",
                   "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                   "<title>\xD6\xEC\xE9" "F\xBB\xF9\xD3\xEB\x88\xD2</title>",
                   "", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><title>朱镕基与堃</title>"},
        DecodeCase{"gbk_by_header_without_any_declaration", "<p>\xD6\xD0\xCE\xC4</p>", "text/html; charset=GBK",
                   "<p>中文</p>"},
        DecodeCase{"quoted_charset_in_header", "<p>\xD6\xD0\xCE\xC4</p>", "text/html; Charset=\"gb2312\"",
                   "<p>中文</p>"},
        DecodeCase{"big5_by_header", "<p>\xBBO\xC6W\xAE\xD1\xA9\xB1</p>", "text/html;charset=big5", "<p>臺灣書店</p>"},
        DecodeCase{"shift_jis_by_http_equiv",
                   "<META HTTP-EQUIV='content-type' CONTENT='text/html;charset=Shift_JIS'>"
                   "<p>\x93\xFA\x96{\x8C\xEA\x82\xCC\x96{</p>",
                   "", "<META HTTP-EQUIV='content-type' CONTENT='text/html;charset=Shift_JIS'><p>日本語の本</p>"},
        DecodeCase{"euc_kr_by_meta", "<meta charset=euc-kr><p>\xC7\xD1\xB1\xB9\xBE\xEE \xC3\xA5</p>", "",
                   "<meta charset=euc-kr><p>한국어 책</p>"},
        DecodeCase{"euc_jp_by_meta", "<meta charset=\"EUC-JP\"><p>\xC6\xFC\xCB\xDC\xB8\xEC</p>", "",
                   "<meta charset=\"EUC-JP\"><p>日本語</p>"},
        DecodeCase{"windows_1251_by_header", "<p>\xD0\xF3\xF1\xF1\xEA\xE0\xFF \xEA\xED\xE8\xE3\xE0</p>",
                   "text/html; charset=windows-1251", "<p>Русская книга</p>"},
        DecodeCase{"latin1_declared_for_cp1252_bytes", "<p>\x93Quoted\x94 \x80" "5 caf\xE9</p>",
                   "text/html; charset=ISO-8859-1", "<p>“Quoted” €5 café</p>"},
        DecodeCase{"header_wins_over_meta", "<meta charset=big5><p>\xD6\xD0\xCE\xC4</p>", "text/html; charset=gbk",
                   "<meta charset=big5><p>中文</p>"},
        DecodeCase{"meta_in_a_comment_is_not_read",
                   "<!-- <meta charset=\"big5\"> --><meta charset=\"gbk\"><p>\xD6\xD0\xCE\xC4</p>", "",
                   "<!-- <meta charset=\"big5\"> --><meta charset=\"gbk\"><p>中文</p>"},
        DecodeCase{"meta_content_without_http_equiv_is_not_read",
                   "<meta content=\"text/html; charset=big5\"><p>\xD6\xD0\xCE\xC4</p>", "",
                   "<meta content=\"text/html; charset=big5\"><p>中文</p>"},
        DecodeCase{"meta_after_scripts_and_styles",
                   "<html><head><script>var a = '<b>';</script>" + std::string(3000, ' ') +
                       "<meta charset=\"big5\"></head><p>\xBBO\xC6W</p>",
                   "", "<html><head><script>var a = '<b>';</script>" + std::string(3000, ' ') +
                           "<meta charset=\"big5\"></head><p>臺灣</p>"},
        DecodeCase{"xml_declaration_of_a_feed",
                   "<?xml version=\"1.0\" encoding=\"GB2312\"?><rss><title>\xD6\xD0\xCE\xC4</title></rss>",
                   "application/rss+xml",
                   "<?xml version=\"1.0\" encoding=\"GB2312\"?><rss><title>中文</title></rss>"},
        DecodeCase{"xml_declaration_without_content_type",
                   "<?xml version='1.0' encoding='big5' ?><feed><title>\xBBO\xC6W</title></feed>", "",
                   "<?xml version='1.0' encoding='big5' ?><feed><title>臺灣</title></feed>"},
        DecodeCase{"utf8_labelled_latin1_by_its_server", "<p>中文 “引号”</p>", "text/xml; charset=ISO-8859-1",
                   "<p>中文 “引号”</p>"},
        DecodeCase{"utf8_labelled_gb2312_by_its_meta", "<meta charset=gb2312><p>中文</p>", "",
                   "<meta charset=gb2312><p>中文</p>"},
        DecodeCase{"undeclared_gbk_is_read_as_a_chinese_browser_reads_it", "<p>\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2</p>",
                   "text/html", "<p>中文标题</p>"},
        DecodeCase{"undeclared_latin1_french", "<p>caf\xE9 au lait, \xE9l\xE8ve.</p>", "text/html",
                   "<p>café au lait, élève.</p>"},
        DecodeCase{"utf8_with_one_damaged_byte",
                   "<p>中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文\xFF</p>", "text/html",
                   "<p>中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文中文\uFFFD</p>"},
        DecodeCase{"declared_utf8_that_is_latin1", "<p>na\xEFve caf\xE9</p>", "text/html; charset=utf-8",
                   "<p>naïve café</p>"},
        DecodeCase{"utf8_byte_order_mark", "\xEF\xBB\xBF<p>中文</p>", "text/html; charset=gbk", "<p>中文</p>"},
        DecodeCase{"utf16le_byte_order_mark", std::string("\xFF\xFE<\x00p\x00>\x00-N\x87" "e<\x00/\x00p\x00>\x00"sv), "",
                   "<p>中文</p>"},
        DecodeCase{"utf16be_feed_without_byte_order_mark",
                   std::string("\x00<\x00?\x00x\x00m\x00l\x00 \x00v\x00" "e\x00r\x00s\x00i\x00o\x00n\x00=\x00\"\x00" "1\x00.\x00"
                   "0\x00\"\x00?\x00>\x00<\x00r\x00s\x00s\x00>\x00<\x00t\x00>N-e\x87\x00<\x00/\x00t\x00>\x00<\x00/\x00r"
                   "\x00s\x00s\x00>"sv),
                   "application/xml", "<?xml version=\"1.0\"?><rss><t>中文</t></rss>"},
        DecodeCase{"utf16_by_header", std::string("<\x00p\x00>\x00-N\x87" "e<\x00/\x00p\x00>\x00"sv), "text/html; charset=utf-16",
                   "<p>中文</p>"},
        DecodeCase{"a_picture_served_as_a_page", std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x01\x00\x00\x00\x01\x00\x08\x06\x00\x00\x00\x1F\x15\xC4\x89\x00\x00"sv),
                   "text/html", std::nullopt},
        DecodeCase{"gzip_bytes_served_as_a_feed", std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\xB3\xC9\x30\xB4\x03\x00\xAE\xC3\x13\xC9\x04\x00\x00\x00"sv),
                   "application/rss+xml", std::nullopt}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// Labels match without regard to case or surrounding spaces, and older names lead to a wider
// encoding: gb2312 to GB18030, latin1 to windows-1252. Plain utf-16 means little-endian, which the
// header case in the table above relies on: its bytes 3C 00 read as "<".
TEST(DocumentEncoding, LabelsAreReadAsBrowsersReadThem) {
  const struct {
    const char* label;
    // nullopt covers unknown labels as well as real encodings that are turned down, such as utf-7
    // and hz-gb-2312.
    std::optional<std::string_view> encoding;
  } cases[] = {
      {"gb2312", "GB18030"},    {" GBK ", "GB18030"},         {"x-gbk", "GB18030"},   {"GB18030", "GB18030"},
      {"iso-8859-1", "windows-1252"}, {"US-ASCII", "windows-1252"}, {"latin1", "windows-1252"},
      {"utf8", "UTF-8"},        {"Big5", "Big5-HKSCS"},       {"sjis", "windows-31j"}, {"utf-16", "UTF-16LE"},
      {"utf-7", std::nullopt},  {"hz-gb-2312", std::nullopt}, {"iso-2022-kr", std::nullopt},
      {"", std::nullopt},       {"no-such-thing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(encodingForLabel(c.label), c.encoding);
  }
  // The label comes back as written, with its case kept; folding case is left to encodingForLabel.
  EXPECT_EQ(charsetOfContentType("text/html; charset=GBK"), "GBK");
  // The parameter name may be in any case, with spaces around the equals sign. The quotes and the
  // parameter that follows are not part of the result.
  EXPECT_EQ(charsetOfContentType("application/rss+xml;  CHARSET = 'big5' ; q=1"), "big5");
  EXPECT_EQ(charsetOfContentType("text/html"), "");
}

}  // namespace
}  // namespace ls::text
