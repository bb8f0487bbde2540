/*
 * Builds the pictures of the Chrome set-up block and of the import records panel, with fixed
 * objects in place of the browser, the clipboard and the import log. Each scene's `make` creates a
 * model owned by the scene's owner and hands it as an initial property to a small QML wrapper
 * compiled from a string. Set-up scenes and the filled records panel have their state pushed into
 * the model directly. The failed panel instead goes through a real read that throws, so its
 * `afterShow` has to run the event loop until the model has left its loading state.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>
#include <stdexcept>

#include "app/importsetup/chrome_setup_model.h"
#include "app/importsetup/import_diagnostics_model.h"
#include "core/defaults/user_defaults.h"
#include "screenshots/panel_screenshots.h"

namespace ls {
namespace {

// Answers each check with the status the scene was made for, so a check that does run agrees with
// the status pushed by `showStatus`.
class FixedChecker final : public ChromeSetupStatusChecking {
 public:
  explicit FixedChecker(ChromeSetupStatus status) : status_(std::move(status)) {}
  ChromeSetupStatus status() override { return status_; }

 private:
  ChromeSetupStatus status_;
};

// Claims that the extensions page was opened in Chromium without starting anything, so the model
// only ever sees a successful attempt.
class NoOpener final : public ChromeExtensionsOpening {
 public:
  ChromeExtensionsOpenAttempt openExtensionsPage() override {
    return {ChromeExtensionsOpenAttempt::Outcome::launched, "Chromium"};
  }
};

class NoPasteboard final : public ChromeSetupPasteboardWriting {
 public:
  void write(const std::string&) override {}
};

// The set-up block on the window's background, as the settings form and the onboarding page show it.
const char* kSetupScene = R"(
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell
import Tindrel.ImportSetup
Pane {
    id: scene
    required property var setup
    property bool expanded: false
    padding: 20
    background: Rectangle { color: Tokens.lsBgApp }
    palette.window: Tokens.lsBgApp
    palette.windowText: Tokens.lsTextPrimary
    palette.base: Tokens.lsBgApp
    palette.button: Tokens.lsBgElevated
    palette.buttonText: Tokens.lsTextPrimary
    palette.text: Tokens.lsTextPrimary
    ChromeSetupView {
        width: scene.availableWidth
        checksWhenShown: false
        setup: scene.setup
        fallbackExpanded: scene.expanded
    }
}
)";

// The height follows the fallback section: 420 with it open, 220 with it closed. The status is
// captured by value because `make` runs after this function has returned. The last empty
// initializer leaves the scene without an `afterShow` step.
PanelScreenshot setupScene(const char* name, AppAppearance appearance, ChromeSetupStatus status, bool expanded,
                           bool toggle) {
  return {name, appearance, QSize(520, expanded ? 420 : 220),
          [status, expanded, toggle](QQmlEngine& engine, QObject* owner) -> QObject* {
            // All dependencies are set before the model is built, since they are moved into it.
            ChromeSetupModel::Dependencies d;
            d.checker = std::make_shared<FixedChecker>(status);
            d.showsSourceToggle = toggle;
            d.storeURL = "https://chromewebstore.google.com/detail/abcdefghijklmnopabcdefghijklmnop";
            d.extensionsOpener = std::make_shared<NoOpener>();
            d.pasteboardWriter = std::make_shared<NoPasteboard>();
            d.defaults = std::make_shared<UserDefaults>("/nonexistent/tindrel-screenshot-defaults.json");
            d.openURL = [](const std::string&) {};
            d.extensionDirectory = [] { return std::string("/home/reader/.local/share/Tindrel/ChromeExtension"); };
            auto* model = new ChromeSetupModel(std::move(d), owner);
            // The status is set by hand because the wrapper turns off the view's own check with
            // `checksWhenShown: false`. Without this call the picture would not have the status
            // its name promises.
            model->showStatus(status);
            QQmlComponent component(&engine);
            // The URL names no file that is read; it is the base for relative paths and the name
            // that QML errors carry.
            component.setData(kSetupScene, QUrl(QStringLiteral("qrc:/screenshots/ChromeSetupScene.qml")));
            return component.createWithInitialProperties(
                {{"setup", QVariant::fromValue<QObject*>(model)}, {"expanded", expanded}});
          },
          {}};
}

// A sample of a week's imports across a few sources.
class SampleLog final : public ImportDiagnosticsSource {
 public:
  // Ignores its arguments and gives the same snapshot that `diagnosticsScene` pushes into the
  // model, so a read that runs anyway does not change the picture.
  ImportDiagnosticsSnapshot load(std::int64_t, Timestamp) override { return snapshot(); }
  std::pair<std::string, std::int64_t> timingCalibration() override { return {"", 0}; }

  static ImportDiagnosticsSnapshot snapshot() {
    // The total adds the four outcomes and leaves out the fallback count. For zhuanlan.example.com
    // that is 6 + 2 + 1 + 2 = 11, with the 2 fallbacks not added.
    auto stat = [](const char* domain, std::int64_t ok, std::int64_t review, std::int64_t skipped, std::int64_t failed,
                   std::int64_t fallback, std::optional<ImportWarning> warning) {
      DomainCaptureStat s;
      s.domain = domain;
      s.okCount = ok;
      s.needsReviewCount = review;
      s.skippedCount = skipped;
      s.failedCount = failed;
      s.fallbackCount = fallback;
      s.total = ok + review + skipped + failed;
      s.topWarning = warning;
      return s;
    };
    // The card figures are typed in, not computed. Over the rows below, 36 ok, 5 to review, 3
    // skipped and 6 failed make 50, and 36 / 50 = 0.72. A change to a row needs the same change in
    // the cards.
    ImportDiagnosticsSnapshot snapshot;
    // The cards count the same imports as the rows.
    snapshot.cards = {50, 36, 5, 3, 6, 0.72};
    // The rows go through the app's own presentation code and are not written out as finished
    // text. The last entry has an empty domain and no warning, which covers an import without a
    // known site.
    snapshot.domainRows = ImportDiagnosticsPresentation::domainRows({
        stat("mp.weixin.qq.com", 19, 2, 0, 1, 0, ImportWarning::missingImages),
        stat("www.example-news.cn", 9, 1, 2, 0, 1, ImportWarning::shortReadableContent),
        stat("zhuanlan.example.com", 6, 2, 1, 2, 2, ImportWarning::authWall),
        stat("docs.example-feishu.cn", 1, 0, 0, 3, 0, ImportWarning::partialVirtualDocument),
        stat("", 1, 0, 0, 0, 0, std::nullopt),
    });
    // The patterns that name a domain repeat the failed counts of the rows above: 3, 2 and 1. The
    // one for the browser extension belongs to no row.
    ImportDiagnosticsSummary summary;
    summary.patterns = {{"docs.example-feishu.cn", "超时未响应", 3}, {"浏览器扩展", "浏览器扩展未连接", 2},
                        {"zhuanlan.example.com", "需要登录或没有权限", 2}, {"mp.weixin.qq.com", "网络连接失败", 1}};
    snapshot.failureRows = ImportDiagnosticsPresentation::failureRows(summary);
    snapshot.lostImages = {4, 2};
    return snapshot;
  }
};

// Each read throws, which is how the scene reaches the panel's failed state.
class FailingLog final : public ImportDiagnosticsSource {
 public:
  ImportDiagnosticsSnapshot load(std::int64_t, Timestamp) override {
    throw std::runtime_error("database disk image is malformed");
  }
  std::pair<std::string, std::int64_t> timingCalibration() override { return {"", 0}; }
};

// The panel in the reader's sheet card, as the reader's overflow menu opens it.
const char* kDiagnosticsScene = R"(
import QtQuick
import Tindrel.Shell
import Tindrel.ImportSetup
Rectangle {
    id: scene
    required property var diagnostics
    color: Tokens.lsBgReader
    LSSheet {
        anchors.fill: parent
        title: "导入记录"
        ImportDiagnosticsView {
            width: parent.width
            diagnostics: scene.diagnostics
        }
    }
}
)";

// The flag picks the source and also how the state arrives: sample data is shown at once, while a
// failure can only come from a read.
PanelScreenshot diagnosticsScene(const char* name, AppAppearance appearance, bool failing) {
  PanelScreenshot scene{name, appearance, QSize(760, 760), [failing](QQmlEngine& engine, QObject* owner) -> QObject* {
                          std::shared_ptr<ImportDiagnosticsSource> source;
                          if (failing) {
                            source = std::make_shared<FailingLog>();
                          } else {
                            source = std::make_shared<SampleLog>();
                          }
                          auto* model =
                              new ImportDiagnosticsModel(source, [](const std::string&) {}, SystemClock::shared(), owner);
                          // Skipped for the failing source, because showing a snapshot here would
                          // hide the failure the scene is about.
                          if (!failing) model->show(SampleLog::snapshot());
                          QQmlComponent component(&engine);
                          component.setData(kDiagnosticsScene, QUrl(QStringLiteral("qrc:/screenshots/ImportDiagnosticsScene.qml")));
                          return component.createWithInitialProperties({{"diagnostics", QVariant::fromValue<QObject*>(model)}});
                        },
                        {}};
  // The failed read arrives from the thread pool.
  scene.afterShow = [](QObject* view) {
    // The model is taken back from the view's property, as this step is given only the view. If
    // the property holds no object the loop below is skipped.
    auto* model = view->property("diagnostics").value<QObject*>();
    // Ten seconds is the most the scene waits. After that it goes on without an error, and the
    // picture would show the loading state.
    QDeadlineTimer deadline(10000);
    while (model && model->property("state").toString() == QStringLiteral("loading") && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  };
  return scene;
}

}  // namespace

// The names must differ, as each stands for one picture. The failed records panel is made in light
// only; the other scenes come in both appearances.
std::vector<PanelScreenshot> importSetupScreenshots() {
  return {
      setupScene("chrome-setup-not-installed-light", AppAppearance::light, ChromeSetupStatus::bridgeNotInstalled(), true,
                 false),
      setupScene("chrome-setup-not-installed-dark", AppAppearance::dark, ChromeSetupStatus::bridgeNotInstalled(), true,
                 false),
      setupScene("chrome-setup-connected-light", AppAppearance::light, ChromeSetupStatus::connected(), false, true),
      setupScene("chrome-setup-connected-dark", AppAppearance::dark, ChromeSetupStatus::connected(), false, true),
      diagnosticsScene("import-diagnostics-light", AppAppearance::light, false),
      diagnosticsScene("import-diagnostics-dark", AppAppearance::dark, false),
      diagnosticsScene("import-diagnostics-failed-light", AppAppearance::light, true),
  };
}

}  // namespace ls
