#pragma once

// Starting a Chromium-family browser on this platform, where applications have no bundle
// identifiers to be launched by: each browser the app names has its commands, and the first one
// found on PATH starts it.

#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

namespace ls::BrowserLaunching {

// The commands of the browser with that name (compared trimmed and case-blind) or bundle
// identifier, the usual one first; none for a browser not in the table.
std::vector<std::string> commands(std::string_view name, std::string_view bundleIdentifier = {});
// The first of them on PATH; empty when the browser is not installed.
std::string locate(std::string_view name, std::string_view bundleIdentifier = {});
// Starts the browser detached with the arguments; false when it is not installed or did not start.
bool launch(std::string_view name, std::string_view bundleIdentifier = {}, const QStringList& arguments = {});

}  // namespace ls::BrowserLaunching
