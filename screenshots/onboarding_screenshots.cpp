/*
 * Builds the picture scenes of the onboarding steps and of the feedback report from fixed sample
 * data. Each make callback creates its models under the scene's owner and passes the main one to a
 * shared loader, which sets it as the view's "model" property. The onboarding scenes differ in the
 * step set on the state machine, and the feedback scenes show one and the same sample report in
 * light and dark.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariantMap>

#include "app/onboarding/beta_diagnostic_report.h"
#include "app/onboarding/beta_feedback_model.h"
#include "app/onboarding/beta_onboarding_model.h"
#include "screenshots/panel_screenshots.h"

namespace ls {
namespace {

// Returns the root as a plain QObject, so a view that is a window of its own is accepted as well
// as an item. On failure the QML errors go to the log and null is returned, which the renderer
// reports as a view that did not load.
QObject* load(QQmlEngine& engine, const char* type, QObject* model) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Onboarding/%1.qml").arg(QString::fromLatin1(type))));
  QObject* view = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
  if (!view) qWarning("%s", qPrintable(component.errorString()));
  return view;
}

QObject* onboardingAt(QQmlEngine& engine, QObject* owner, BetaOnboardingStep step) {
  auto* machine = new BetaOnboardingStateMachine(nullptr, owner);
  // The seeding callback answers at once with a fixed result and touches no storage.
  auto* model = new BetaOnboardingModel(
      machine, QStringLiteral("1.4.0 (2026.12.17 08:30)"), false,
      []() -> QCoro::Task<BetaSampleSeedResult> { co_return BetaSampleSeedResult::seeded(2, 0); }, owner);
  // The step is set on the machine the model was built over, before the view loads, so the view's
  // first bindings find the wanted step.
  machine->setStep(step);
  return load(engine, "BetaOnboardingView", model);
}

BetaDiagnosticReport sampleReport() {
  BetaDiagnosticEnvironmentSnapshot environment;
  environment.channel = BetaDiagnosticChannel::dev;
  environment.bridge = BetaDiagnosticBridgeState::connected;
  for (FeatureGate gate : FeatureGates::allCases) {
    // Lists every gate in allCases, with true for these two and false for the rest.
    environment.featureGates.push_back({gate, gate == FeatureGate::checkForUpdates || gate == FeatureGate::completeDataRemoval});
  }
  BetaDiagnosticReport::Aggregate aggregate{128, 41, 305, 77, 140, 3, 2};
  std::vector<ImportDiagnosticEvent> imports;
  // A fixed instant instead of the current time, so the report reads the same on each run. The
  // other events are placed relative to it: the failed import 7 minutes earlier, the quota answer
  // one hour earlier.
  const Timestamp at = Timestamp{} + std::chrono::seconds(1'797'500'000);
  imports.emplace_back(at, "mp.weixin.qq.com", ImportEntryPoint::chromeExtension, ImportSourceKind::wechat,
                       ImportAttemptResult::ok, std::nullopt, ImportSanitizationMode::weChatArticle,
                       ImportImageCounts(12, 12, 11), 48213, 1830.4);
  imports.emplace_back(at - std::chrono::minutes(7), "example.com", ImportEntryPoint::articleLink,
                       ImportSourceKind::normalWeb, ImportAttemptResult::failed, ImportFailureCode::timeout,
                       ImportSanitizationMode::generic, ImportImageCounts(0, 0, 0), 0, 30000);
  std::vector<AiDiagnosticEvent> ai{{at, AiDiagnosticResult::succeeded}, {at - std::chrono::hours(1), AiDiagnosticResult::quota}};
  return BetaDiagnosticReport::Sample("1.4.0", "202612170830", "6.1.0", {BetaDiagnosticCode::onboardingInstalled,
                                      BetaDiagnosticCode::importAggregateHasFailures}, aggregate, imports, ai, environment)
      .render();
}

}  // namespace

std::vector<PanelScreenshot> onboardingScreenshots() {
  std::vector<PanelScreenshot> scenes;
  // The position of a name is also the numeric value of its step: index 2 gives
  // "onboarding-ask-ai-light" and is cast to the step with value 2. The order must follow the
  // enum, and the loop bound must follow the number of names.
  const char* names[] = {"welcome", "chrome-setup", "ask-ai", "sample-content", "obsidian", "feedback"};
  for (int step = 0; step < 6; ++step) {
    scenes.push_back({std::string("onboarding-") + names[step] + "-light", AppAppearance::light, {820, 560},
                      [step](QQmlEngine& engine, QObject* owner) {
                        return onboardingAt(engine, owner, static_cast<BetaOnboardingStep>(step));
                      },
                      {}});
  }
  scenes.push_back({"onboarding-welcome-dark", AppAppearance::dark, {820, 560},
                    [](QQmlEngine& engine, QObject* owner) {
                      return onboardingAt(engine, owner, BetaOnboardingSteps::welcome);
                    },
                    {}});
  for (auto appearance : {AppAppearance::light, AppAppearance::dark}) {
    scenes.push_back({std::string("feedback-report-") + (appearance == AppAppearance::light ? "light" : "dark"),
                      appearance, {560, 520},
                      [](QQmlEngine& engine, QObject* owner) {
                        // The report comes through a coroutine that finishes without suspending,
                        // so no diagnostics of the running machine enter the picture.
                        auto* model = new BetaFeedbackModel(
                            []() -> QCoro::Task<BetaDiagnosticReport> { co_return sampleReport(); }, owner);
                        return load(engine, "BetaFeedbackView", model);
                      },
                      {}});
  }
  return scenes;
}

}  // namespace ls
