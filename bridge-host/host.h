#pragma once

// The native-messaging host's whole life: wait for the extension's ready message, open the private
// socket in the channel's folder, then relay the app's connections, several side by side (the
// extension answering one request at a time), until a signal, the end of standard input (the
// browser has gone), the data-removal sentinel or a fatal error ends the process.

#include <filesystem>
#include <string>

namespace ls {

// The executable as the kernel knows it (symbolic links resolved); argv[0] when /proc is missing.
std::filesystem::path hostExecutablePath(const char* argv0);

// Never returns: exits with status 0 on SIGINT, SIGTERM, the end of standard input (within a
// second) or the sentinel; throws on a fatal error,
// whose description the entry prints before exiting with status 1.
[[noreturn]] void run(const std::filesystem::path& executable);

// Writes the text and a line feed to standard error in one write.
void writeErrorLine(const std::string& text);

}  // namespace ls
