/*
 * Measures how long fresh processes take to their first frame, and provides the code that reports
 * those times from inside the app. The measuring side prepares two temporary homes, starts three
 * subjects in turning order, and reads lines of a label and a nanosecond count from their standard
 * output. The app side prints such lines from hooks on the window's frames and from a polling
 * timer, then quits. Both sides read the monotonic clock, so a time taken in the child can be set
 * against the start time taken in the parent. The labels printed and the labels parsed must
 * therefore stay the same.
 */
#include "screenshots/startup_measure.h"

#include <QCoreApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>

#include "app/services/app_services.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/program_entry.h"
#include "app/shell/shell_services.h"
#include "bench/library/realistic_library.h"
#include "core/channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "screenshots/first_frame_probe.h"

namespace ls {
namespace {

// The folders the app keeps its files in, all below one home.
void pointHomeAt(QProcessEnvironment& environment, const QString& home) {
  // The XDG variables are set along with HOME because one inherited from the user's session would
  // take precedence over a path derived from HOME.
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
}

// A home whose library holds `articleCount` articles of the realistic library and whose onboarding
// is done, as a reader's would be. The app's own path rules find them: they read the environment.
void prepareHome(const QString& home, std::size_t articleCount) {
  // Starts out empty, so its keys are just the four variables set by pointHomeAt, and only those
  // are changed and put back below. This process's own environment is switched for the time being,
  // which affects any other code reading it meanwhile.
  QProcessEnvironment environment;
  pointHomeAt(environment, home);
  const QProcessEnvironment saved = QProcessEnvironment::systemEnvironment();
  for (const QString& key : environment.keys()) qputenv(key.toUtf8().constData(), environment.value(key).toUtf8());
  {
    const std::string path = AppServices::defaultDatabasePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (articleCount > 0) {
      realistic_library::Options library;
      library.articles = articleCount;
      realistic_library::fillFile(path, library);
    } else {
      // Opened only for its effect: the returned services are dropped at once, which leaves a
      // library file without articles behind.
      StoreShellServices::open(path, false, true);
    }
    UserDefaults defaults(UserDefaults::defaultPath(DistributionChannel::current().bundleIdentifier()));
    defaults.set("ls.beta.onboarding.status", Json("completed"));
  }
  for (const QString& key : environment.keys()) {
    // A variable that was not set before is removed and not set to an empty string, since code may
    // tell the two apart.
    if (saved.contains(key)) {
      qputenv(key.toUtf8().constData(), saved.value(key).toUtf8());
    } else {
      qunsetenv(key.toUtf8().constData());
    }
  }
}

// A time stays empty when the process did not print its line, so a missing time cannot be mistaken
// for zero.
struct RunTimes {
  std::optional<double> firstFrameMs;
  std::optional<double> settledMs;
  std::optional<double> longestStallMs;
};

RunTimes run(const QString& program, const QStringList& arguments, const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
  environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  pointHomeAt(environment, home);
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // Warnings of the child are discarded and kept out of standard output, which is parsed below.
  process.setStandardErrorFile(QProcess::nullDevice());
  // Taken before the start, so that creating the process and loading its libraries count towards
  // the measured time.
  const long long started = startup_probe::monotonicNs();
  process.start(program, arguments);
  RunTimes times;
  // False after two minutes, and also when the program could not be started. Both end in a result
  // without times, which the caller reports as no frame shown. The second wait collects the killed
  // process before its object is destroyed.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return times;
  }
  const auto lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const QStringList parts = line.split(QLatin1Char(' '));
    // Only lines of exactly two words whose second is a whole number are read, so other output of
    // the program is passed over.
    if (parts.size() != 2) continue;
    bool ok = false;
    const long long at = parts[1].toLongLong(&ok);
    if (!ok) continue;
    // First frame and settled are points in time and need the start subtracted: a start at
    // 5,000,000,000 and a frame at 5,250,000,000 give 250 ms. The stall is already a duration, so
    // it is only converted: 18,000,000 gives 18 ms.
    const double ms = static_cast<double>(at - started) / 1e6;
    if (parts[0] == QLatin1String("first-frame")) times.firstFrameMs = ms;
    if (parts[0] == QLatin1String("settled")) times.settledMs = ms;
    if (parts[0] == QLatin1String("longest-stall")) times.longestStallMs = static_cast<double>(at) / 1e6;
  }
  return times;
}

// Takes the upper of the two middle values when the count is even: of 7 values the one at index 3,
// of 4 the one at index 2. No values give 0. The vector is passed by value, so sorting leaves the
// caller's samples in their order.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

StartupMeasure measureStartup(const StartupMeasureOptions& options) {
  StartupMeasure measure;
  QTemporaryDir base;
  const QString emptyHome = base.filePath(QStringLiteral("empty"));
  const QString fullHome = base.filePath(QStringLiteral("full"));
  prepareHome(emptyHome, 0);
  prepareHome(fullHome, options.articleCount);

  struct Subject {
    QString program;
    QStringList arguments;
    QString home;
    const char* name;
    std::vector<double> firstFrames;
    std::vector<double> settled;
    std::vector<double> stalls;
  };
  const QStringList app{QStringLiteral("--first-frame")};
  // The results below are read by index, so the order of this list is fixed: empty window, empty
  // library, full library. The turning order picks subjects by index and never moves them.
  std::vector<Subject> subjects{{options.emptyWindowProgram, {}, emptyHome, "the empty window", {}, {}, {}},
                                {options.appProgram, app, emptyHome, "the app over an empty library", {}, {}, {}},
                                {options.appProgram, app, fullHome, "the app over the large library", {}, {}, {}}};
  // One untimed run each first (the page cache, the font cache); then the order turns each round
  // so that no subject always follows the same one.
  for (int round = -1; round < options.rounds; ++round) {
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      // Round -1 and round 0 both run in the order 0, 1, 2; round 1 runs 1, 2, 0 and round 2 runs
      // 2, 0, 1.
      Subject& subject = subjects[(i + static_cast<std::size_t>(std::max(round, 0))) % subjects.size()];
      const RunTimes times = run(subject.program, subject.arguments, subject.home);
      if (!times.firstFrameMs) {
        measure.problems.push_back(std::string(subject.name) + " showed no frame");
        continue;
      }
      // Comes after the check for a frame, so a failure in the untimed run is still reported while
      // its times are thrown away.
      if (round < 0) continue;
      subject.firstFrames.push_back(*times.firstFrameMs);
      if (times.settledMs) subject.settled.push_back(*times.settledMs);
      if (times.longestStallMs) subject.stalls.push_back(*times.longestStallMs);
    }
  }
  measure.emptyWindowMs = median(subjects[0].firstFrames);
  measure.emptyLibraryMs = median(subjects[1].firstFrames);
  measure.fullLibraryMs = median(subjects[2].firstFrames);
  measure.fullLibrarySettledMs = median(subjects[2].settled);
  measure.fullLibraryLongestStallMs = median(subjects[2].stalls);
  return measure;
}

int runAppForStartupMeasure(int argc, char** argv) {
  return runLarkspan(argc, argv, [](QQuickWindow& window, LarkspanMain& main) {
    startup_probe::atNextFrame(window, "first-frame", [&window, &main] {
      // The content and the library's rows come after the first frame; then the frame that shows
      // them. Meanwhile the poll's own delays tell how long the interface thread was busy at most.
      auto* poll = new QTimer(&window);
      // A coarse timer may be off by some percent to let wake-ups fall together, which would blur
      // the gaps measured here. The gaps include the 2 ms interval itself, so the reported stall
      // does not drop to zero even on an idle thread.
      poll->setTimerType(Qt::PreciseTimer);
      poll->setInterval(2);
      auto last = std::make_shared<long long>(startup_probe::monotonicNs());
      auto longest = std::make_shared<long long>(0);
      QObject::connect(poll, &QTimer::timeout, &window, [poll, last, longest, &window, &main] {
        const long long now = startup_probe::monotonicNs();
        *longest = std::max(*longest, now - *last);
        *last = now;
        if (!mainWindowSettled(window, main)) return;
        poll->stop();
        // The timer is in the middle of emitting its own signal here, so it is deleted later from
        // the event loop.
        poll->deleteLater();
        std::printf("longest-stall %lld\n", *longest);
        startup_probe::atNextFrame(window, "settled", [] { QCoreApplication::quit(); });
        // A settled window may have no reason to draw again, so a frame is requested. The hook is
        // installed first, so that it cannot miss that frame.
        window.update();
      });
      poll->start();
    });
  });
}

}  // namespace ls
