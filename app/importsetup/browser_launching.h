#pragma once

// Starting a browser the app names on this platform, where applications have no bundle identifiers
// to be launched by: each known browser has its commands, and the first one found on PATH starts it.

#include <QStringList>

#include <string>
#include <string_view>

namespace ls::BrowserLaunching {

// The command on PATH that starts the browser with that name (compared trimmed and case-blind)
// or bundle identifier: Google Chrome or Chromium; empty when it is not installed or unknown.
std::string locate(std::string_view name, std::string_view bundleIdentifier = {});
// Starts the browser detached with the arguments; false when it is not installed or did not start.
bool launch(std::string_view name, std::string_view bundleIdentifier = {}, const QStringList& arguments = {});

}  // namespace ls::BrowserLaunching
