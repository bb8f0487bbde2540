/*
 * Turns a browser's name or bundle identifier into a program found on PATH and starts it detached.
 * The lookup runs in two stages: a fixed table yields the commands of a known browser, then PATH
 * decides which of them exists here. An unknown browser and one that is not installed both end as
 * an empty program, and then no process is started.
 */
#include "app/importsetup/browser_launching.h"

#include <QProcess>
#include <QStandardPaths>

#include <array>

#include "core/text/text.h"

namespace ls::BrowserLaunching {
namespace {

struct Browser {
  std::string_view name;  // lower case
  std::string_view bundleIdentifier;
  std::array<std::string_view, 2> commands;
};

constexpr Browser kBrowsers[] = {
    {"google chrome", "com.google.Chrome", {"google-chrome", "google-chrome-stable"}},
    {"chromium", "org.chromium.Chromium", {"chromium", "chromium-browser"}},
};

// The known browser with that name (compared trimmed and case-blind) or bundle identifier.
const Browser* find(std::string_view name, std::string_view bundleIdentifier) {
  // Only the wanted name is lowered, so the names in the table must be lower case already: "
  // Google Chrome " becomes "google chrome" and matches.
  const std::string wanted = text::toLower(text::trimWhitespace(name));
  for (const Browser& browser : kBrowsers) {
    // An empty identifier is the default argument and means "not given", so it takes no part in
    // the comparison.
    if (browser.name == wanted || (!bundleIdentifier.empty() && browser.bundleIdentifier == bundleIdentifier))
      return &browser;
  }
  return nullptr;
}

}  // namespace

std::string locate(std::string_view name, std::string_view bundleIdentifier) {
  const Browser* browser = find(name, bundleIdentifier);
  if (!browser) return {};
  // The order in the table is the preference: google-chrome-stable is looked up only when
  // google-chrome is not on PATH.
  for (std::string_view command : browser->commands) {
    const QString found = QStandardPaths::findExecutable(QString::fromUtf8(command.data(), qsizetype(command.size())));
    if (!found.isEmpty()) return found.toStdString();
  }
  return {};
}

bool launch(std::string_view name, std::string_view bundleIdentifier, const QStringList& arguments) {
  const std::string program = locate(name, bundleIdentifier);
  return !program.empty() && QProcess::startDetached(QString::fromStdString(program), arguments);
}

}  // namespace ls::BrowserLaunching
