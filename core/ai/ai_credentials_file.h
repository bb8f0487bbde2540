#pragma once

// The local AI credentials file: a JSON object with up to two sections, each with up to four
// texts, for people who keep their keys in a file rather than in the environment:
//
//   {"primary":   {"apiKey": "…", "authToken": "…", "model": "…", "baseUrl": "…"},
//    "secondary": {"apiKey": "…", "authToken": "…", "model": "…", "baseUrl": "…"}}
//
// Where it is looked for, first hit wins: the path in LARKSPAN_AI_CREDENTIALS (that path alone
// when the variable is set); ".config/larkspan/ai-credentials.json" in the home folder;
// "local/ai-credentials.json" in the current folder or one of its three nearest parents. A
// non-blank LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS other than "0", "false", "no" or "off" turns the
// file off.
//
// The file is read strictly: anything but that shape (another key, a value that is not a text)
// makes the whole file count as absent. A file that another user could change (owned by someone
// other than this user or root, or writable by group or others) is ignored too, since whoever can
// write it decides where the keys are sent. Each refusal is logged with the path and the reason,
// never with a value.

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
  // Where the home and current folders are; the defaults come from the environment's HOME and
  // the process.
  struct Folders {
    std::optional<std::filesystem::path> home;
    std::filesystem::path currentDirectory;
  };
  static Folders foldersOf(const AiEnvironment& environment);

  static bool isDisabled(const AiEnvironment& environment);
  // The file that would be read: the first candidate that exists (the named path even when it
  // does not); nothing when the file is turned off or none exists.
  static std::optional<std::filesystem::path> locate(const AiEnvironment& environment, const Folders& folders);
  // The located file's values; nothing found, turned off, unsafe or unreadable gives no values.
  // Never throws.
  static ClaudeConfigValues load(const AiEnvironment& environment, const Folders& folders);
  static ClaudeConfigValues load(const AiEnvironment& environment);
  // Strict reading of the file's text; throws AiCredentialsFileError with the reason.
  static ClaudeConfigValues parse(std::string_view json);
  // Why the file may not be trusted (another user could change it, or it is no regular file);
  // nothing when it may.
  static std::optional<std::string> unsafeReason(const std::filesystem::path& file);
};

}  // namespace ls
