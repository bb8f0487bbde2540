// WeChat content from outside: article pages, cache entries (gzip), message bytes (zstd, app
// messages) and copied text. The first byte picks the reader; the rest is its input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/wechat/wechat_article_clipboard_import.h"
#include "import/wechat/wechat_article_html_fetchers.h"
#include "import/wechat/wechat_article_page_parsing.h"
#include "import/wechat/wechat_message_content.h"

// Throws arbitrary bytes at the WeChat readers and drops what they return, so a run fails only
// through a crash, a sanitizer report or an exception that escapes. Empty input is turned away
// first, because the selector byte must exist before the remaining size - 1 bytes can be viewed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The remainder makes every byte value usable: 7 selects case 2, and a remainder of 4 lands in
  // default.
  switch (data[0] % 5) {
    case 0:
      ls::wechat_page::isWeChatEnvironmentVerificationPage(input);
      ls::wechat_page::directWeChatArticleDocument(input);
      ls::wechat_page::cachedWeChatArticleDocument(input);
      break;
    case 1:
      if (auto body = ls::weChatCachedGzipBody(input)) {
        // Damaged gzip data is ordinary input here, so this one error type is swallowed; another
        // exception would end the run as a finding.
        try {
          ls::decodeWeChatPageBytes(ls::inflateWeChatGzipBody(*body, std::size_t{1} << 20));
        } catch (const ls::WeChatArticleFetchError&) {
        }
      }
      break;
    case 2:
      if (auto text = ls::ZstdDecompressor::decompressToString(ls::wechat_message::stripSenderPrefixFromData(input),
                                                                std::size_t{1} << 20))
        ls::wechat_message::parseAppmsg(ls::wechat_message::stripSenderPrefixFromText(*text));
      break;
    case 3:
      ls::WeChatArticleClipboardImport::makeRequest(std::string(input));
      break;
    default:
      for (std::size_t at = 0; at < input.size(); ++at)
        if (input[at] == '"' || input[at] == '\'') ls::wechat_page::parseJavaScriptString(input, at);
      ls::wechat_message::articleDedupKey(input);
      break;
  }
  return 0;
}
