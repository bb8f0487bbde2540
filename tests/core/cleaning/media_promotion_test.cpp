// Background images and embedded media become figures; adjacent duplicate images go.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/cleaning/media_promotion.h"
#include "core/html/document.h"
#include "tests/core/cleaning/sanitizer_test_util.h"
#include "tests/support/corpus_pages.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

constexpr std::string_view kBase = "https://h.example/p/";

struct MediaCase {
  // Becomes part of the test's name, so it must be unique within its group and hold only letters,
  // digits and underscores.
  const char* name;
  const char* markup;
  // A view that does not own its text: the cases outlive the expressions that build them, so it
  // has to point at literals or at kBase. The duplicates group leaves it empty, since that step
  // takes no base.
  std::optional<std::string_view> base;
  const char* expected;
};

class BackgroundPromotion : public testing::TestWithParam<MediaCase> {};

TEST_P(BackgroundPromotion, AddsAFigureAfterTheElement) {
  auto fragment = test::parseFragment(GetParam().markup);
  // Changes the tree in place. The element with the background stays as it was, so the expected
  // text repeats it before the new figure.
  promoteBackgroundImages(*fragment.root, GetParam().base);
  EXPECT_EQ(fragment.html(), GetParam().expected);
}

// data-bg and data-src are used only when the value looks like an image file: a.jpg is taken, hero
// and /image?id=3 are not. data-bg-url takes /image?id=3 as it is. The alt text comes from
// aria-label, trimmed, and from title when the label is blank. A source named twice in one style
// gives one figure, and the figures follow in the order of style first, then attribute.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundPromotion,
    testing::Values(
        MediaCase{"StyleUrl", "<div style=\"background-image: url('a.jpg')\"></div>", kBase,
                  "<div style=\"background-image: url('a.jpg')\"></div><figure><img src=\"https://h.example/p/a.jpg\"></figure>"},
        MediaCase{"RelativeWithoutBaseIsRejected", "<div style=\"background-image: url(a.jpg)\"></div>", std::nullopt,
                  "<div style=\"background-image: url(a.jpg)\"></div>"},
        MediaCase{"RestrictedAttributeLookingLikeAnImage", "<div data-bg=\"a.jpg\"></div>", kBase,
                  "<div data-bg=\"a.jpg\"></div><figure><img src=\"https://h.example/p/a.jpg\"></figure>"},
        MediaCase{"RestrictedAttributeNotAnImage", "<div data-bg=\"hero\"></div><div data-src=\"/image?id=3\"></div>", kBase,
                  "<div data-bg=\"hero\"></div><div data-src=\"/image?id=3\"></div>"},
        MediaCase{"OpenAttributeTakesAnyValue", "<div data-bg-url=\"/image?id=3\"></div>", kBase,
                  "<div data-bg-url=\"/image?id=3\"></div><figure><img src=\"https://h.example/image?id=3\"></figure>"},
        MediaCase{"ImagesAreLeftToTheLazyRepair", "<img data-croporisrc=\"https://h.example/c.jpg\">", kBase,
                  "<img data-croporisrc=\"https://h.example/c.jpg\">"},
        MediaCase{"AriaLabelBeforeTitle", "<div aria-label=\" Hero \" title=\"T\" data-bg-img=\"https://h.example/h.png\"></div>", kBase,
                  "<div aria-label=\" Hero \" title=\"T\" data-bg-img=\"https://h.example/h.png\"></div><figure><img src=\"https://h.example/h.png\" alt=\"Hero\"></figure>"},
        MediaCase{"BlankAriaLabelFallsBackToTitle", "<div aria-label=\" \" title=\"T\" data-bg-img=\"https://h.example/h.png\"></div>", kBase,
                  "<div aria-label=\" \" title=\"T\" data-bg-img=\"https://h.example/h.png\"></div><figure><img src=\"https://h.example/h.png\" alt=\"T\"></figure>"},
        MediaCase{"EachDistinctSourceOnce", "<div style=\"background: url(a.jpg), url(a.jpg)\" data-bg-src=\"b.png\"></div>", kBase,
                  "<div style=\"background: url(a.jpg), url(a.jpg)\" data-bg-src=\"b.png\"></div><figure><img src=\"https://h.example/p/a.jpg\"></figure><figure><img src=\"https://h.example/p/b.png\"></figure>"}),
    [](const testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

class EmbeddedMediaPromotion : public testing::TestWithParam<MediaCase> {};

TEST_P(EmbeddedMediaPromotion, ReplacesThePlayerByAFigure) {
  auto fragment = test::parseFragment(GetParam().markup);
  // Unlike the background step, this one removes the element it found, so nothing of the player
  // remains in the expected text unless the row has no usable address.
  promoteEmbeddedMedia(*fragment.root, GetParam().base);
  EXPECT_EQ(fragment.html(), GetParam().expected);
}

// With a poster the link wraps the image; without one the label serves as link text and again as
// caption. With a cover but no link, the image stands alone and the label becomes its alt text,
// its double space reduced to one. On an X status page the caption links to the base, that is, to
// the post itself; v.mp4 replaces the last segment there, so status/1 gives status/v.mp4. A player
// with no address, or with a script address, stays in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedMediaPromotion,
    testing::Values(
        MediaCase{"FrameWithTitle", "<iframe src=\"https://h.example/v\" title=\"Clip\"></iframe>", kBase,
                  "<figure><a href=\"https://h.example/v\">Clip</a><figcaption>Clip</figcaption></figure>"},
        MediaCase{"VideoWithPoster", "<video poster=\"p.jpg\" src=\"v.mp4\"></video>", kBase,
                  "<figure><a href=\"https://h.example/p/v.mp4\"><img src=\"https://h.example/p/p.jpg\"></a></figure>"},
        MediaCase{"XVideoLinksBackToThePost", "<video poster=\"p.jpg\" src=\"v.mp4\"></video>",
                  "https://x.com/someone/status/1",
                  "<figure><a href=\"https://x.com/someone/status/v.mp4\"><img src=\"https://x.com/someone/status/p.jpg\"></a><figcaption><a href=\"https://x.com/someone/status/1\">原推文</a></figcaption></figure>"},
        MediaCase{"CoverWithoutLink", "<mpvideo data-cover=\"//cdn.example/c.jpg\" data-title=\"A  talk\"></mpvideo>", std::nullopt,
                  "<figure><img src=\"https://cdn.example/c.jpg\" alt=\"A talk\"><figcaption>A talk</figcaption></figure>"},
        MediaCase{"NothingUsableStays", "<audio></audio><audio src=\"javascript:void(0)\"></audio>", kBase,
                  "<audio></audio><audio src=\"javascript:void(0)\"></audio>"},
        MediaCase{"LabelFromAnInnerCard",
                  "<mp-common-article data-article-url=\"https://h.example/a\"><span data-miniprogram-title=\"Inner\"></span></mp-common-article>",
                  kBase, "<figure><a href=\"https://h.example/a\">Inner</a><figcaption>Inner</figcaption></figure>"}),
    [](const testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

TEST(MediaDiscoveredCount, CountsImagesBackgroundsAndCovers) {
  const auto fragment = test::parseFragment(
      "<img src=a><img src=b><img>"
      "<div style=\"background-image: url(https://h.example/1.jpg), url(https://h.example/2.jpg)\"></div>"
      "<video poster=\"https://h.example/p.jpg\"></video><video poster=\"rel.jpg\"></video>");
  // Three img elements, two backgrounds and one absolute poster make six. The img without a src
  // counts as well, and so do the relative a and b without a base, but the relative poster does
  // not.
  EXPECT_EQ(diagnosticDiscoveredImageCount(*fragment.root, std::nullopt), 6);
  // With a base, rel.jpg can be resolved and its poster becomes the seventh.
  EXPECT_EQ(diagnosticDiscoveredImageCount(*fragment.root, kBase), 7);
}

class AdjacentDuplicates : public testing::TestWithParam<MediaCase> {};

TEST_P(AdjacentDuplicates, RemovesRepeatsCloseTogether) {
  auto fragment = test::parseFragment(GetParam().markup);
  // Takes no base, so the addresses are compared as they stand in the markup. The first image of a
  // run stays and the later ones go.
  deduplicateAdjacentMedia(*fragment.root);
  EXPECT_EQ(fragment.html(), GetParam().expected);
}

// Eight characters of text between two equal images keep both, seven do not. The text is counted
// from the last image kept: in "1234567", a removed repeat, then "8", the third image is eight
// characters away and stays. A paragraph left empty by a removal goes too. Citation icons neither
// go nor separate their neighbours. Repeats are sought within one table cell or list item, and a
// table also parts the images before and after it. The tbody in the expected text is added by the
// HTML parser.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdjacentDuplicates,
    testing::Values(
        MediaCase{"SpaceBetween", "<img src=\"https://h.example/a.jpg\">\n<img src=\"https://h.example/a.jpg\">", {},
                  "<img src=\"https://h.example/a.jpg\">\n"},
        MediaCase{"WrapperGoesWithIt", "<img src=\"https://h.example/a.jpg\"><p> <img src=\"https://h.example/a.jpg\"> </p>x", {},
                  "<img src=\"https://h.example/a.jpg\">x"},
        MediaCase{"EightCharactersSeparate", "<img src=\"https://h.example/a.jpg\">12345678<img src=\"https://h.example/a.jpg\">", {},
                  "<img src=\"https://h.example/a.jpg\">12345678<img src=\"https://h.example/a.jpg\">"},
        MediaCase{"SevenCharactersDoNot", "<img src=\"https://h.example/a.jpg\">1234567<img src=\"https://h.example/a.jpg\">", {},
                  "<img src=\"https://h.example/a.jpg\">1234567"},
        MediaCase{"RunningTextIsNotClearedByARemoval",
                  "<img src=\"https://h.example/a.jpg\">1234567<img src=\"https://h.example/a.jpg\">8<img src=\"https://h.example/a.jpg\">", {},
                  "<img src=\"https://h.example/a.jpg\">12345678<img src=\"https://h.example/a.jpg\">"},
        MediaCase{"IgnoredQueryItems", "<img src=\"https://h.example/a.jpg?w=640\"><img src=\"https://h.example/a.jpg\">", {},
                  "<img src=\"https://h.example/a.jpg?w=640\">"},
        MediaCase{"CitationIconsAreInvisible",
                  "<img src=\"https://h.example/a.jpg\"><img data-ls-citation-icon=\"\" src=\"https://h.example/i.png\"><img src=\"https://h.example/a.jpg\">", {},
                  "<img src=\"https://h.example/a.jpg\"><img data-ls-citation-icon=\"\" src=\"https://h.example/i.png\">"},
        MediaCase{"DifferentPicturesStay", "<img src=\"https://h.example/a.jpg\"><img src=\"https://h.example/b.jpg\">", {},
                  "<img src=\"https://h.example/a.jpg\"><img src=\"https://h.example/b.jpg\">"},
        // Tables and lists of data, as comparison and feature pages write them.
        MediaCase{"TableCellsKeepTheirIcons",
                  "<table><tr><td><img src=\"https://h.example/yes.png\"></td><td><img src=\"https://h.example/yes.png\">"
                  "</td></tr><tr><td><img src=\"https://h.example/yes.png\"></td><th><img src=\"https://h.example/yes.png\">"
                  "</th></tr></table>",
                  {},
                  "<table><tbody><tr><td><img src=\"https://h.example/yes.png\"></td><td><img src=\"https://h.example/yes.png\">"
                  "</td></tr><tr><td><img src=\"https://h.example/yes.png\"></td><th><img src=\"https://h.example/yes.png\">"
                  "</th></tr></tbody></table>"},
        MediaCase{"CellsWrappedInParagraphsKeepTheirIcons",
                  "<table><tr><td><p><img src=\"https://h.example/no.png\"></p></td><td><p><img src=\"https://h.example/no.png\">"
                  "</p></td></tr></table>",
                  {},
                  "<table><tbody><tr><td><p><img src=\"https://h.example/no.png\"></p></td><td><p><img src=\"https://h.example/no.png\">"
                  "</p></td></tr></tbody></table>"},
        MediaCase{"ListItemsKeepTheirIcons",
                  "<ul><li><img src=\"https://h.example/star.png\"></li><li><img src=\"https://h.example/star.png\"></li></ul>"
                  "<dl><dt>A</dt><dd><img src=\"https://h.example/star.png\"></dd><dd><img src=\"https://h.example/star.png\"></dd></dl>",
                  {},
                  "<ul><li><img src=\"https://h.example/star.png\"></li><li><img src=\"https://h.example/star.png\"></li></ul>"
                  "<dl><dt>A</dt><dd><img src=\"https://h.example/star.png\"></dd><dd><img src=\"https://h.example/star.png\"></dd></dl>"},
        MediaCase{"ARepeatInsideOneCellStillGoes",
                  "<table><tr><td><img src=\"https://h.example/a.jpg\"> <img src=\"https://h.example/a.jpg\"></td></tr></table>", {},
                  "<table><tbody><tr><td><img src=\"https://h.example/a.jpg\"> </td></tr></tbody></table>"},
        MediaCase{"TheFirstCellIsNoRepeatOfTheImageBeforeTheTable",
                  "<img src=\"https://h.example/a.jpg\"><table><tr><td><img src=\"https://h.example/a.jpg\"></td></tr></table>"
                  "<img src=\"https://h.example/a.jpg\">",
                  {},
                  "<img src=\"https://h.example/a.jpg\"><table><tbody><tr><td><img src=\"https://h.example/a.jpg\"></td></tr>"
                  "</tbody></table><img src=\"https://h.example/a.jpg\">"}),
    [](const testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

// A real feature-comparison page: its table of finished and unfinished icons keeps every one.
TEST(AdjacentDuplicatesCorpus, AComparisonTableKeepsItsIcons) {
  const auto page = test::corpusDir() / "web-pages" / "keep-tabular-data.html";
  // With an error code, exists reports a failure to read the path as false instead of throwing.
  std::error_code error;
  LS_REQUIRE_CORPUS_FILE(std::filesystem::exists(page, error), page.string());
  auto document = html::Document::parse(test::fileBytes(page));
  ASSERT_NE(document, nullptr);
  // Queries the document anew at each call, so the second count sees the tree after the removal.
  const auto icons = [&] {
    std::size_t count = 0;
    for (const html::Element* image : document->select("table img")) {
      // Counts only the icons whose address holds this text; other images in the tables may change
      // without affecting the result.
      if (image->attr("src").find("fff-277-") != std::string::npos) ++count;
    }
    return count;
  };
  const std::size_t before = icons();
  // Without this floor, a page with no matching icons would pass, as zero before equals zero
  // after.
  ASSERT_GT(before, 150u);
  // Runs over the whole body and not just the tables, so the cells are met in the same setting as
  // on a full page.
  deduplicateAdjacentMedia(*document->body());
  EXPECT_EQ(icons(), before);
}

}  // namespace
}  // namespace ls
