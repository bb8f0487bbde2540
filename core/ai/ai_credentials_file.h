#pragma once

// The local AI credentials file: a JSON object with up to two sections, each with up to four
// texts, for people who keep their keys in a file rather than in the environment:
//
//   {"primary":   {"apiKey": "…", "authToken": "…", "model": "…", "baseUrl": "…"},
//    "secondary": {"apiKey": "…", "authToken": "…", "model": "…", "baseUrl": "…"}}
//
// Where it is looked for: the path in LARKSPAN_AI_CREDENTIALS when the variable is set, else
// ".config/larkspan/ai-credentials.json" in the home folder. Never the current folder or its
// parents: a file left there by a downloaded archive or a cloned project would decide where the
// user's keys and articles go. A non-blank LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS other than "0",
// "false", "no" or "off" turns the file off.
//
// The file is read strictly: anything but that shape (another key, a value that is not a text)
// makes the whole file count as absent. A file that another user could read or change (owned by
// someone other than this user or root, or readable or writable by group or others) is refused
// too: it holds keys, and whoever can write it decides where they are sent. Each refusal is
// logged with the path and the reason, never with a value, and has a notice for the user.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/ai/ai_environment.h"

namespace ls {

// Eight optional texts in the order of ClaudeConfig's fields.
struct ClaudeConfigValues {
  std::optional<std::string> apiKey;
  std::optional<std::string> authToken;
  std::optional<std::string> model;
  std::optional<std::string> baseUrl;
  std::optional<std::string> secondaryApiKey;
  std::optional<std::string> secondaryAuthToken;
  std::optional<std::string> secondaryModel;
  std::optional<std::string> secondaryBaseUrl;

  friend bool operator==(const ClaudeConfigValues&, const ClaudeConfigValues&) = default;
};

class AiCredentialsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AiCredentialsFile {
  // The home folder; from the environment's HOME by default.
  struct Folders {
    std::optional<std::filesystem::path> home;
  };
  static Folders foldersOf(const AiEnvironment& environment);

  // What reading the file gave: its values, and for a file that was refused or could not be
  // read, why, in words for the user.
  struct Reading {
    ClaudeConfigValues values;
    std::optional<std::string> notice;
  };

  static bool isDisabled(const AiEnvironment& environment);
  // The file that would be read: the named path (even when it does not exist), else the one in
  // the home folder when it exists; nothing when the file is turned off or there is none.
  static std::optional<std::filesystem::path> locate(const AiEnvironment& environment, const Folders& folders);
  // The located file; nothing found or turned off gives no values and no notice. Never throws.
  static Reading read(const AiEnvironment& environment, const Folders& folders);
  static Reading read(const AiEnvironment& environment);
  static ClaudeConfigValues load(const AiEnvironment& environment, const Folders& folders);
  static ClaudeConfigValues load(const AiEnvironment& environment);
  // Strict reading of the file's text; throws AiCredentialsFileError with the reason.
  static ClaudeConfigValues parse(std::string_view json);
};

}  // namespace ls
