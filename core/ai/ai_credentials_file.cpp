#include "core/ai/ai_credentials_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <system_error>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/text/text.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

constexpr int kParentsSearched = 3;

const Logger& log() {
  static const Logger instance = logger("ai-credentials");
  return instance;
}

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

bool fileExists(const stdfs::path& path) {
  std::error_code error;
  return stdfs::exists(path, error);
}

}  // namespace

AiCredentialsFile::Folders AiCredentialsFile::foldersOf(const AiEnvironment& environment) {
  Folders folders;
  if (const auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
    folders.home = stdfs::path(home->second);
  }
  std::error_code error;
  folders.currentDirectory = stdfs::current_path(error);
  return folders;
}

bool AiCredentialsFile::isDisabled(const AiEnvironment& environment) {
  const auto found = environment.find("LARKSPAN_DISABLE_LOCAL_AI_CREDENTIALS");
  if (found == environment.end()) return false;
  const std::string value = text::asciiLower(text::trimWhitespace(found->second));
  return !value.empty() && value != "0" && value != "false" && value != "no" && value != "off";
}

std::optional<stdfs::path> AiCredentialsFile::locate(const AiEnvironment& environment, const Folders& folders) {
  if (isDisabled(environment)) return std::nullopt;
  if (const auto named = firstNonBlank(environment, {"LARKSPAN_AI_CREDENTIALS"})) return stdfs::path(*named);
  if (folders.home) {
    const stdfs::path file = *folders.home / ".config" / "larkspan" / "ai-credentials.json";
    if (fileExists(file)) return file;
  }
  if (!folders.currentDirectory.empty()) {
    stdfs::path folder = folders.currentDirectory;
    for (int level = 0; level <= kParentsSearched; ++level) {
      const stdfs::path file = folder / "local" / "ai-credentials.json";
      if (fileExists(file)) return file;
      if (!folder.has_parent_path() || folder.parent_path() == folder) break;
      folder = folder.parent_path();
    }
  }
  return std::nullopt;
}

std::optional<std::string> AiCredentialsFile::unsafeReason(const stdfs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::string("it cannot be examined");
  if (!S_ISREG(info.st_mode)) return std::string("it is not a regular file");
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return std::string("it belongs to another user");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string("other users can write it");
  return std::nullopt;
}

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

ClaudeConfigValues AiCredentialsFile::load(const AiEnvironment& environment, const Folders& folders) {
  const std::optional<stdfs::path> file = locate(environment, folders);
  if (!file) return {};
  const std::string shown = file->string();
  if (!fileExists(*file)) {
    log().error("AI credentials file " + shown + " named by LARKSPAN_AI_CREDENTIALS does not exist; ignored");
    return {};
  }
  if (const auto reason = unsafeReason(*file)) {
    log().error("AI credentials file " + shown + " ignored: " + *reason);
    return {};
  }
  try {
    const std::optional<std::string> bytes = fs::readFile(*file);
    if (!bytes) return {};
    return parse(*bytes);
  } catch (const AiCredentialsFileError& error) {
    log().error("AI credentials file " + shown + " ignored: " + error.what());
  } catch (const std::exception& error) {
    log().error("AI credentials file " + shown + " could not be read: " + error.what());
  }
  return {};
}

ClaudeConfigValues AiCredentialsFile::load(const AiEnvironment& environment) {
  return load(environment, foldersOf(environment));
}

}  // namespace ls
