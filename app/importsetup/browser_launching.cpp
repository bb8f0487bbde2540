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
    {"brave browser", "com.brave.Browser", {"brave-browser", "brave"}},
    {"microsoft edge", "com.microsoft.edgemac", {"microsoft-edge", "microsoft-edge-stable"}},
    {"vivaldi", "com.vivaldi.Vivaldi", {"vivaldi", "vivaldi-stable"}},
};

}  // namespace

std::vector<std::string> commands(std::string_view name, std::string_view bundleIdentifier) {
  const std::string wanted = text::toLower(text::trimWhitespace(name));
  for (const Browser& browser : kBrowsers) {
    if (browser.name != wanted && (bundleIdentifier.empty() || browser.bundleIdentifier != bundleIdentifier)) continue;
    return {std::string(browser.commands[0]), std::string(browser.commands[1])};
  }
  return {};
}

std::string locate(std::string_view name, std::string_view bundleIdentifier) {
  for (const std::string& command : commands(name, bundleIdentifier)) {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(command));
    if (!found.isEmpty()) return found.toStdString();
  }
  return {};
}

bool launch(std::string_view name, std::string_view bundleIdentifier, const QStringList& arguments) {
  const std::string program = locate(name, bundleIdentifier);
  return !program.empty() && QProcess::startDetached(QString::fromStdString(program), arguments);
}

}  // namespace ls::BrowserLaunching
