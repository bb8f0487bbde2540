// Image sources: normalisation, lazy promotion, srcset choice, placeholders, the canonical key,
// X avatars and the WeChat residue test.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/cleaning/image_sources.h"
#include "core/html/element.h"
#include "tests/core/cleaning/sanitizer_test_util.h"

namespace ls {
namespace {

std::optional<std::string_view> baseOf(std::optional<const char*> base) {
  return base ? std::optional<std::string_view>(*base) : std::nullopt;
}

TEST(ImageSources, Normalize) {
  struct Case {
    const char* source;
    std::optional<const char*> base;
    const char* expected;
  };
  const Case cases[] = {
      {"  //cdn.example/a.png ", std::nullopt, "https://cdn.example/a.png"},
      {"javascript:alert(1)", "https://h.example/", ""},
      {"data:text/html,x", "https://h.example/", ""},
      {"data:image/png;base64,AAAA", std::nullopt, "data:image/png;base64,AAAA"},
      {"a.png", "https://h.example/p/q", "https://h.example/p/a.png"},
      {"a.png", std::nullopt, ""},
      {"JAVASCRIPT:x", "https://h.example/", "JAVASCRIPT:x"},
      {"JAVASCRIPT:x", std::nullopt, ""},
      {"https://h.example/a\u00a0b.png", std::nullopt, "https://h.example/ab.png"},
      {"HTTPS://h.example/a.png", std::nullopt, ""},
      {"", "https://h.example/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(normalizeImageSource(c.source, baseOf(c.base)), c.expected);
  }
}

TEST(ImageSources, BestSrcsetCandidate) {
  struct Case {
    const char* srcset;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"a.jpg 1x, b.jpg 2x", "b.jpg"},
      {"a.jpg 800w, b.jpg 400w, c.jpg 800w", "a.jpg"},
      {"a.jpg 2x, b.jpg 300w", "b.jpg"},
      {"a.jpg 100W, b.jpg 50w", "a.jpg"},
      {"a.jpg", "a.jpg"},
      {" , ,", std::nullopt},
      {"", std::nullopt},
      {"data:image/png;base64,AAA 1x", "AAA"},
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
    ASSERT_NE(image, nullptr);
    promoteLazyImageSource(*image, baseOf(c.base));
    EXPECT_EQ(image->outerHtml(), c.expected);
  }
}

TEST(ImageSources, Placeholders) {
  struct Case {
    const char* source;
    bool placeholder;
  };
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
  const auto fragment = test::parseFragment(
      "<img id=a src=' https://pbs.twimg.com/profile_images/1/me_normal.jpg'>"
      "<img id=b src='https://abs.twimg.com/sticky/default_profile_images/default.png'>"
      "<img id=c src='https://pbs.twimg.com/media/ABC.jpg'>");
  EXPECT_TRUE(isXAvatarImage(*fragment.first("#a")));
  EXPECT_TRUE(isXAvatarImage(*fragment.first("#b")));
  EXPECT_FALSE(isXAvatarImage(*fragment.first("#c")));
}

TEST(ImageSources, WeChatPlaceholderResidue) {
  EXPECT_FALSE(htmlContainsWeChatLazyPlaceholderResidue("<p>about wx_img_placeholder</p>"));
  EXPECT_FALSE(htmlContainsWeChatLazyPlaceholderResidue("<p class='wx_img_placeholder'>x</p>"));
  EXPECT_TRUE(htmlContainsWeChatLazyPlaceholderResidue("<p><img class='a wx_img_placeholder' src=x></p>"));
  EXPECT_TRUE(htmlContainsWeChatLazyPlaceholderResidue("<img class=JS_IMG_PLACEHOLDER> js_img_placeholder"));
  EXPECT_FALSE(htmlContainsWeChatLazyPlaceholderResidue("<img class=photo>"));
}

}  // namespace
}  // namespace ls
