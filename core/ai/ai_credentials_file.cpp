/*
 * Turns a JSON file of AI keys into optional texts, or into a notice for the user when the file is
 * refused. A read first locates the file, then checks that it exists, then checks its owner and
 * mode, and only after that takes in the bytes and parses them, so the contents of a refused file
 * are not looked at. Parsing failures travel as exceptions and end in read, which logs the reason
 * and gives back empty values. Nothing but the logger is kept between calls, so each call examines
 * the file afresh.
 */
#include "core/ai/ai_credentials_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/text/text.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

const Logger& log() {
  static const Logger instance = logger("ai-credentials");
  return instance;
}

// Writes through the caller's pointers as it goes, so a section that fails halfway leaves its
// earlier texts set; parse relies on the exception to discard them. An empty text still counts as
// set. The error texts name the section and key, not the value, because they end up in the log.
void readSection(const Json& section, std::string_view name, std::optional<std::string>* apiKey,
                 std::optional<std::string>* authToken, std::optional<std::string>* model,
                 std::optional<std::string>* baseUrl) {
  if (!section.is_object()) throw AiCredentialsFileError("\"" + std::string(name) + "\" is not an object");
  for (const auto& [key, value] : section.items()) {
    std::optional<std::string>* target = key == "apiKey"      ? apiKey
                                         : key == "authToken" ? authToken
                                         : key == "model"     ? model
                                         : key == "baseUrl"   ? baseUrl
                                                              : nullptr;
    if (target == nullptr) {
      throw AiCredentialsFileError("unknown key \"" + key + "\" in \"" + std::string(name) + "\"");
    }
    if (!value.is_string()) {
      throw AiCredentialsFileError("\"" + std::string(name) + "." + key + "\" is not a text");
    }
    *target = value.get<std::string>();
  }
}

// Why the file may not be trusted, for the log and for the user.
struct Unsafety {
  std::string_view reason;
  std::string_view forUser;
};

// Gives the first check that fails, or nothing when all pass. stat follows symbolic links, so the
// owner and mode of the target count. Mode 0600 passes, 0640 stops at the read check, and 0666 is
// reported as writable because that check comes first.
std::optional<Unsafety> unsafety(const stdfs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return Unsafety{"it cannot be examined", "无法检查"};
  if (!S_ISREG(info.st_mode)) return Unsafety{"it is not a regular file", "不是普通文件"};
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return Unsafety{"it belongs to another user", "属于其他用户"};
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Unsafety{"other users can write it", "其他用户可以修改"};
  if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) return Unsafety{"other users can read it", "其他用户可以读取"};
  return std::nullopt;
}

// The error_code form keeps exists from throwing; a path that cannot be examined counts as
// missing.
bool fileExists(const stdfs::path& path) {
  std::error_code error;
  return stdfs::exists(path, error);
}

}  // namespace

AiCredentialsFile::Folders AiCredentialsFile::foldersOf(const AiEnvironment& environment) {
  Folders folders;
  // An empty HOME counts as unset: joined to it, the ".config" path would be relative and lead
  // into the current folder.
  if (const auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
    folders.home = stdfs::path(home->second);
  }
  return folders;
}

bool AiCredentialsFile::isDisabled(const AiEnvironment& environment) {
  const auto found = environment.find("LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS");
  if (found == environment.end()) return false;
  // " Off " becomes "off" and leaves the file in use, "1" turns it off, and a blank value is the
  // same as no variable.
  const std::string value = text::asciiLower(text::trimWhitespace(found->second));
  return !value.empty() && value != "0" && value != "false" && value != "no" && value != "off";
}

std::optional<stdfs::path> AiCredentialsFile::locate(const AiEnvironment& environment, const Folders& folders) {
  if (isDisabled(environment)) return std::nullopt;
  // Returned without a look at the disk, so that read can report a named file that is missing. The
  // home file is optional, and its absence stays silent.
  if (const auto named = firstNonBlank(environment, {"LARKSPAN_AI_CREDENTIALS"})) return stdfs::path(*named);
  if (folders.home) {
    const stdfs::path file = *folders.home / ".config" / "larkspan" / "ai-credentials.json";
    if (fileExists(file)) return file;
  }
  return std::nullopt;
}

// A section left out keeps its four fields empty, so "{}" is accepted and gives no values.
ClaudeConfigValues AiCredentialsFile::parse(std::string_view json) {
  const std::optional<Json> root = parseJson(json);
  if (!root) throw AiCredentialsFileError("it is not valid JSON");
  if (!root->is_object()) throw AiCredentialsFileError("it is not a JSON object");
  ClaudeConfigValues values;
  for (const auto& [key, section] : root->items()) {
    if (key == "primary") {
      readSection(section, key, &values.apiKey, &values.authToken, &values.model, &values.baseUrl);
    } else if (key == "secondary") {
      readSection(section, key, &values.secondaryApiKey, &values.secondaryAuthToken, &values.secondaryModel,
                  &values.secondaryBaseUrl);
    } else {
      throw AiCredentialsFileError("unknown key \"" + key + "\"");
    }
  }
  return values;
}

AiCredentialsFile::Reading AiCredentialsFile::read(const AiEnvironment& environment, const Folders& folders) {
  const std::optional<stdfs::path> file = locate(environment, folders);
  if (!file) return {};
  const std::string shown = file->string();
  if (!fileExists(*file)) {
    log().error("AI credentials file " + shown + " named by LARKSPAN_AI_CREDENTIALS does not exist; ignored");
    return {{}, "AI 凭据文件 " + shown + " 不存在，已忽略。"};
  }
  if (const auto found = unsafety(*file)) {
    log().error("AI credentials file " + shown + " ignored: " + std::string(found->reason));
    return {{}, "AI 凭据文件 " + shown + " " + std::string(found->forUser) +
                    "，已忽略；请确认它属于你，并用 chmod 600 改为仅自己可读写。"};
  }
  try {
    const std::optional<std::string> bytes = fs::readFile(*file);
    if (!bytes) return {};
    return {parse(*bytes), std::nullopt};
  } catch (const AiCredentialsFileError& error) {
    // Caught ahead of std::exception, its base, so that a wrong shape and a failed read get
    // different log lines. Both then reach the shared notice below, which leaves the details to
    // the log.
    log().error("AI credentials file " + shown + " ignored: " + error.what());
  } catch (const std::exception& error) {
    log().error("AI credentials file " + shown + " could not be read: " + error.what());
  }
  return {{}, "AI 凭据文件 " + shown + " 无法读取或格式不对，已忽略。"};
}

AiCredentialsFile::Reading AiCredentialsFile::read(const AiEnvironment& environment) {
  return read(environment, foldersOf(environment));
}

ClaudeConfigValues AiCredentialsFile::load(const AiEnvironment& environment, const Folders& folders) {
  return read(environment, folders).values;
}

ClaudeConfigValues AiCredentialsFile::load(const AiEnvironment& environment) {
  return load(environment, foldersOf(environment));
}

}  // namespace ls
