/*
 * Checks the clipboard smoke diagnostics by running them whole, by judging results altered by hand
 * and by reading their JSON report back. The whole runs go through run(), which takes a clipboard
 * reader and an import factory, and a test replaces one of them to provoke a failure. The altered
 * cases start from goodRun(), built once and shared, copy it, spoil one result and pass it to
 * evaluate(). Failure texts are compared as exact lists, so a change of wording, order or number
 * shows. Errors thrown by the factory or an import must end up in the report and not escape the
 * run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/importsetup/import_clipboard_diagnostics.h"
#include "app/services/app_services.h"
#include "app/shell/clipboard_smoke_services.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

namespace D = ImportClipboardDiagnostics;
using Opt = std::optional<std::string>;

// Each call sets up a separate set of services, so a test that tampers with its database does not
// disturb the others.
std::unique_ptr<AppServices> services() { return clipboardSmokeServices(std::make_shared<test::NoArticleExtractor>()); }

// Runs the coroutine to its end and returns the report. A test that needs only its own factory
// passes {} for the reader, and the run then goes ahead without a custom one.
ImportClipboardDiagnosticsReport run(D::Reader reader = {}, D::ImportFactory factory = [] {
  return pastedHtmlImportOf(services());
}) {
  return test::runTask(D::runSampleSmoke(std::move(reader), std::move(factory)));
}

std::vector<std::string> failuresOf(const ImportClipboardDiagnosticsReport& report) { return report.failures; }

// One good run shared by the cases that only judge altered results.
struct GoodRun {
  // Kept in the order of clipboardSamples(), so the payload at index i belongs to sample i + 1.
  std::vector<ImportClipboardPayload> payloads;
  D::SmokeImports imports;
};

const GoodRun& goodRun() {
  // Made on first use and kept for the rest of the process, as the five imports need not be
  // repeated for each case. It is const, so a case has to copy what it wants to alter.
  static const GoodRun run = [] {
    GoodRun out;
    for (const auto& sample : D::clipboardSamples())
      out.payloads.push_back(ImportClipboardReader::makePayload(sample.plainText, sample.html, sample.urlText));
    auto app = services();
    // The five imports go through the same services one after another, and the results are kept
    // for evaluate() to judge.
    auto import = [&](const char* title, std::string html, const char* source) {
      return test::runTask(app->importPastedHtml(QString::fromUtf8(title), QString::fromStdString(html),
                                                 QString::fromUtf8(source)));
    };
    // Index 14 is sample 15. Its article HTML is taken without a check, so that sample must go on
    // yielding a body if the list is edited.
    out.imports.rich = import("rich", *out.payloads[14].articleHtml, "https://example.com/rich-paste");
    // A single character, far under the 100 the gate asks for, so this import must be held for
    // review with the short_text warning.
    out.imports.shortArticle = import("short", "<p>短</p>", "https://example.com/short-paste");
    // Plain Markdown with a heading, bold text, both ways of writing emphasis and a list, sent
    // down the road for pasted HTML to see that it gets converted.
    out.imports.markdown = import("", "# Clipboard Markdown smoke\n\n**关键判断** *斜体* _强调语气_\n\n- a", "");
    out.imports.cfHtml = import("", "<h1>Clipboard CF HTML smoke</h1><p><strong>关键判断</strong></p>", "");
    out.imports.xMedia = import("x", "<p><img src=\"https://pbs.twimg.com/media/GuyW3F-WgAAVDTt.jpg\"></p>", "");
    return out;
  }();
  return run;
}

TEST(ImportClipboardDiagnosticsTest, TheBuiltInSamplesAndImportsAllPass) {
  const auto report = run();
  // The texts are compared before passed() is looked at, so a failing run prints what went wrong
  // and not just false.
  EXPECT_EQ(failuresOf(report), std::vector<std::string>{});
  EXPECT_TRUE(report.passed());
  EXPECT_EQ(report.urlCount, 1);
  EXPECT_EQ(report.richArticleQualityStatus, "ok");
  EXPECT_EQ(report.shortArticleQualityStatus, "needs_review");
  EXPECT_NE(std::find(report.shortArticleWarnings.begin(), report.shortArticleWarnings.end(), "short_text"),
            report.shortArticleWarnings.end());
  // The warnings have to come out sorted, so that equal runs give equal reports.
  EXPECT_TRUE(std::is_sorted(report.shortArticleWarnings.begin(), report.shortArticleWarnings.end()));
  EXPECT_EQ(ImportClipboardDiagnosticsReport::fromJson(report.toJson()), report);
  const Json json = parseJsonOrThrow(report.toJson());
  // Goes over the JSON and not over named members, so a flag added to the report later is checked
  // here without an edit. Numbers, strings and lists are passed over.
  for (const auto& [key, value] : json.items()) {
    if (value.is_boolean()) {
      EXPECT_TRUE(value.get<bool>()) << key;
    }
  }
}

// Each row spoils one sample, given by its number counted from 1, and lists the exact failures
// that must follow. Flags and failures are judged apart: the embedded address row reports a
// failure while its flag stays true, and the sample 2 row changes the source and must give no
// failure.
TEST(ImportClipboardDiagnosticsTest, AFaultyReaderIsNamedByItsFlagAndFailureText) {
  struct Case {
    const char* name;
    int sample;
    std::function<void(ImportClipboardPayload&)> alter;
    std::vector<std::string> failures;
    std::function<void(const ImportClipboardDiagnosticsReport&)> check;
  } cases[] = {
      {"keeps the rich HTML of a lone link", 1, [](auto& p) { p.articleHtml = "<a>文章标题</a>"; },
       {"URL-only rich clipboard was treated as article HTML/body"},
       [](const auto& r) { EXPECT_FALSE(r.urlOnlyRichHtmlSuppressed); }},
      {"finds two addresses in a lone link", 1, [](auto& p) { p.urls.push_back("https://example.com/other"); },
       {"URL-only rich clipboard did not route to a single URL"},
       [](const auto& r) {
         // A second address raises the count from 1 to 2 and breaks the routing, but the HTML was
         // still suppressed, so that flag must hold.
         EXPECT_TRUE(r.urlOnlyRichHtmlSuppressed);
         EXPECT_EQ(r.urlCount, 2);
       }},
      {"routes an unquoted href without a source", 3, [](auto& p) { p.sourceUrlCandidate.reset(); },
       {"URL-only rich clipboard with an unquoted href was treated as article HTML/body"},
       [](const auto& r) { EXPECT_FALSE(r.unquotedHrefRichHtmlSuppressed); }},
      {"the entity sample does not look at the source", 2, [](auto& p) { p.sourceUrlCandidate.reset(); }, {},
       [](const auto& r) { EXPECT_TRUE(r.entityWhitespaceRichHtmlSuppressed); }},
      {"counts the thumbnail", 13, [](auto& p) { p.urls.push_back("https://cdn.example.com/thumb.jpg"); },
       {"rich link preview thumbnail URL was treated as importable content"},
       [](const auto& r) { EXPECT_FALSE(r.thumbnailLinkPreviewSuppressed); }},
      {"takes the embedded address as the source", 16, [](auto& p) { p.sourceUrlCandidate = "https://example.com/source"; },
       {"embedded article URL was incorrectly treated as paste source URL"},
       [](const auto& r) { EXPECT_TRUE(r.embeddedUrlPlainTextPreserved); }},
      {"keeps a plain preview as a body", 8, [](auto& p) { p.plainTextArticleBody = "文章标题"; },
       {"plain-text link preview clipboard was treated as article body"}, [](const auto&) {}},
  };
  // The unaltered results must be free of failures, or the rows below could not tell their own
  // fault from an old one.
  ASSERT_EQ(D::evaluate(goodRun().payloads, goodRun().imports).failures, std::vector<std::string>{});
  for (const auto& c : cases) {
    auto payloads = goodRun().payloads;
    // Sample 1 is index 0, so the row for sample 16 alters index 15.
    c.alter(payloads[c.sample - 1]);
    const auto report = D::evaluate(payloads, goodRun().imports);
    EXPECT_EQ(report.failures, c.failures) << c.name;
    c.check(report);
  }
}

// The reader wraps the real one and adds the thumbnail address wherever the HTML mentions that
// image. In the table above the same address on sample 13 alone gives only the first text, so the
// second must come from another sample with the image.
TEST(ImportClipboardDiagnosticsTest, TheRunJudgesThePayloadsOfTheReaderItIsGiven) {
  const auto report = run([](const Opt& plain, const Opt& html, const Opt& url) {
    auto payload = ImportClipboardReader::makePayload(plain, html, url);
    if (html && html->find("thumb.jpg") != std::string::npos) payload.urls.push_back("https://cdn.example.com/thumb.jpg");
    return payload;
  });
  // The extra parentheses keep the macro from taking the comma between the two strings as the
  // start of another argument.
  EXPECT_EQ(report.failures, (std::vector<std::string>{
                                 "rich link preview thumbnail URL was treated as importable content",
                                 "rich link preview with repeated anchors was treated as article HTML/body"}));
  EXPECT_FALSE(report.passed());
}

// The counterpart for imports: the payloads stay good and one import result is spoilt in each row.
// Most rows add to the HTML, so the wanted content is still there and only the unwanted part can
// cause the failure.
TEST(ImportClipboardDiagnosticsTest, AFaultyImportRoadIsNamedByItsFailureText) {
  struct Case {
    const char* name;
    std::function<void(D::SmokeImports&)> alter;
    std::vector<std::string> failures;
  } cases[] = {
      {"markdown left as symbols", [](auto& i) { i.markdown.contentHtml += "<p># Clipboard Markdown smoke</p>"; },
       {"Markdown clipboard paste was not converted into reader HTML"}},
      {"clipboard header kept", [](auto& i) { i.cfHtml.contentHtml = "Version:0.9\n" + i.cfHtml.contentHtml; },
       {"CF_HTML clipboard fragment headers/noise were not trimmed"}},
      {"both image variants kept",
       [](auto& i) { i.xMedia.contentHtml += "<img src=\"https://pbs.twimg.com/media/GuyW3F-WgAAVDTt?format=jpg\">"; },
       {"X media extension/format duplicate images were not deduplicated"}},
      {"formatting dropped", [](auto& i) { i.rich.contentHtml = "<p>关键判断</p>"; },
       {"rich clipboard HTML formatting was not preserved through paste import"}},
      {"short text passes the gate",
       [](auto& i) {
         // Status and warnings are judged separately, so clearing both must give two failures, the
         // status first.
         i.shortArticle.qualityStatus = ImportQualityStatus::ok;
         i.shortArticle.importWarnings.clear();
       },
       {"sub-100-character clipboard content did not route to needs_review",
        "sub-100-character clipboard content did not record short_text"}},
      {"rich article held for review", [](auto& i) { i.rich.qualityStatus = ImportQualityStatus::needsReview; },
       {"rich clipboard article did not pass the quality gate"}},
  };
  for (const auto& c : cases) {
    auto imports = goodRun().imports;
    c.alter(imports);
    EXPECT_EQ(D::evaluate(goodRun().payloads, imports).failures, c.failures) << c.name;
  }
}

TEST(ImportClipboardDiagnosticsTest, ADatabaseThatCannotBeOpenedGivesTheFailureReport) {
  // The return type is written out because the body only throws; it would otherwise be deduced as
  // void and not fit the factory type.
  const auto report = run({}, []() -> D::PastedHtmlImport { throw std::runtime_error("disk I/O error"); });
  // The thrown text alone makes up the report: whatever was read before the factory failed leaves
  // no trace in the flags or the count.
  EXPECT_EQ(report, D::failureReport("disk I/O error"));
  EXPECT_EQ(report.failures, std::vector<std::string>{"clipboard import smoke failed: disk I/O error"});
  EXPECT_EQ(report.urlCount, 0);
  EXPECT_FALSE(report.urlOnlyRichHtmlSuppressed || report.richHtmlPreserved || report.embeddedUrlNotUsedAsSource);
  EXPECT_EQ(report.richArticleQualityStatus, "unknown");
  EXPECT_EQ(report.shortArticleQualityStatus, "unknown");
  EXPECT_TRUE(report.shortArticleWarnings.empty());
  EXPECT_FALSE(report.passed());
}

TEST(ImportClipboardDiagnosticsTest, AFailedImportStopsTheRunWithItsError) {
  const auto report = run({}, [] {
    auto app = services();
    // The trigger refuses every insert into articles, so the factory succeeds and the failure
    // comes from the first import. It must be in place before the services are moved into the
    // import function.
    app->graph().database->dbWriter()->writeWithoutTransaction([](Connection& db) {
      db.executeScript("CREATE TRIGGER refuse BEFORE INSERT ON articles BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    });
    return pastedHtmlImportOf(std::move(app));
  });
  // Stops the test if the list is empty, as the next lines read its first entry.
  ASSERT_EQ(report.failures.size(), 1u);
  // A search backwards from position 0 can only match at the very start, so this tests for the
  // prefix. The rest is database wording, of which only the trigger's own word is checked.
  EXPECT_EQ(report.failures[0].rfind("clipboard import smoke failed: ", 0), 0u);
  EXPECT_NE(report.failures[0].find("refused"), std::string::npos);
  EXPECT_EQ(report.urlCount, 0);  // no validation ran
}

TEST(ImportClipboardDiagnosticsTest, TheJsonHasTheTwentyFiveFieldsInOrderAndIsStrictWhenRead) {
  // Starts from a failure report and then sets a number, a flag and a list to values it would not
  // have, so a field lost on the way through JSON breaks the comparison.
  auto report = D::failureReport("x");
  report.urlCount = 3;
  report.xMediaVariantDeduplicated = true;
  report.shortArticleWarnings = {"bad_title", "short_text"};
  const std::string text = report.toJson();
  EXPECT_EQ(ImportClipboardDiagnosticsReport::fromJson(text), report);

  // This parser keeps the keys in the order of the text; nlohmann's default object would sort them
  // and hide a wrong order.
  const auto ordered = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  // The count must hold before keys[20], the twenty-first field, may be read.
  ASSERT_EQ(keys.size(), 25u);
  EXPECT_EQ(keys.front(), "urlCount");
  EXPECT_EQ(keys[20], "embeddedUrlNotUsedAsSource");
  EXPECT_EQ(keys.back(), "failures");
  // The verdict follows from the other fields and is not written out, so the text cannot
  // contradict itself.
  EXPECT_FALSE(ordered.contains("passed"));

  // One field of each kind and both lists: a missing one must be an error and not fall back to a
  // default.
  for (const char* key : {"urlCount", "richHtmlPreserved", "shortArticleWarnings", "failures"}) {
    Json missing = parseJsonOrThrow(text);
    missing.erase(key);
    EXPECT_THROW(ImportClipboardDiagnosticsReport::fromJson(dumpCompact(missing)), JsonError) << key;
  }
  Json mistyped = parseJsonOrThrow(text);
  // Neither way of mixing numbers and flags is let through: 1 is not true here, and true is not a
  // count below, though nlohmann's own get<int>() would turn it into 1.
  mistyped["richHtmlPreserved"] = 1;
  EXPECT_THROW(ImportClipboardDiagnosticsReport::fromJson(dumpCompact(mistyped)), JsonError);
  mistyped = parseJsonOrThrow(text);
  mistyped["urlCount"] = true;
  EXPECT_THROW(ImportClipboardDiagnosticsReport::fromJson(dumpCompact(mistyped)), JsonError);
  // Valid JSON, but not an object, and so refused with the same kind of error.
  EXPECT_THROW(ImportClipboardDiagnosticsReport::fromJson("[]"), JsonError);
}

}  // namespace
}  // namespace ls
