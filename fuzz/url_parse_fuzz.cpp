// Any bytes through the strict and the forgiving URL parse, resolution against a base, and the
// component setters, checking the promises callers build on: a strict parse puts the text back
// unchanged, whatever either parse or a resolution gives reads back strictly to the same
// components, and encoded text is accepted by the component it was encoded for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/net/url.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The text reads back strictly to the same components (the empty text is no URL to read).
void requireReadsBack(const ls::Url& url) {
  if (url.string().empty()) return;
  const auto again = ls::Url::parse(url.string());
  require(again.has_value());
  require(again->components() == url.components());
  require(again->string() == url.string());
}

void checkComponents(const ls::Url& url) {
  (void)url.lastPathComponent();
  (void)url.pathExtension();
  (void)url.port();
  (void)url.components().decodedPath();
  (void)url.components().decodedQuery();
  (void)url.components().decodedUser();

  // Query items written back give the same items.
  if (auto items = url.queryItems()) {
    ls::UrlComponents rebuilt = url.components();
    rebuilt.setQueryItems(items);
    require(rebuilt.queryItems() == items);
    if (auto text = rebuilt.string(); text && !text->empty()) {
      const auto reread = ls::UrlComponents::parse(*text);
      require(reread.has_value());
      require(reread->queryItems() == items);
    }
  }

  // A decoded path set back is encoded so that it reads back decoded the same.
  ls::UrlComponents edited = url.components();
  const std::string decoded = edited.decodedPath();
  edited.setDecodedPath(decoded);
  require(edited.decodedPath() == decoded);
}

void checkEncoding(std::string_view text) {
  using ls::UrlCharacters;
  for (UrlCharacters set : {UrlCharacters::User, UrlCharacters::Password, UrlCharacters::Host,
                            UrlCharacters::Path, UrlCharacters::PathSegment, UrlCharacters::Query,
                            UrlCharacters::QueryItem, UrlCharacters::Fragment}) {
    const std::string encoded = ls::percentEncode(text, set);
    const auto decoded = ls::percentDecode(encoded);
    // Nothing only when the bytes are not UTF-8.
    require(!decoded || *decoded == text);
  }
  ls::UrlComponents c;
  require(c.setUser(ls::percentEncode(text, UrlCharacters::User)));
  require(c.setPassword(ls::percentEncode(text, UrlCharacters::Password)));
  require(c.setPath(ls::percentEncode(text, UrlCharacters::Path)));
  require(c.setQuery(ls::percentEncode(text, UrlCharacters::Query)));
  require(c.setFragment(ls::percentEncode(text, UrlCharacters::Fragment)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)ls::namesSchemeAndAuthority(input);

  const auto strict = ls::Url::parse(input);
  const auto components = ls::UrlComponents::parse(input);
  if (!input.empty()) require(strict.has_value() == components.has_value());
  if (strict) {
    require(strict->string() == input);
    require(strict->components() == *components);
    require(components->string() == std::string(input));
    checkComponents(*strict);
  }

  const auto forgiving = ls::Url::parseEncodingInvalidCharacters(input);
  if (strict) {
    // Nothing to encode: the same URL.
    require(forgiving.has_value());
    require(forgiving->string() == strict->string());
  }
  if (forgiving) {
    requireReadsBack(*forgiving);
    checkComponents(*forgiving);
    const auto twice = ls::Url::parseEncodingInvalidCharacters(forgiving->string());
    require(twice.has_value());
    require(twice->string() == forgiving->string());
  }

  // The first line is the base, the rest the reference.
  const std::size_t newline = input.find('\n');
  if (newline != std::string_view::npos) {
    const std::string_view baseText = input.substr(0, newline);
    const std::string_view reference = input.substr(newline + 1);
    auto base = ls::Url::parse(baseText);
    if (!base) base = ls::Url::parseEncodingInvalidCharacters(baseText);
    if (base) {
      if (const auto resolved = ls::Url::parse(reference, *base)) {
        requireReadsBack(*resolved);
        // Resolving an absolute URL takes out its dot segments once (the empty reference keeps
        // the base's path as written), and a second time changes nothing.
        if (resolved->hasScheme()) {
          const ls::Url once = base->resolving(resolved->components());
          requireReadsBack(once);
          require(base->resolving(once.components()).string() == once.string());
        }
      }
    }
  }

  checkEncoding(input);
  return 0;
}
