/*
 * Turns stored message content into an article's url and title, and derives the names and keys
 * used to find messages and compare links. A message goes through prefix removal, decompression, a
 * second prefix removal on the text, and then a plain search for tags instead of an XML parse. The
 * functions share no state, but the prefix strippers return views into their argument, which must
 * stay alive as long as the result is used.
 */
#include "import/wechat/wechat_message_content.h"

#include <openssl/evp.h>
#include <zstd.h>

#include <memory>
#include <vector>

#include "core/cleaning/site_hosts.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Handles these five named entities; numeric references stay as they are.
std::string decodeEntities(std::string text) {
  text = text::replacingOccurrences(text, "&amp;", "&");
  text = text::replacingOccurrences(text, "&lt;", "<");
  text = text::replacingOccurrences(text, "&gt;", ">");
  text = text::replacingOccurrences(text, "&quot;", "\"");
  return text::replacingOccurrences(text, "&apos;", "'");
}

// Matches the bare tag only, so one with attributes is not found. A missing tag, a missing end tag
// and an empty element all give an empty string.
std::string firstTag(std::string_view name, std::string_view text) {
  const std::string open = "<" + std::string(name) + ">";
  const std::string close = "</" + std::string(name) + ">";
  const auto start = text.find(open);
  if (start == std::string_view::npos) return {};
  const auto contentStart = start + open.size();
  const auto end = text.find(close, contentStart);
  if (end == std::string_view::npos) return {};
  return text::trimWhitespace(text.substr(contentStart, end - contentStart));
}

std::optional<std::string> validUtf8(std::string bytes) {
  if (!text::isValidUtf8(bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> ZstdDecompressor::decompressToString(std::string_view bytes, std::size_t maxOutputBytes) {
  static constexpr std::string_view magic("\x28\xB5\x2F\xFD", 4);
  // Bytes without the frame's four-byte mark are taken as plain text, provided they are valid
  // UTF-8.
  if (bytes.size() <= 3 || bytes.substr(0, 4) != magic) return validUtf8(std::string(bytes));

  // Owned by a unique_ptr so that the early returns below free the stream.
  const std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
  if (!stream || ZSTD_isError(ZSTD_initDStream(stream.get()))) return std::nullopt;
  std::vector<char> buffer(ZSTD_DStreamOutSize());
  std::string out;
  ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
  while (input.pos < input.size) {
    ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
    const std::size_t status = ZSTD_decompressStream(stream.get(), &output, &input);
    if (ZSTD_isError(status)) return std::nullopt;
    // Tested before appending, so the result never grows past the limit however far a small input
    // expands; exactly the limit is allowed.
    if (out.size() + output.pos > maxOutputBytes) return std::nullopt;
    out.append(buffer.data(), output.pos);
    // Input used up inside a frame: what came out so far is the result.
    if (output.pos == 0 && input.pos == input.size) break;
  }
  // Output the stream still holds for input it has already taken.
  for (;;) {
    ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
    const std::size_t status = ZSTD_decompressStream(stream.get(), &output, &input);
    // Unlike in the loop above, an error here only ends the reading and keeps the text gathered so
    // far.
    if (ZSTD_isError(status) || output.pos == 0) break;
    if (out.size() + output.pos > maxOutputBytes) return std::nullopt;
    out.append(buffer.data(), output.pos);
  }
  // A frame cut off in the middle of a character fails this check and gives nothing.
  return validUtf8(std::move(out));
}

MD5Digest MD5Digest::of(std::string_view data) {
  MD5Digest digest;
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest.bytes.data(), &length, EVP_md5(), nullptr);
  return digest;
}

std::string MD5Digest::hexString() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t byte : bytes) {
    // High half first: 0xAF becomes "af". isMessageTableName accepts only these lower-case digits.
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

namespace wechat_message {

bool containsArticleHostPath(std::string_view text) {
  // Matches anywhere in the text, and covers both "/s?" with a query and "/s/" with a path.
  return text.find(std::string(site_hosts::kWeChatArticleHost) + "/s") != std::string_view::npos;
}

// "abc:\n<msg>" becomes "<msg>". A colon without a line feed after it is passed over and the
// search goes on.
std::string_view stripSenderPrefixFromData(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 80);
  for (std::size_t i = 0; i < head.size(); ++i) {
    // The line feed may lie just past the 80 bytes searched for the colon.
    if (head[i] == ':' && i + 1 < bytes.size() && bytes[i + 1] == '\n') return bytes.substr(i + 2);
  }
  return bytes;
}

std::string_view stripSenderPrefixFromText(std::string_view text) {
  // Counts 80 user-visible characters, not bytes, so a long non-ASCII name still fits. The index
  // is then used on text itself, which relies on head being its exact leading bytes.
  const std::string head = text::graphemePrefix(text, 80);
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == ':' && i + 1 < text.size() && text[i + 1] == '\n') return text.substr(i + 2);
  }
  return text;
}

// The url decides: without an article link there is no result, while a missing title is just
// empty.
std::optional<AppMessage> parseAppmsg(std::string_view text) {
  std::string url = firstTag("url", text);
  std::string title = firstTag("title", text);
  if (!containsArticleHostPath(url)) return std::nullopt;
  return AppMessage{decodeEntities(std::move(url)), decodeEntities(std::move(title))};
}

// Links that differ only in other parameters share a key: __biz=A, mid=7 and idx=1 give "A|7|1",
// and without idx "A|7|". If the url cannot be parsed or lacks __biz or mid, the whole url is the
// key.
std::string articleDedupKey(std::string_view url) {
  const auto components = UrlComponents::parse(url);
  if (!components) return std::string(url);
  const auto items = components->queryItems().value_or(std::vector<UrlQueryItem>{});
  // The first item of that name counts; an absent item and one without a value both read as empty.
  const auto first = [&](std::string_view name) -> std::string {
    for (const auto& item : items)
      if (item.name == name) return item.value.value_or("");
    return {};
  };
  const std::string biz = first("__biz");
  const std::string mid = first("mid");
  if (biz.empty() || mid.empty()) return std::string(url);
  return biz + "|" + mid + "|" + first("idx");
}

std::string messageTable(std::string_view username) { return "Msg_" + MD5Digest::of(username).hexString(); }

bool isMessageTableName(std::string_view name) {
  // 36 is the 4 characters of "Msg_" plus 32 hex digits. A name that passes cannot contain a
  // quote, which the quoting in SQL depends on.
  if (name.size() != 36 || !name.starts_with("Msg_")) return false;
  for (char c : name.substr(4))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace wechat_message
}  // namespace ls
