#pragma once

// What a downloaded body is, read from its bytes alone: a server's Content-Type is often wrong
// (and is outside input), so only the file's own signature lets it into the image cache.

#include <optional>
#include <string_view>

namespace ls {

enum class ArticleImageFormat { jpeg, png, gif, webp, bmp, ico, tiff, avif, heic, svg };

// The format the bytes begin with; nothing for anything that is not an image of these kinds.
// An SVG is recognised by its root element: a "<svg" start tag after at most a byte-order mark,
// white space, an XML declaration, comments and a doctype, within the first 4 KiB.
std::optional<ArticleImageFormat> sniffArticleImageFormat(std::string_view bytes);

// "image/jpeg", "image/png", … "image/svg+xml": the type to serve a cached file with.
std::string_view mimeType(ArticleImageFormat format);

}  // namespace ls
