#pragma once

// AppleScript through the system's osascript program, where there is one: the script goes to it as
// arguments (one "-e" per line), never through a shell, and its answer comes back on its
// standard output. Where there is no osascript (Linux), running a script fails with a message
// that says so.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ls::Osascript {

// The automationFailed message when no osascript is found.
inline constexpr std::string_view unavailableMessage =
    "applescript_unavailable: osascript was not found on PATH, so AppleScript cannot run on this system";
// The messages of a script the program refuses, and of a failure without a message of its own.
inline constexpr std::string_view sourceRefusedMessage = "AppleScript source compilation failed";
inline constexpr std::string_view executionFailedMessage = "AppleScript execution failed";

// The first executable "osascript" in the absolute folders of $PATH.
std::optional<std::filesystem::path> find();

// Runs the script and returns its result text; throws ChromeCaptureError automationFailed with
// osascript's error message, or with one of the messages above. Blocks until the program ends.
std::string run(const std::string& script);

// The error message in osascript's standard error ("12:20: execution error: <message> (-1728)"),
// without the position, the kind and the error number; nothing when it is not in that form.
std::optional<std::string> errorMessage(std::string_view standardError);
// The result as osascript prints it, without the one line feed it adds.
std::string resultText(std::string_view standardOutput);

}  // namespace ls::Osascript
