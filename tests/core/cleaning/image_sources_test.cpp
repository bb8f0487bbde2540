// Image sources: normalisation, lazy promotion, srcset choice, placeholders, the canonical key,
// X avatars and the WeChat residue test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "core/cleaning/image_sources.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "tests/core/cleaning/sanitizer_test_util.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

// Runs tables of inputs through the image source functions and compares each result with an exact
// expectation: address normalisation, the choice among srcset candidates, the promotion of lazy
// attributes into src, placeholder detection and the key that lets two addresses count as one
// picture. The tables hold the base address as an optional C string, which baseOf turns into the
// optional view the functions take, so that "no base" stays distinct from an empty one. The last
// test checks a property over stored web pages instead: one helper picks the pages worth parsing,
// the other decides where a candidate may start.
std::optional<std::string_view> baseOf(std::optional<const char*> base) {
  return base ? std::optional<std::string_view>(*base) : std::nullopt;
}

TEST(ImageSources, Normalize) {
  struct Case {
    const char* source;
    std::optional<const char*> base;
    // Empty means that the source is refused, be it for its scheme, for want of a base or because
    // it was blank.
    const char* expected;
  };
  const Case cases[] = {
      {"  //cdn.example/a.png ", std::nullopt, "https://cdn.example/a.png"},
      {"javascript:alert(1)", "https://h.example/", ""},
      {"data:text/html,x", "https://h.example/", ""},
      {"data:image/png;base64,AAAA", std::nullopt, "data:image/png;base64,AAAA"},
      {"a.png", "https://h.example/p/q", "https://h.example/p/a.png"},
      {"a.png", std::nullopt, ""},
      {"JAVASCRIPT:x", "https://h.example/", ""},
      {"JAVASCRIPT:x", std::nullopt, ""},
      {"java\nscript:alert(1)", "https://h.example/", ""},
      {"https://h.example/a\u00a0b.png", std::nullopt, "https://h.example/ab.png"},
      {"HTTPS://H.example:443/a.png", std::nullopt, "https://h.example/a.png"},
      {"", "https://h.example/", ""},
      // As a browser reads what pages write.
      {"\n  /img/a.png\n", "https://h.example/p/q", "https://h.example/img/a.png"},
      {"/img/\na.png", "https://h.example/p/q", "https://h.example/img/a.png"},
      {"\\img\\a.png", "https://h.example/p/q", "https://h.example/img/a.png"},
      {"http:a.png", "http://h.example/p/q", "http://h.example/p/a.png"},
      {"../img/a b.png", "https://h.example/p/q/r", "https://h.example/p/img/a%20b.png"},
      {"/img/%E4%B8%AD.png", "https://h.example/", "https://h.example/img/%E4%B8%AD.png"},
      {"/img/中.png", "https://h.example/", "https://h.example/img/%E4%B8%AD.png"},
      {"file:///home/u/a.png", "https://h.example/", ""},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since a single loop runs the whole table and EXPECT lets
    // the later rows run on after a failure.
    SCOPED_TRACE(c.source);
    EXPECT_EQ(normalizeImageSource(c.source, baseOf(c.base)), c.expected);
  }
}

TEST(ImageSources, BestSrcsetCandidate) {
  struct Case {
    const char* srcset;
    // nullopt means that there is no candidate to choose, as for an empty value or one made of
    // commas and blanks; it is not the same as an empty address.
    std::optional<std::string> expected;
  };
  // A width beats a density when both kinds occur, so 300w wins over 2x, and among equal widths
  // the first stays: 800w twice gives a.jpg. A candidate with a broken descriptor loses even when
  // its number is larger: "2x 900w" mixes two kinds and falls behind 800w, and "(max-width: 600px)
  // 2x" falls behind 1.5x. A height beside a width is accepted, but a height alone does not win.
  const Case cases[] = {
      {"a.jpg 1x, b.jpg 2x", "b.jpg"},
      {"a.jpg 800w, b.jpg 400w, c.jpg 800w", "a.jpg"},
      {"a.jpg 2x, b.jpg 300w", "b.jpg"},
      {"a.jpg 100W, b.jpg 50w", "a.jpg"},
      {"a.jpg", "a.jpg"},
      {" , ,", std::nullopt},
      {"", std::nullopt},
      // As CDNs and sites write them: commas inside a URL belong to it.
      {"data:image/png;base64,AAA 1x", "data:image/png;base64,AAA"},
      {"https://res.cloudinary.example/demo/image/upload/c_fill,w_400,h_300/a.jpg 400w, "
       "https://res.cloudinary.example/demo/image/upload/c_fill,w_800,h_600/a.jpg 800w",
       "https://res.cloudinary.example/demo/image/upload/c_fill,w_800,h_600/a.jpg"},
      {"https://img.example/fit-in/320x0/filters:quality(80),format(webp)/a.jpg 320w,"
       "https://img.example/fit-in/960x0/filters:quality(80),format(webp)/a.jpg 960w",
       "https://img.example/fit-in/960x0/filters:quality(80),format(webp)/a.jpg"},
      {"https://cdn.example/a.jpg?w=300 1x,https://cdn.example/a.jpg?w=600 2x", "https://cdn.example/a.jpg?w=600"},
      // A comma without white space after it is part of the URL, as browsers read it.
      {"a.jpg,b.jpg 2x", "a.jpg,b.jpg"},
      {"a.jpg 600w 400h, b.jpg 300w", "a.jpg"},
      {"\n  a.jpg 480w,\n  b.jpg 1080w\n", "b.jpg"},
      {"a.jpg 1.5x, b.jpg (max-width: 600px) 2x", "a.jpg"},
      {"a.jpg 800w, b.jpg 2x 900w, c.jpg -5w, d.jpg 0w, e.jpg 400h", "a.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.srcset);
    EXPECT_EQ(bestSrcsetCandidate(c.srcset), c.expected);
  }
}

TEST(ImageSources, LazyPromotion) {
  struct Case {
    const char* markup;
    std::optional<const char*> base;
    const char* expected;  // the img's outer HTML afterwards
  };
  // A real src is kept even when data-src differs; a placeholder gives way to the lazy address.
  // The placeholder class makes an ordinary-looking src give way too, and the class is then
  // removed, along with the whole attribute if nothing else is left in it. A data: address in
  // data-src is not promoted. With no lazy attribute at all, a relative src is still resolved when
  // a base is given and left as written when not.
  const Case cases[] = {
      {"<img src='data:image/gif;base64,R0lGOD' data-src='/img/1.jpg'>", "https://h.example/a",
       "<img src=\"https://h.example/img/1.jpg\" data-src=\"/img/1.jpg\">"},
      {"<img src='https://h.example/real.jpg' data-src='https://h.example/other.jpg'>", std::nullopt,
       "<img src=\"https://h.example/real.jpg\" data-src=\"https://h.example/other.jpg\">"},
      {"<img class='photo wx_img_placeholder' src='https://h.example/p.jpg' data-src='https://h.example/real.jpg'>",
       std::nullopt, "<img class=\"photo\" src=\"https://h.example/real.jpg\" data-src=\"https://h.example/real.jpg\">"},
      {"<img class='WX_IMG_PLACEHOLDER' src='x' data-original='https://h.example/r.jpg'>", std::nullopt,
       "<img src=\"https://h.example/r.jpg\" data-original=\"https://h.example/r.jpg\">"},
      {"<img src='data:image/gif;base64,R0' data-src='data:image/png;base64,AAAA'>", std::nullopt,
       "<img src=\"data:image/gif;base64,R0\" data-src=\"data:image/png;base64,AAAA\">"},
      {"<img src='' srcset='/s.jpg 300w, /l.jpg 900w'>", "https://h.example/",
       "<img src=\"https://h.example/l.jpg\" srcset=\"/s.jpg 300w, /l.jpg 900w\">"},
      {"<picture><source data-srcset='//cdn.example/p.webp 2x'><img src='about:blank'></picture>", std::nullopt,
       "<img src=\"https://cdn.example/p.webp\">"},
      {"<img src='rel.jpg'>", "https://h.example/d/", "<img src=\"https://h.example/d/rel.jpg\">"},
      {"<img src='rel.jpg'>", std::nullopt, "<img src=\"rel.jpg\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    auto fragment = test::parseFragment(c.markup);
    html::Element* image = fragment.first("img");
    // Stops the whole test rather than one row, because the next line dereferences the pointer.
    ASSERT_NE(image, nullptr);
    promoteLazyImageSource(*image, baseOf(c.base));
    // Compares the img alone, so in the picture row this shows that the address of the source
    // element reached the img, but says nothing about what becomes of the elements around it.
    EXPECT_EQ(image->outerHtml(), c.expected);
  }
}

TEST(ImageSources, Placeholders) {
  struct Case {
    const char* source;
    bool placeholder;
  };
  // An SVG counts as a placeholder by its size, and the numbers must match whole: viewBox "0 0 1
  // 1" is one, while "0 0 1 10" only starts the same way and is not. Width and height behave
  // alike: 1 and 1px count, 10 and 1.5 do not, and data-width is not taken for width. The row with
  // the cut-off escape %A shows that bad percent-encoding does not stop the size from being read.
  const Case cases[] = {
      {"", true},
      {"  about:blank ", true},
      {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", true},
      {"https://h.example/img/placeholder.png", true},
      {"https://h.example/img/TRANSPARENT.png", true},
      {"data:image/svg+xml,%3Csvg viewBox='0 0 1 1'%3E%3C/svg%3E", true},
      {"data:image/svg+xml,<svg viewBox=\"0 0 1 10\"></svg>", false},
      {"data:image/svg+xml,<svg width='1' height='1px'></svg>", true},
      {"data:image/svg+xml,<svg width='10' height='1'></svg>", false},
      {"data:image/svg+xml,<svg width='1.5' height='1'></svg>", false},
      {"data:image/svg+xml,<svg data-width='1' height='1'></svg>", false},
      {"data:image/svg+xml,%E0%A4%A viewbox=0 0 1 1", true},
      {"https://h.example/photo.jpg", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(isPlaceholderImageSrc(c.source), c.placeholder);
  }
}

TEST(ImageSources, CanonicalKey) {
  struct Case {
    const char* source;
    const char* key;
  };
  // Size and tracking items are dropped whatever their case, the fragment goes, and the remaining
  // items are sorted by name and then by value, so b=2&a=2&a=1 becomes a=1&a=2&b=2. On
  // pbs.twimg.com the extension and the size suffix go as well, which gives ABC.jpg:large and
  // ABC.png?name=small one key; on another host, name=small is kept. Text that is no URL is its
  // own key.
  const Case cases[] = {
      {"https://h.example/x.jpg?w=640&b=2&a=1#top", "https://h.example/x.jpg?a=1&b=2"},
      {"https://h.example/x.jpg?a=1&b=2&utm_source=f", "https://h.example/x.jpg?a=1&b=2"},
      {"https://h.example/x.jpg?W=1&Quality=80", "https://h.example/x.jpg"},
      {"https://h.example/x.jpg?b=2&a=2&a=1", "https://h.example/x.jpg?a=1&a=2&b=2"},
      {"https://pbs.twimg.com/media/ABC.jpg:large", "https://pbs.twimg.com/media/ABC"},
      {"https://pbs.twimg.com/media/ABC.png?name=small&format=png", "https://pbs.twimg.com/media/ABC"},
      {"https://h.example/media/ABC.png?name=small", "https://h.example/media/ABC.png?name=small"},
      {"https://mmbiz.qpic.cn/a/640?wx_fmt=jpeg&tp=webp&wxfrom=5&wx_lazy=1", "https://mmbiz.qpic.cn/a/640?wx_fmt=jpeg"},
      {"HTTPS://H.Example/X.JPG", "HTTPS://H.Example/X.JPG"},
      {"not a url", "not a url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(canonicalMediaDedupSource(c.source), c.key);
  }
}

TEST(ImageSources, XAvatars) {
  // The first src begins with a space, so the test for avatars has to cope with white space around
  // the address.
  const auto fragment = test::parseFragment(
      "<img id=a src=' https://pbs.twimg.com/profile_images/1/me_normal.jpg'>"
      "<img id=b src='https://abs.twimg.com/sticky/default_profile_images/default.png'>"
      "<img id=c src='https://pbs.twimg.com/media/ABC.jpg'>");
  EXPECT_TRUE(isXAvatarImage(*fragment.first("#a")));
  EXPECT_TRUE(isXAvatarImage(*fragment.first("#b")));
  // This image has the same host as #a, so the path decides and not the host: /media/ holds
  // pictures of a post, which must not be taken for avatars.
  EXPECT_FALSE(isXAvatarImage(*fragment.first("#c")));
}

TEST(ImageSources, WeChatPlaceholderResidue) {
  // The class name counts only as a class of an img. In running text or on a paragraph, as in
  // these two rows, it is no residue.
  EXPECT_FALSE(htmlContainsWeChatLazyPlaceholderResidue("<p>about wx_img_placeholder</p>"));
  EXPECT_FALSE(htmlContainsWeChatLazyPlaceholderResidue("<p class='wx_img_placeholder'>x</p>"));
  EXPECT_TRUE(htmlContainsWeChatLazyPlaceholderResidue("<p><img class='a wx_img_placeholder' src=x></p>"));
  // Class names are matched without regard to case and also when the attribute has no quotes.
  EXPECT_TRUE(htmlContainsWeChatLazyPlaceholderResidue("<img class=JS_IMG_PLACEHOLDER> js_img_placeholder"));
  EXPECT_FALSE(htmlContainsWeChatLazyPlaceholderResidue("<img class=photo>"));
}

// Where a srcset candidate may begin: at the start, after white space, or after a comma that
// follows a descriptor ("600w,https://…"); a comma inside a URL ("c_fill,w_800/a.jpg") starts none.
bool startsACandidate(std::string_view value, std::size_t at) {
  // The test for 0 comes first because it guards the reads of value[at - 1] here and below. The
  // cast is needed as isspace is undefined for negative values, which bytes outside ASCII can have
  // as plain char.
  if (at == 0 || std::isspace(static_cast<unsigned char>(value[at - 1]))) return true;
  if (value[at - 1] != ',') return false;
  std::size_t start = at - 1;
  while (start > 0 && !std::isspace(static_cast<unsigned char>(value[start - 1]))) --start;
  const std::string_view before = value.substr(start, at - 1 - start);
  // A descriptor needs at least one digit or dot before its letter, so 600w passes, while c_fill
  // and a lone w do not. The size test also keeps back() from being called on an empty view.
  return before.size() >= 2 && std::string_view("wxhWXH").find(before.back()) != std::string_view::npos &&
         std::all_of(before.begin(), before.end() - 1, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
}

// Whether some srcset value in the raw page has a comma with no white space after it, the case
// where a URL may hold one; only those pages are worth parsing here.
bool hasSrcsetWithInnerComma(std::string_view page) {
  // The names data-srcset= and data-original-srcset= end in the same text, so this search finds
  // them too.
  for (std::size_t at = page.find("srcset="); at != std::string_view::npos; at = page.find("srcset=", at + 1)) {
    // 7 is the length of "srcset=". At the very end of the page the NUL stands in for a missing
    // character; it is no quote, so the next line moves on. Values without quotes are passed over
    // in the same way.
    const char quote = at + 7 < page.size() ? page[at + 7] : '\0';
    if (quote != '"' && quote != '\'') continue;
    const std::size_t close = page.find(quote, at + 8);
    if (close == std::string_view::npos) return false;
    const std::string_view value = page.substr(at + 8, close - at - 8);
    for (std::size_t comma = value.find(','); comma != std::string_view::npos; comma = value.find(',', comma + 1)) {
      // A comma that ends the value does not count, since no text follows it that could belong to
      // a URL.
      if (comma + 1 < value.size() && !std::isspace(static_cast<unsigned char>(value[comma + 1]))) return true;
    }
  }
  return false;
}

// The srcset attributes of real pages (CDN transformation paths with commas among them): the
// chosen candidate is always one whole URL of the attribute, never a piece of one.
TEST(ImageSourcesCorpus, SrcsetCandidatesAreWholeUrls) {
  const auto pages = test::corpusPages();
  LS_REQUIRE_CORPUS_FILE(!pages.empty(), "web pages in " + (test::corpusDir() / "web-pages").string());
  std::size_t pagesWithCommaUrls = 0;
  std::size_t pagesRead = 0;
  for (const auto& page : pages) {
    SCOPED_TRACE(page.filename().string());
    const std::string bytes = test::fileBytes(page);
    if (!hasSrcsetWithInnerComma(bytes)) continue;
    ++pagesRead;
    const auto document = html::Document::parse(bytes);
    ASSERT_NE(document, nullptr);
    bool commaUrls = false;
    for (const html::Element* element : document->select("[srcset], [data-srcset], [data-original-srcset]")) {
      for (const char* name : {"srcset", "data-srcset", "data-original-srcset"}) {
        const std::string value(element->attr(name));
        const std::optional<std::string> chosen = bestSrcsetCandidate(value);
        // An empty value yields no candidate, as the table test above shows, and leaves nothing to
        // check.
        if (!chosen) continue;
        SCOPED_TRACE(value);
        bool whole = false;
        // The chosen text may also occur inside a longer URL, so each occurrence is tried until
        // one has proper bounds. With b.jpg chosen from "ab.jpg 1x, b.jpg 2x", the match at 1
        // fails because an a precedes it, and the one at 11 passes.
        for (std::size_t at = value.find(*chosen); at != std::string::npos && !whole; at = value.find(*chosen, at + 1)) {
          const std::size_t end = at + chosen->size();
          // Both ends have to fit. The piece w_800/a.jpg of c_fill,w_800/a.jpg may end properly
          // but fails at its start, because c_fill is no descriptor.
          whole = startsACandidate(value, at) &&
                  (end == value.size() || value[end] == ',' || std::isspace(static_cast<unsigned char>(value[end])));
        }
        EXPECT_TRUE(whole) << *chosen;
        commaUrls = commaUrls || chosen->find(',') != std::string::npos;
      }
    }
    if (commaUrls) ++pagesWithCommaUrls;
  }
  // These floors keep the test from passing for want of input: two pages must yield a chosen URL
  // with a comma in it, and nine must get as far as the parser. Removing stored pages can
  // therefore fail the test with the code unchanged.
  EXPECT_GE(pagesWithCommaUrls, 2u);
  EXPECT_GE(pagesRead, 9u);
}

}  // namespace
}  // namespace ls
