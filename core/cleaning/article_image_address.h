#pragma once

// The address of a locally stored article image, as article HTML carries it in an image's "src".
//
// The image cache keeps each downloaded image in the channel's cache folder "article-images",
// in a file named by the SHA-256 of the image's source URL in 64 lower-case hexadecimal digits.
// New HTML refers to such a file only through the reader's own URL scheme:
//
//     larkspan-image://article-images/<64 lower-case hex digits>
//
// with no port, user, query or fragment. The reader page (a web view on a custom scheme, with no
// file access) registers "larkspan-image" as a standard, secure scheme and serves an address by:
//   1. taking localArticleImageName() of the requested URL, refusing anything that gives nothing;
//   2. reading <channel cache folder>/article-images/<name>, and nothing else: the name is 64
//      hex digits, so it can never climb out of the folder;
//   3. answering with the content type that the bytes show (the cache only keeps files whose
//      signature is an image's), and for SVG also "Content-Security-Policy: default-src 'none';
//      style-src 'unsafe-inline'", since an SVG image is a document that could hold scripts.
//
// Articles stored by earlier builds may still carry the older file-URL form
// ("file:///…/article-images/<64 hex digits>"); it stays a safe image source, and
// localArticleImageName() reads it too, so that the reader and the cache's clean-up treat both
// forms as the same file.

#include <optional>
#include <string>
#include <string_view>

namespace ls {

inline constexpr std::string_view kArticleImageScheme = "larkspan-image";
inline constexpr std::string_view kArticleImageHost = "article-images";
// The cache folder's name under the channel's cache folder.
inline constexpr std::string_view kArticleImageCacheFolderName = "article-images";

// Whether the name is a cache file name: exactly 64 characters 0-9 and a-f.
bool isArticleImageCacheName(std::string_view name);
// The address of a cache file; `name` must be a cache file name (otherwise the empty text).
std::string localArticleImageAddress(std::string_view name);
// Whether the text, trimmed of white space and line breaks, is exactly an address of the form
// above (letter case counts: the scheme, host and digits are lower-case).
bool isLocalArticleImageAddress(std::string_view text);
// The cache file name an image source refers to, from either local form (the file-URL form's
// digits are lower-cased); nothing for any other text.
std::optional<std::string> localArticleImageName(std::string_view text);

}  // namespace ls
