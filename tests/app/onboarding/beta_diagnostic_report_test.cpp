/*
 * Renders beta diagnostic reports from hand-built samples and checks the text that comes out. Each
 * test builds its input with `sample`, calls `render()`, and reads the ordered key/value fields
 * either by key through `valueOf` or by position. Position matters because the sixteen fixed
 * fields come first, and feature gates and event lines are appended behind them. The tests share
 * no state, so they can run in any order. Between them they pin which input is refused, cut off or
 * normalised before it reaches the report.
 */
#include "app/onboarding/beta_diagnostic_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace ls {
namespace {

using Report = BetaDiagnosticReport;

// The defaults alone have the accepted version shapes, so a test names just what it varies. The
// fifth constructor argument is `{}` in every sample.
Report::Sample sample(std::string app = "1.4.0", std::string build = "42", std::string os = "6.1.0",
                      std::vector<BetaDiagnosticCode> codes = {}, std::vector<ImportDiagnosticEvent> imports = {},
                      std::vector<AiDiagnosticEvent> ai = {}, BetaDiagnosticEnvironmentSnapshot environment = {}) {
  return Report::Sample(std::move(app), std::move(build), std::move(os), std::move(codes), {}, std::move(imports),
                        std::move(ai), std::move(environment));
}

// Returns the first field with that key. The "<absent>" marker keeps a missing field apart from
// one that is present but empty, as `diagnostic_codes` is when no codes are given.
std::string valueOf(const Report& report, const std::string& key) {
  for (const auto& field : report.fields()) {
    if (field.key == key) return field.value;
  }
  return "<absent>";
}

// The fixed instant, 1,700,000,000 seconds after the epoch, renders as 2023-11-14T22:13:20Z. The
// result is `failed` even when no failure code is given, which is how the `error=none` case
// arises. The default duration of 12.4 has a fraction so that rounding shows up in the output as
// 12.
ImportDiagnosticEvent importEvent(std::string domain, std::optional<ImportFailureCode> failure = std::nullopt,
                                  double duration = 12.4) {
  return ImportDiagnosticEvent(Timestamp{} + std::chrono::seconds(1'700'000'000), std::move(domain),
                               ImportEntryPoint::chromeExtension, ImportSourceKind::wechat,
                               ImportAttemptResult::failed, failure, ImportSanitizationMode::weChatArticle,
                               ImportImageCounts(3, 2, 1), 2048, duration);
}

TEST(BetaDiagnosticReport, EmptySampleRendersSixteenFixedLines) {
  const Report report = sample().render();
  ASSERT_EQ(report.fields().size(), 16u);
  // The whole text is compared, so the order of the lines and the lack of a trailing line break
  // are both fixed here.
  EXPECT_EQ(report.text(),
            "privacy_notice: 本报告不含文章内容与完整网址\n"
            "beta_status: beta-0.1\n"
            "app_version: 1.4.0\n"
            "build: 42\n"
            "linux: 6.1.0\n"
            "diagnostic_codes: \n"
            "article_count: 0\n"
            "completed_count: 0\n"
            "highlight_count: 0\n"
            "session_count: 0\n"
            "import_attempt_count: 0\n"
            "failed_import_count: 0\n"
            "pending_link_import_count: 0\n"
            "channel: unknown\n"
            "bridge: unavailable\n"
            "updater: unavailable");
  // A default-constructed report has no fields at all, not sixteen empty ones.
  EXPECT_EQ(Report().text(), "");
}

TEST(BetaDiagnosticReport, VersionsPassOnlyInTheirShape) {
  struct Case {
    std::string app, build, os;
    std::string appOut, buildOut, osOut;
  };
  // The app version passes with three or four numeric parts, or with `-beta` after three, but not
  // with two parts, a leading `v` or `-beta.2`. The build must be ASCII digits: leading zeros stay
  // ("0042"), while full-width digits are refused. The system version passes with three parts and
  // fails with two. A refused value becomes "?" without affecting the other two.
  const Case cases[] = {
      {"1.4.0", "0042", "14.5.0", "1.4.0", "0042", "14.5.0"},
      {"1.4.0-beta", "", "14.5", "1.4.0-beta", "?", "?"},
      {"1.4.0.7", "42a", "", "1.4.0.7", "?", "?"},
      {"1.4", "4 2", "v14.5.0", "?", "?", "?"},
      {"v1.4.0", "４２", "14.5.0", "?", "?", "14.5.0"},
      {"1.4.0-beta.2", "7", "14.5.0", "?", "7", "14.5.0"},
      {"", "7", "14.5.0", "?", "7", "14.5.0"},
  };
  for (const Case& c : cases) {
    const Report report = sample(c.app, c.build, c.os).render();
    EXPECT_EQ(valueOf(report, "app_version"), c.appOut) << c.app;
    EXPECT_EQ(valueOf(report, "build"), c.buildOut) << c.build;
    EXPECT_EQ(valueOf(report, "linux"), c.osOut) << c.os;
  }
}

TEST(BetaDiagnosticReport, CodesSortedAndFeatureGatesSortedByName) {
  BetaDiagnosticEnvironmentSnapshot environment;
  environment.channel = BetaDiagnosticChannel::beta;
  environment.bridge = BetaDiagnosticBridgeState::protocolMismatch;
  environment.updater = BetaDiagnosticUpdaterState::upToDate;
  for (FeatureGate gate : FeatureGates::allCases) environment.featureGates.push_back({gate, gate == FeatureGate::checkForUpdates});
  // A second entry for the same gate with the other value, to show that duplicates are kept and
  // not merged.
  environment.featureGates.push_back({FeatureGate::weChatImport, true});
  const Report report = sample("1.0.0", "1", "1.0.0",
                               {BetaDiagnosticCode::libraryEmpty, BetaDiagnosticCode::onboardingInstalled,
                                BetaDiagnosticCode::importAggregateHasFailures},
                               {}, {}, environment)
                            .render();
  // The codes went in as library, onboarding, import; they come out ordered by their text, so
  // `beta.` precedes `import.` and `library.`.
  EXPECT_EQ(valueOf(report, "diagnostic_codes"), "beta.onboarding.installed,import.aggregate.has_failures,library.empty");
  EXPECT_EQ(valueOf(report, "channel"), "beta");
  EXPECT_EQ(valueOf(report, "bridge"), "protocol_mismatch");
  EXPECT_EQ(valueOf(report, "updater"), "up_to_date");
  std::vector<std::string> featureLines;
  // Index 16 is the first field after the fixed ones. No events were given, so everything from
  // there on is a feature gate.
  for (std::size_t i = 16; i < report.fields().size(); ++i) {
    featureLines.push_back(report.fields()[i].key + "=" + report.fields()[i].value);
  }
  // The duplicated gate appears twice, `off` before `on`. A new gate in `allCases` adds a line and
  // needs an entry here in name order.
  EXPECT_EQ(featureLines, (std::vector<std::string>{
                              "feature_aiInternalConfig=off", "feature_checkForUpdates=on",
                              "feature_completeDataRemoval=off", "feature_focusPomodoro=off",
                              "feature_rssSubscription=off", "feature_sanctuaryCollection=off",
                              "feature_weChatImport=off", "feature_weChatImport=on"}));
}

TEST(BetaDiagnosticReport, ImportEventLines) {
  // The first domain has spaces and capitals to be normalised. The others must be refused: an
  // empty label between two dots, an empty string, an underscore, and 254 characters, which is
  // over the DNS limit of 253 for a name and also over 63 for a single label.
  const Report report = sample("1.0.0", "1", "1.0.0", {},
                               {importEvent(" Mp.WeiXin.qq.com "), importEvent("a..b", ImportFailureCode::timeout),
                                importEvent(""), importEvent("bad_host"), importEvent(std::string(254, 'a'))})
                            .render();
  EXPECT_EQ(valueOf(report, "import_event_1"),
            "time=2023-11-14T22:13:20Z domain=mp.weixin.qq.com entry=chrome_extension source=wechat result=failed "
            "error=none sanitizer=wechat_article images=3/2/1 bytes=2048 duration_ms=12");
  for (const char* key : {"import_event_2", "import_event_3", "import_event_4", "import_event_5"}) {
    // The spaces on both sides make this match the whole value and not a longer one that merely
    // starts with "unknown".
    EXPECT_NE(valueOf(report, key).find(" domain=unknown "), std::string::npos) << key;
  }
  EXPECT_NE(valueOf(report, "import_event_2").find(" error=timeout "), std::string::npos);
}

TEST(BetaDiagnosticReport, SafeIntegerRoundsAndClamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Non-finite and negative input gives 0, infinity included, while large finite input gives the
  // largest int64. The last value is 2^63, one more than that maximum. A double cannot hold the
  // maximum itself, so a check for "greater than max" would compare against 2^63 and let this
  // value through to an overflowing cast.
  const std::pair<double, std::int64_t> cases[] = {
      {nan, 0}, {inf, 0}, {-inf, 0}, {-3, 0}, {0, 0}, {1.5, 2}, {2.4, 2}, {-0.5, 0},
      {1e19, std::numeric_limits<std::int64_t>::max()}, {9223372036854775808.0, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Report::Sample::safeInteger(in), out) << in;
}

TEST(BetaDiagnosticReport, EventListsAreCappedKeepingTheFirst) {
  std::vector<ImportDiagnosticEvent> imports;
  // One more than the cap of 50, with a distinct host in each so that the survivors can be told
  // apart.
  for (int i = 0; i < 51; ++i) imports.push_back(importEvent("host" + std::to_string(i) + ".example"));
  std::vector<AiDiagnosticEvent> ai(21, AiDiagnosticEvent{Timestamp{}, AiDiagnosticResult::upstream502});
  // Marks the first of 21 otherwise equal events. If the last twenty were kept instead,
  // `ai_event_1` would read `upstream_502`.
  ai.front().result = AiDiagnosticResult::quota;
  const Report report = sample("1.0.0", "1", "1.0.0", {}, imports, ai).render();
  EXPECT_EQ(report.fields().size(), 16u + 50u + 20u);
  EXPECT_NE(valueOf(report, "import_event_1").find("domain=host0.example"), std::string::npos);
  EXPECT_NE(valueOf(report, "import_event_50").find("domain=host49.example"), std::string::npos);
  EXPECT_EQ(valueOf(report, "import_event_51"), "<absent>");
  EXPECT_EQ(valueOf(report, "ai_event_1"), "time=1970-01-01T00:00:00Z result=quota");
  EXPECT_EQ(valueOf(report, "ai_event_20"), "time=1970-01-01T00:00:00Z result=upstream_502");
  EXPECT_EQ(valueOf(report, "ai_event_21"), "<absent>");
}

TEST(BetaDiagnosticReport, ControlAndLineBreakCharactersAreDropped) {
  EXPECT_EQ(Report::sanitizeScalar("a\tb\nc\rd\u200Be\uFEFFf\u2028g\u0085h"), "abcdefgh");
  // The line break goes before the shape check; otherwise this version would come out as "?".
  const Report report = sample("1.4.0", "42", "14.5.0\n", {}).render();
  EXPECT_EQ(valueOf(report, "linux"), "14.5.0");
  const std::string text = report.text();
  // Sixteen lines are joined by fifteen breaks, so a sixteenth would mean that a value had carried
  // one in.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15);
}

}  // namespace
}  // namespace ls
