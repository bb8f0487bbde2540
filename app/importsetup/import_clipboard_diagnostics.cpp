/*
 * Runs a fixed set of clipboard samples through a clipboard reader and five pasted texts through
 * an import function, then judges the results into a report that converts to and from JSON. The
 * coroutine first reads the samples in table order, then awaits the imports one after another, and
 * hands payloads and articles to the judging step. That step sets one flag per behaviour by sample
 * number, so the order of the sample table and the numbers used in judging must change together.
 * An exception during the imports yields a report holding only a failure text. The report passes
 * when its failure list is empty, whatever its flags say.
 */
#include "app/importsetup/import_clipboard_diagnostics.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QString>

#include "core/json/json.h"

namespace ls {

namespace ImportClipboardDiagnostics {
namespace {

// A count of zero or less gives an empty string. The samples use this to reach a chosen length: a
// 27-character sentence repeated 5 times gives 135 characters.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Must stay above the constants and helpers built from it, because namespace-scope objects in one
// source file are initialized in the order they are defined.
const std::string kDomain(sampleDomain);
const std::string kThumbnail = "https://cdn." + kDomain + "/thumb.jpg";
const std::string kTitle = "文章标题";
const std::string kLongSummary =
    repeated("这是一段复制链接时系统生成的长摘要，只是网页预览卡片，不是用户真正复制的文章正文。", 4);
// Despite its name this is 5 times 27, so 135 characters, which is over the 100 that makes plain
// text an article body. The samples using it therefore depend on being recognized as link
// previews, not on being short.
const std::string kShortSummary = repeated("这是复制链接时生成的摘要，不是用户主动复制的正文内容。", 5);
// 12 times 42 characters, so 504 in all. Length alone would make this an article body, so samples
// 9 to 11 pass only if preview detection comes before the length test.
const std::string kShareSummary =
    repeated("这是分享面板生成的长摘要，用来说明原文内容，但用户真正要导入的是链接指向的完整网页。", 12);
// 7 times 48 characters, so 336 in all. The rich import must come out with quality "ok", so
// shortening this text can fail that expectation.
const std::string kRichBody =
    repeated("这段内容用于验证复制粘贴富文本时标题、加粗和正文结构会保留下来，并且正文长度足够通过阅读质量门。", 7);
// 5 times 34 characters, so 170 without any address. This keeps sample 16 above the 100-character
// body limit once its embedded address is left out of the count.
const std::string kArticleTail = repeated("但用户复制的是正文，不是只复制链接；粘贴入口应该把它放进正文编辑区。", 5);

// X's media host and a post on X, whose image variants the paste import folds into one.
constexpr const char* kXMediaJpg = "https://pbs.twimg.com/media/GuyW3F-WgAAVDTt.jpg";
// Carries the same media id as the .jpg address above but gives the format in the query instead of
// the extension, so comparing the two addresses as strings would not reveal the duplicate.
constexpr const char* kXMediaLarge = "https://pbs.twimg.com/media/GuyW3F-WgAAVDTt?format=jpg&name=large";
constexpr const char* kXPost = "https://x.com/example/status/123";

bool contains(const std::string& text, std::string_view piece) { return text.find(piece) != std::string::npos; }

// Counts matches that do not overlap, since each search resumes after the previous match. The
// piece must not be empty: the search advances by its length and would otherwise stand still.
std::size_t occurrences(const std::string& text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// True only if the payload has exactly one address, equal to the sample address including its
// utm_source query, and no body of either kind. A second address, such as a thumbnail, or a
// stripped query makes it false.
bool routesToArticleAddress(const ImportClipboardPayload& payload) {
  return payload.urls == std::vector<std::string>{sampleArticleAddress()} && !payload.articleHtml &&
         !payload.plainTextArticleBody;
}

// The stricter form of the check above: the payload must also name that address as where the
// content came from. A payload without a source candidate fails, because an empty optional never
// equals a string.
bool namesArticleAddressAsSource(const ImportClipboardPayload& payload) {
  return routesToArticleAddress(payload) && payload.sourceUrlCandidate == sampleArticleAddress();
}

// Folds any status other than needsReview into "ok", so the report cannot tell those other
// statuses apart.
std::string qualityText(const Article& article) {
  return article.qualityStatus == ImportQualityStatus::needsReview ? "needs_review" : "ok";
}

// The path is appended directly to the host, so it must begin with a slash.
QString sampleSource(std::string_view path) { return QString::fromStdString("https://" + kDomain + std::string(path)); }

// Uses both Markdown spellings of emphasis, asterisks and underscores, plus a bold run inside a
// list item. The judging step looks for each of them as markup, so edits to these words must be
// repeated there.
const std::string kMarkdownPaste =
    "# Clipboard Markdown smoke\n\n这是一段足够长的 Markdown 粘贴正文，用来证明纯文本复制过来的标题、加粗、*斜体* "
    "和列表不会以 Markdown 符号原样进入阅读区，而会转成 reader HTML。这里继续补充更多正文，确保质量门能按真实文章处理。\n\n"
    "- **关键判断**：Markdown 粘贴要保留结构\n- _强调语气_ 也要保留\n- 第二条要点";

// The byte offsets in the header lines deliberately do not match the text.
std::string cfHtmlPaste() {
  // The two noise paragraphs stand outside the fragment markers, one on each side. An import that
  // keeps the whole body, or trims only one end, leaves one of them behind and is caught by the
  // judging step.
  return "Version:0.9\nStartHTML:00000097\nEndHTML:00000420\nStartFragment:00000152\nEndFragment:00000370\n"
         "<html><body>\n<p>clipboard-source-toolbar-noise</p>\n<!--StartFragment-->\n<article>\n"
         "  <h1>Clipboard CF HTML smoke</h1>\n  <p><strong>关键判断</strong> " +
         kRichBody + "</p>\n</article>\n<!--EndFragment-->\n<p>clipboard-tail-noise</p>\n</body></html>";
}

// Two figures show the same picture under its two address forms, so the media id occurs twice in
// the input and should occur once after import. The text body gives the article something to keep
// besides images.
std::string xMediaPaste() {
  return std::string("<article>\n  <figure><img src=\"") + kXMediaJpg + "\" alt=\"主图\"></figure>\n  <figure><img src=\"" +
         kXMediaLarge + "\" alt=\"主图\"></figure>\n  <p>" + kRichBody + "</p>\n</article>";
}

// The pointer parameter only selects the overload for a type; callers pass null and it is never
// read. Supporting another field type in the report needs another overload here.
bool hasType(const Json& value, const bool*) { return value.is_boolean(); }
bool hasType(const Json& value, const int*) { return value.is_number_integer(); }
bool hasType(const Json& value, const std::string*) { return value.is_string(); }
// An empty array passes, since all_of holds for no elements. That matters because a passing report
// has an empty failure list.
bool hasType(const Json& value, const std::vector<std::string>*) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& item) { return item.is_string(); });
}

// A flag written as 1 or a count written as true is a different report, not a lenient read.
template <class T>
T field(const Json& object, const char* key) {
  // An absent key is an error rather than a default, so a report lacking a field cannot be taken
  // for one whose flag was false.
  auto found = object.find(key);
  if (found == object.end()) throw JsonError(std::string("missing key \"") + key + "\"");
  // The type is checked before conversion because the JSON library's get converts between booleans
  // and numbers: without this check, true would be read as the count 1.
  if (!hasType(*found, static_cast<const T*>(nullptr)))
    throw JsonError(std::string("key \"") + key + "\" has the wrong type");
  try {
    // A conversion exception from the JSON library is rethrown as JsonError, so callers deal with
    // the same error type as for a missing key or a wrong type.
    return found->get<T>();
  } catch (const Json::exception&) {
    throw JsonError(std::string("key \"") + key + "\" is out of range");
  }
}

}  // namespace

// The query string is part of the expected value: the checks compare whole addresses, so a reader
// that drops tracking parameters would fail them.
std::string sampleArticleAddress() { return "https://" + kDomain + "/clipboard-article?utm_source=copy"; }

// Position is meaning here: the first entry is sample 1 in the judging step, and the rich import
// takes the fifteenth. Samples 1 to 14 are copied links in varying shapes, which should lead to
// the page address; 15 and 16 are real article text, which should be kept. Append new samples at
// the end, and raise the fixed size of sixteen used in judging with them.
std::vector<ClipboardSample> clipboardSamples() {
  const std::string a = sampleArticleAddress();
  // Samples 13 and 14 share this text. It holds no address, so the page address has to come from
  // the anchors in their HTML while the thumbnail address is ignored.
  const std::string previewPlain = kTitle + "\n这是一段链接预览摘要，不是正文。";
  return {
      {a, "<a href=\"" + a + "\">文章标题</a>", std::nullopt},
      {kTitle, "<p>&nbsp;<a href=\"" + a + "\">文章标题</a>&#160;</p>", std::nullopt},
      {kTitle, "<a href=" + a + ">文章标题</a>", std::nullopt},
      {kTitle, "<a href=\"/clipboard-article\">文章标题</a>", a},
      {kTitle + "\n这是一段很短的链接预览摘要。",
       "<div class=\"link-preview\">\n  <strong>文章标题</strong>\n  <p>这是一段很短的链接预览摘要。</p>\n  <a href=\"" + a +
           "\">打开原文</a>\n</div>",
       std::nullopt},
      {kTitle + "\n" + kLongSummary,
       "<div class=\"link-preview\">\n  <strong>文章标题</strong>\n  <p>" + kLongSummary + "</p>\n  <a href=\"" + a +
           "\">打开原文</a>\n</div>",
       std::nullopt},
      {kTitle + "\n" + kDomain + "\n" + kLongSummary,
       "<div data-component=\"share-card\">\n  <a href=\"" + a + "\">\n    <strong>文章标题</strong>\n    <span>" + kDomain +
           "</span>\n  </a>\n  <p>" + kLongSummary + "</p>\n</div>",
       std::nullopt},
      {kTitle + "\n" + kShortSummary + "\n" + a, std::nullopt, std::nullopt},
      {kTitle + "\n" + kDomain + "\n" + kShareSummary + "\n" + a, std::nullopt, std::nullopt},
      {kTitle + "\nwww." + kDomain + "\n" + kShareSummary + "\n" + a, std::nullopt, std::nullopt},
      {kTitle + "\n来源：www." + kDomain + "\n" + kShareSummary + "\n" + a, std::nullopt, std::nullopt},
      {kTitle + "\n" + kShortSummary + "\n阅读全文：" + a, std::nullopt, std::nullopt},
      {previewPlain,
       "<div class=\"link-preview\">\n  <img src=\"" + kThumbnail +
           "\" alt=\"\">\n  <strong>文章标题</strong>\n  <p>这是一段链接预览摘要，不是正文。</p>\n  <a href=\"" + a +
           "\">打开原文</a>\n</div>",
       std::nullopt},
      {previewPlain,
       "<div class=\"link-preview\">\n  <a href=\"" + a + "\"><img src=\"" + kThumbnail + "\" alt=\"\"></a>\n  <a href=\"" +
           a + "\"><strong>文章标题</strong></a>\n  <p>这是一段链接预览摘要，不是正文。</p>\n</div>",
       std::nullopt},
      {"关键判断 " + kRichBody,
       "<article>\n  <h1>剪贴板富文本 smoke</h1>\n  <p><strong>关键判断</strong> " + kRichBody + "</p>\n</article>",
       std::nullopt},
      {"这是一段复制出来的文章正文，里面会引用一个来源链接 https://" + kDomain + "/source。" + kArticleTail, std::nullopt,
       std::nullopt},
  };
}

ImportClipboardDiagnosticsReport evaluate(const std::vector<ImportClipboardPayload>& payloads, const SmokeImports& imports) {
  // Works on a copy because the argument is const. Payloads beyond the sixteenth are dropped by
  // the resize.
  const std::vector<ImportClipboardPayload> padded = [&] {
    auto all = payloads;
    // A default payload has no addresses and no body, so a missing sample 1 fails the address
    // comparison and a missing sample 16 fails the body comparison.
    all.resize(16);  // a missing payload fails its checks rather than the run
    return all;
  }();
  // Takes the sample number counted from 1, so sample(16) reads padded[15]. Numbers outside 1 to
  // 16 would index out of bounds.
  auto sample = [&](int number) -> const ImportClipboardPayload& { return padded[number - 1]; };

  ImportClipboardDiagnosticsReport report;
  // Only the count is reported. A single but wrong address still gives 1 here and is caught by the
  // separate address expectation further down.
  report.urlCount = static_cast<int>(sample(1).urls.size());
  report.urlOnlyRichHtmlSuppressed = !sample(1).articleHtml && !sample(1).plainTextArticleBody;
  // Samples 2, 5 and 6 are checked for routing alone; the other link samples from 3 to 14 must
  // also name the address as their source.
  report.entityWhitespaceRichHtmlSuppressed = routesToArticleAddress(sample(2));
  report.unquotedHrefRichHtmlSuppressed = namesArticleAddressAsSource(sample(3));
  // Sample 4 has only a relative href, so its full address can come from nowhere but the URL text
  // passed beside it.
  report.explicitUrlRelativeHrefSuppressed = namesArticleAddressAsSource(sample(4));
  report.shortLinkPreviewSuppressed = routesToArticleAddress(sample(5));
  report.longLinkPreviewSuppressed = routesToArticleAddress(sample(6));
  report.genericLinkPreviewSuppressed = namesArticleAddressAsSource(sample(7));
  report.plainTextLinkPreviewSuppressed = namesArticleAddressAsSource(sample(8));
  report.sourceLinePlainTextLinkPreviewSuppressed = namesArticleAddressAsSource(sample(9));
  report.sourceUrlLinePlainTextLinkPreviewSuppressed = namesArticleAddressAsSource(sample(10));
  report.labelledSourceUrlLinePlainTextLinkPreviewSuppressed = namesArticleAddressAsSource(sample(11));
  report.labelledPlainTextLinkPreviewSuppressed = namesArticleAddressAsSource(sample(12));
  report.thumbnailLinkPreviewSuppressed = namesArticleAddressAsSource(sample(13));
  report.repeatedAnchorLinkPreviewSuppressed = namesArticleAddressAsSource(sample(14));

  const std::string strong = "<strong>关键判断</strong>";
  // The bold run must survive two stages, the reader's payload and the stored article. Testing
  // both makes a loss in either one visible, and the first test guards the dereference of an
  // optional that may be empty.
  report.richHtmlPreserved = sample(15).articleHtml && contains(*sample(15).articleHtml, strong) &&
                             contains(imports.rich.contentHtml, strong);
  // The last condition of this check rejects a heading left as literal Markdown, which could
  // otherwise stand beside a correctly converted one.
  const std::string& markdown = imports.markdown.contentHtml;
  report.markdownPasteConverted = contains(markdown, "<h1>Clipboard Markdown smoke</h1>") && contains(markdown, strong) &&
                                  contains(markdown, "<em>斜体</em>") && contains(markdown, "<em>强调语气</em>") &&
                                  contains(markdown, "<ul>") && !contains(markdown, "# Clipboard Markdown");
  const std::string& cfHtml = imports.cfHtml.contentHtml;
  report.cfHtmlFragmentHeadersTrimmed = contains(cfHtml, "<h1>Clipboard CF HTML smoke</h1>") && contains(cfHtml, strong);
  // "StartFragment" covers two leaks at once, the header line and the HTML comment marker. One
  // leftover piece of noise clears the flag even when the heading and bold text are present.
  for (const char* noise :
       {"Version:0.9", "StartHTML", "StartFragment", "clipboard-source-toolbar-noise", "clipboard-tail-noise"}) {
    if (contains(cfHtml, noise)) report.cfHtmlFragmentHeadersTrimmed = false;
  }
  // Exactly one is required: 2 means the variants were both kept, 0 means the picture was lost
  // altogether.
  report.xMediaVariantDeduplicated = occurrences(imports.xMedia.contentHtml, "GuyW3F-WgAAVDTt") == 1;
  // Index 15 is sample 16. The body must equal the sample text completely, embedded address
  // included; the sample has no surrounding whitespace, so the reader's trimming leaves it
  // unchanged.
  report.embeddedUrlPlainTextPreserved = sample(16).plainTextArticleBody == clipboardSamples()[15].plainText;
  report.embeddedUrlNotUsedAsSource = !sample(16).sourceUrlCandidate;

  report.richArticleQualityStatus = qualityText(imports.rich);
  report.shortArticleQualityStatus = qualityText(imports.shortArticle);
  for (ImportWarning warning : imports.shortArticle.importWarnings)
    report.shortArticleWarnings.emplace_back(toRaw(warning));
  // Sorting makes the list independent of the order in which warnings were recorded, so two
  // reports can be compared with ==.
  std::sort(report.shortArticleWarnings.begin(), report.shortArticleWarnings.end());

  // A false flag does not fail the run by itself; only a text added here does. Each new flag
  // therefore needs its own call below, and the calls' order is the order of the failure texts.
  auto expect = [&](bool holds, const char* failure) {
    if (!holds) report.failures.emplace_back(failure);
  };
  expect(sample(1).urls == std::vector<std::string>{sampleArticleAddress()},
         "URL-only rich clipboard did not route to a single URL");
  expect(report.urlOnlyRichHtmlSuppressed, "URL-only rich clipboard was treated as article HTML/body");
  expect(report.entityWhitespaceRichHtmlSuppressed,
         "URL-only rich clipboard wrapped in HTML whitespace entities was treated as article HTML/body");
  expect(report.unquotedHrefRichHtmlSuppressed,
         "URL-only rich clipboard with an unquoted href was treated as article HTML/body");
  expect(report.explicitUrlRelativeHrefSuppressed,
         "URL-only clipboard with an explicit source URL and relative rich href was treated as article HTML/body");
  expect(report.shortLinkPreviewSuppressed, "short rich link preview clipboard was treated as article HTML/body");
  expect(report.longLinkPreviewSuppressed, "long rich link preview clipboard was treated as article HTML/body");
  expect(report.genericLinkPreviewSuppressed,
         "generic single-link rich preview clipboard was treated as article HTML/body");
  expect(report.plainTextLinkPreviewSuppressed, "plain-text link preview clipboard was treated as article body");
  expect(report.sourceLinePlainTextLinkPreviewSuppressed,
         "plain-text link preview with source line was treated as article body");
  expect(report.sourceUrlLinePlainTextLinkPreviewSuppressed,
         "plain-text link preview with source URL line was treated as article body");
  expect(report.labelledSourceUrlLinePlainTextLinkPreviewSuppressed,
         "plain-text link preview with labelled source URL line was treated as article body");
  expect(report.labelledPlainTextLinkPreviewSuppressed,
         "labelled plain-text link preview clipboard was treated as article body");
  expect(report.thumbnailLinkPreviewSuppressed, "rich link preview thumbnail URL was treated as importable content");
  expect(report.repeatedAnchorLinkPreviewSuppressed,
         "rich link preview with repeated anchors was treated as article HTML/body");
  expect(report.richHtmlPreserved, "rich clipboard HTML formatting was not preserved through paste import");
  expect(report.markdownPasteConverted, "Markdown clipboard paste was not converted into reader HTML");
  expect(report.cfHtmlFragmentHeadersTrimmed, "CF_HTML clipboard fragment headers/noise were not trimmed");
  expect(report.xMediaVariantDeduplicated, "X media extension/format duplicate images were not deduplicated");
  expect(report.embeddedUrlPlainTextPreserved, "long pasted article text with embedded URL was not kept as article body");
  expect(report.embeddedUrlNotUsedAsSource, "embedded article URL was incorrectly treated as paste source URL");
  // The initial value "unknown" matches neither expected status, but it is overwritten above, so
  // these two expectations test the imported articles.
  expect(report.richArticleQualityStatus == "ok", "rich clipboard article did not pass the quality gate");
  expect(report.shortArticleQualityStatus == "needs_review",
         "sub-100-character clipboard content did not route to needs_review");
  expect(std::find(report.shortArticleWarnings.begin(), report.shortArticleWarnings.end(), "short_text") !=
             report.shortArticleWarnings.end(),
         "sub-100-character clipboard content did not record short_text");
  return report;
}

// The flags stay false and the statuses stay "unknown", so a run that broke off differs from one
// that was judged. The single text makes passed() return false.
ImportClipboardDiagnosticsReport failureReport(std::string_view description) {
  ImportClipboardDiagnosticsReport report;
  report.failures.push_back("clipboard import smoke failed: " + std::string(description));
  return report;
}

// The parameters are taken by value so that the coroutine frame owns them; references could dangle
// once the caller moves on while an import is suspended.
QCoro::Task<ImportClipboardDiagnosticsReport> runSampleSmoke(Reader reader, ImportFactory makeImport) {
  if (!reader) reader = &ImportClipboardReader::makePayload;

  std::vector<ImportClipboardPayload> payloads;
  // Payloads are stored in table order, which is what lets the judging step address them by
  // number.
  for (const auto& sample : clipboardSamples()) payloads.push_back(reader(sample.plainText, sample.html, sample.urlText));

  SmokeImports imports;
  try {
    // Throwing here sends a missing factory down the same path as a failed import, so the caller
    // gets a report either way.
    if (!makeImport) throw std::runtime_error("no library to import into");
    // Called once and held across the five awaits, because this function object keeps the library
    // alive. The imports thus share one library.
    const PastedHtmlImport importPastedHtml = makeImport();
    // Index 14 is sample 15. The import is fed the reader's output, not the raw sample, so the
    // check covers the whole path from clipboard to article. If the reader gave no HTML, an empty
    // string is imported.
    const QString richHtml = payloads[14].articleHtml ? QString::fromStdString(*payloads[14].articleHtml) : QString();
    imports.rich = co_await importPastedHtml(QStringLiteral("Clipboard rich paste smoke"), richHtml,
                                             sampleSource("/rich-paste"));
    // 99 characters, one below the 100 at which the text would no longer be short, so this probes
    // the edge of the quality rule.
    imports.shortArticle = co_await importPastedHtml(QStringLiteral("Clipboard short paste smoke"),
                                                     QString::fromStdString("<p>" + repeated("字", 99) + "</p>"),
                                                     sampleSource("/short-paste"));
    // The Markdown goes in unconverted through the HTML argument, which leaves the conversion to
    // the import being tested.
    imports.markdown =
        co_await importPastedHtml(QString(), QString::fromStdString(kMarkdownPaste), sampleSource("/markdown-paste"));
    imports.cfHtml =
        co_await importPastedHtml(QString(), QString::fromStdString(cfHtmlPaste()), sampleSource("/cf-html-paste"));
    // The source is the post on X, unlike the sample-domain addresses of the other four imports.
    imports.xMedia = co_await importPastedHtml(QStringLiteral("Clipboard duplicate media smoke"),
                                               QString::fromStdString(xMediaPaste()), QString::fromUtf8(kXPost));
  } catch (const std::exception& error) {
    // The payloads and finished imports are discarded rather than judged in part. A handler may
    // co_return but not co_await, so no asynchronous cleanup can be added here.
    co_return failureReport(error.what());
  } catch (...) {
    // Catches thrown values that do not derive from std::exception, which carry no text to report.
    co_return failureReport("unknown error");
  }
  co_return evaluate(payloads, imports);
}

}  // namespace ImportClipboardDiagnostics

std::string ImportClipboardDiagnosticsReport::toJson() const {
  // The ordered type keeps keys in insertion order; the library's default object type would sort
  // them by name.
  nlohmann::ordered_json json;
  // Each key is spelled again in fromJson, which requires it, so adding or renaming a field means
  // changing both functions.
  json["urlCount"] = urlCount;
  json["urlOnlyRichHtmlSuppressed"] = urlOnlyRichHtmlSuppressed;
  json["entityWhitespaceRichHtmlSuppressed"] = entityWhitespaceRichHtmlSuppressed;
  json["unquotedHrefRichHtmlSuppressed"] = unquotedHrefRichHtmlSuppressed;
  json["explicitUrlRelativeHrefSuppressed"] = explicitUrlRelativeHrefSuppressed;
  json["shortLinkPreviewSuppressed"] = shortLinkPreviewSuppressed;
  json["longLinkPreviewSuppressed"] = longLinkPreviewSuppressed;
  json["genericLinkPreviewSuppressed"] = genericLinkPreviewSuppressed;
  json["plainTextLinkPreviewSuppressed"] = plainTextLinkPreviewSuppressed;
  json["sourceLinePlainTextLinkPreviewSuppressed"] = sourceLinePlainTextLinkPreviewSuppressed;
  json["sourceUrlLinePlainTextLinkPreviewSuppressed"] = sourceUrlLinePlainTextLinkPreviewSuppressed;
  json["labelledSourceUrlLinePlainTextLinkPreviewSuppressed"] = labelledSourceUrlLinePlainTextLinkPreviewSuppressed;
  json["labelledPlainTextLinkPreviewSuppressed"] = labelledPlainTextLinkPreviewSuppressed;
  json["thumbnailLinkPreviewSuppressed"] = thumbnailLinkPreviewSuppressed;
  json["repeatedAnchorLinkPreviewSuppressed"] = repeatedAnchorLinkPreviewSuppressed;
  json["richHtmlPreserved"] = richHtmlPreserved;
  json["markdownPasteConverted"] = markdownPasteConverted;
  json["cfHtmlFragmentHeadersTrimmed"] = cfHtmlFragmentHeadersTrimmed;
  json["xMediaVariantDeduplicated"] = xMediaVariantDeduplicated;
  json["embeddedUrlPlainTextPreserved"] = embeddedUrlPlainTextPreserved;
  json["embeddedUrlNotUsedAsSource"] = embeddedUrlNotUsedAsSource;
  json["richArticleQualityStatus"] = richArticleQualityStatus;
  json["shortArticleQualityStatus"] = shortArticleQualityStatus;
  json["shortArticleWarnings"] = shortArticleWarnings;
  json["failures"] = failures;
  // Writes one compact line with non-ASCII text left as UTF-8. Invalid bytes, which an exception
  // text in the failures might contain, become replacement characters instead of making dump
  // throw, so such a text does not read back identically.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Key order does not matter and unknown keys are ignored, but a missing or mistyped key throws
// before a report is returned, so the caller never receives a half-filled one.
ImportClipboardDiagnosticsReport ImportClipboardDiagnosticsReport::fromJson(std::string_view text) {
  const Json json = parseJsonOrThrow(text);
  // Checked first so that an array or a bare number is reported as such, not as a missing key.
  if (!json.is_object()) throw JsonError("the report is not a JSON object");
  using ImportClipboardDiagnostics::field;
  ImportClipboardDiagnosticsReport r;
  r.urlCount = field<int>(json, "urlCount");
  r.urlOnlyRichHtmlSuppressed = field<bool>(json, "urlOnlyRichHtmlSuppressed");
  r.entityWhitespaceRichHtmlSuppressed = field<bool>(json, "entityWhitespaceRichHtmlSuppressed");
  r.unquotedHrefRichHtmlSuppressed = field<bool>(json, "unquotedHrefRichHtmlSuppressed");
  r.explicitUrlRelativeHrefSuppressed = field<bool>(json, "explicitUrlRelativeHrefSuppressed");
  r.shortLinkPreviewSuppressed = field<bool>(json, "shortLinkPreviewSuppressed");
  r.longLinkPreviewSuppressed = field<bool>(json, "longLinkPreviewSuppressed");
  r.genericLinkPreviewSuppressed = field<bool>(json, "genericLinkPreviewSuppressed");
  r.plainTextLinkPreviewSuppressed = field<bool>(json, "plainTextLinkPreviewSuppressed");
  r.sourceLinePlainTextLinkPreviewSuppressed = field<bool>(json, "sourceLinePlainTextLinkPreviewSuppressed");
  r.sourceUrlLinePlainTextLinkPreviewSuppressed = field<bool>(json, "sourceUrlLinePlainTextLinkPreviewSuppressed");
  r.labelledSourceUrlLinePlainTextLinkPreviewSuppressed =
      field<bool>(json, "labelledSourceUrlLinePlainTextLinkPreviewSuppressed");
  r.labelledPlainTextLinkPreviewSuppressed = field<bool>(json, "labelledPlainTextLinkPreviewSuppressed");
  r.thumbnailLinkPreviewSuppressed = field<bool>(json, "thumbnailLinkPreviewSuppressed");
  r.repeatedAnchorLinkPreviewSuppressed = field<bool>(json, "repeatedAnchorLinkPreviewSuppressed");
  r.richHtmlPreserved = field<bool>(json, "richHtmlPreserved");
  r.markdownPasteConverted = field<bool>(json, "markdownPasteConverted");
  r.cfHtmlFragmentHeadersTrimmed = field<bool>(json, "cfHtmlFragmentHeadersTrimmed");
  r.xMediaVariantDeduplicated = field<bool>(json, "xMediaVariantDeduplicated");
  r.embeddedUrlPlainTextPreserved = field<bool>(json, "embeddedUrlPlainTextPreserved");
  r.embeddedUrlNotUsedAsSource = field<bool>(json, "embeddedUrlNotUsedAsSource");
  r.richArticleQualityStatus = field<std::string>(json, "richArticleQualityStatus");
  r.shortArticleQualityStatus = field<std::string>(json, "shortArticleQualityStatus");
  r.shortArticleWarnings = field<std::vector<std::string>>(json, "shortArticleWarnings");
  // passed() is computed from this list after reading, so the stored flags have no influence on
  // it.
  r.failures = field<std::vector<std::string>>(json, "failures");
  return r;
}

}  // namespace ls
