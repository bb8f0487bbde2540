/*
 * Runs the bundled removal script under bash and turns what it prints into a checked report. The
 * path goes from `bundledScript`, which finds the script, through `run`, which collects exit
 * status and both streams, to `decode`, which checks the JSON's shape, and `validatesCategories`,
 * which checks that its figures agree. `runScript` ties the last three together and turns a bad
 * report or a failed exit into one of two user-facing failures. Errors raised by the runner itself
 * pass through it unchanged.
 */
#include "app/onboarding/complete_data_removal_runner.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <qcoro/qcorosignal.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <set>

namespace ls {
namespace {

using nlohmann::json;

// Returns a reference into `object`, so the object has to outlive the result. A missing key
// throws, which `runScript` ends up reporting as an unverifiable result.
const json& required(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error(std::string("missing \"") + key + "\"");
  return *it;
}

// Whole numbers within the signed 64-bit range only.
std::int64_t wholeNumber(const json& value) {
  if (value.is_number_integer()) {
    // The parser keeps non-negative integers as unsigned, and `is_number_integer` accepts those
    // too. Without this test 9223372036854775808, one above INT64_MAX, would turn negative in the
    // conversion below. A value such as 1.0 is a float to the parser and is refused at the end.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      throw std::runtime_error("a number is out of range");
    }
    return value.get<std::int64_t>();
  }
  throw std::runtime_error("a number is not a whole number");
}

std::string textOf(const json& value) {
  if (!value.is_string()) throw std::runtime_error("a text member is not a string");
  return value.get<std::string>();
}

// The variables the script needs to find this user's folders, session bus and language; nothing
// that makes bash run other code before the script (BASH_ENV, ENV) or changes what it runs (PATH).
QProcessEnvironment scriptEnvironment() {
  const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
  QProcessEnvironment environment;
  for (const char* name : {"HOME", "USER", "LOGNAME", "LANG", "LC_ALL", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                           "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "TMPDIR"}) {
    const QString key = QString::fromLatin1(name);
    // A variable that is not set stays unset instead of becoming an empty string, which a script
    // can tell apart.
    if (inherited.contains(key)) environment.insert(key, inherited.value(key));
  }
  // PATH is not in the list above, so this fixed value is the only one the script sees.
  environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
  return environment;
}

}  // namespace

// Uses the `u8` literal so that the file name is read as UTF-8 whatever the narrow encoding is.
// The `error_code` overload keeps a missing or unreadable folder from throwing; both give none, as
// does a directory of that name.
std::optional<std::filesystem::path> CompleteDataRemovalProcessRunner::bundledScript(
    const std::filesystem::path& resourcesDirectory) {
  const auto script = resourcesDirectory / std::filesystem::path(u8"卸载栖铃.command");
  std::error_code error;
  if (!std::filesystem::is_regular_file(script, error)) return std::nullopt;
  return script;
}

// Throws only when there is no script or bash does not start. A script that runs and fails is
// returned as ordinary output, and the caller judges its status.
QCoro::Task<CompleteDataRemovalCommandOutput> CompleteDataRemovalProcessRunner::run(std::vector<std::string> arguments) {
  if (!scriptURL_) {
    throw CompleteDataRemovalRunnerError(CompleteDataRemovalRunnerError::scriptUnavailable,
                                         "the removal script is not in the app's resources");
  }
  auto process = std::make_unique<QProcess>();
  // The script path comes first, so bash takes it as the file to run and hands the rest to it as
  // positional parameters. Passing a list means no shell splits or expands them, and a path with
  // spaces stays one argument.
  QStringList list{QString::fromStdString(scriptURL_->string())};
  for (const auto& argument : arguments) list << QString::fromStdString(argument);
  process->setProgram(QStringLiteral("/bin/bash"));
  process->setArguments(list);
  process->setProcessEnvironment(scriptEnvironment());
  // A script that tries to read input gets end of file at once instead of waiting for an answer
  // nobody can give.
  process->setStandardInputFile(QProcess::nullDevice());
  // QProcess reads both pipes as data arrives, so a chatty script cannot stall on a full pipe.
  process->start();
  if (!process->waitForStarted(-1)) {
    throw CompleteDataRemovalRunnerError(CompleteDataRemovalRunnerError::startFailed,
                                         "/bin/bash could not be started: " + process->errorString().toStdString());
  }
  // Awaiting `finished` after it has been emitted would never resume, so a process that has
  // already ended skips the wait.
  if (process->state() != QProcess::NotRunning) {
    co_await qCoro(process.get(), &QProcess::finished);
  }
  CompleteDataRemovalCommandOutput output;
  // A process ended by a signal has no meaningful exit code. The -1 stands in for it and counts as
  // a failure, because `runScript` accepts only 0.
  output.terminationStatus = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  output.standardOutput = process->readAllStandardOutput().toStdString();
  output.standardError = process->readAllStandardError().toStdString();
  co_return output;
}

// Checks types and presence only; whether the values make sense together is left to
// `validatesCategories`. Members it does not ask for are ignored.
CompleteDataRemovalScriptPayload CompleteDataRemovalScriptPayload::decode(const std::string& text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& error) {
    throw std::runtime_error(std::string("not one JSON value: ") + error.what());
  }
  if (!root.is_object()) throw std::runtime_error("the report is not an object");
  CompleteDataRemovalScriptPayload payload;
  payload.version = wholeNumber(required(root, "version"));
  payload.mode = textOf(required(root, "mode"));
  const json& success = required(root, "success");
  if (!success.is_boolean()) throw std::runtime_error("\"success\" is not a Boolean");
  payload.success = success.get<bool>();
  payload.totalByteCount = wholeNumber(required(root, "totalByteCount"));
  const json& categories = required(root, "categories");
  if (!categories.is_array()) throw std::runtime_error("\"categories\" is not an array");
  for (const json& record : categories) {
    if (!record.is_object()) throw std::runtime_error("a category is not an object");
    Category category;
    category.id = textOf(required(record, "id"));
    category.title = textOf(required(record, "title"));
    category.detail = textOf(required(record, "detail"));
    category.status = textOf(required(record, "status"));
    auto bytes = record.find("byteCount");
    // An absent count and a null one both leave the field empty, which is different from 0. Any
    // other value that is not a whole number still throws.
    if (bytes != record.end() && !bytes->is_null()) category.byteCount = wholeNumber(*bytes);
    payload.categories.push_back(std::move(category));
  }
  return payload;
}

CompleteDataRemovalInventory CompleteDataRemovalScriptPayload::inventory() const {
  CompleteDataRemovalInventory inventory;
  for (const auto& category : categories) {
    // The braces fill the fields by position, so the order has to match the declaration of
    // `CompleteDataRemovalCategory`. The status is dropped here; a category of unavailable size
    // remains recognisable by its empty count.
    inventory.categories.push_back({category.id, category.title, category.detail, category.byteCount});
  }
  inventory.totalByteCount = totalByteCount;
  return inventory;
}

// Holds the rules for both modes: at least one category, unique non-empty ids and a total that is
// not negative, then the rules of the mode. A mode other than the two known ones fails.
bool CompleteDataRemovalReport::validatesCategories(
    const std::vector<CompleteDataRemovalScriptPayload::Category>& categories, std::int64_t totalByteCount,
    const std::string& mode) {
  if (categories.empty() || totalByteCount < 0) return false;
  std::set<std::string> ids;
  for (const auto& category : categories) {
    if (category.id.empty()) return false;
    ids.insert(category.id);
  }
  // The set drops duplicates, so two categories that share an id leave it with 1 entry against 2
  // and the report is refused.
  if (ids.size() < categories.size()) return false;
  if (mode == "inventory") {
    std::int64_t sum = 0;
    for (const auto& category : categories) {
      if (category.status == "present" || category.status == "missing") {
        if (!category.byteCount || *category.byteCount < 0) return false;
        // The sum is checked for overflow because signed overflow is undefined and a wrapped sum
        // could match the total by accident.
        if (__builtin_add_overflow(sum, *category.byteCount, &sum)) return false;
      } else if (category.status == "size_unavailable") {
        if (category.byteCount) return false;
      } else {
        return false;
      }
    }
    // Categories of unavailable size add nothing. With counts of 300 present, 0 missing and one
    // unavailable, only a total of 300 passes.
    return sum == totalByteCount;
  }
  // After a purge nothing may be left: the total is 0, every category is removed or was missing,
  // and a count, where given, is 0.
  if (mode == "purge") {
    if (totalByteCount != 0) return false;
    for (const auto& category : categories) {
      if (category.status != "removed" && category.status != "missing") return false;
      if (category.byteCount && *category.byteCount != 0) return false;
    }
    return true;
  }
  return false;
}

// The arguments are taken by value so that they live in the coroutine across its wait. The runner
// is held by reference and has to outlive the task.
QCoro::Task<CompleteDataRemovalScriptPayload> CompleteDataRemovalReport::runScript(
    CompleteDataRemovalCommandRunning& runner, std::vector<std::string> arguments, std::string expectedMode) {
  // Stands outside the `try` so that a missing script or a failed start reaches the caller as the
  // runner's own error and not as an unverifiable report.
  const CompleteDataRemovalCommandOutput output = co_await runner.run(std::move(arguments));
  CompleteDataRemovalScriptPayload payload;
  try {
    payload = CompleteDataRemovalScriptPayload::decode(output.standardOutput);
  } catch (const std::exception&) {
    throw CompleteDataRemovalFailure(unverifiable);
  }
  // The version and mode are compared first, so the category rules run only for the mode the
  // caller asked for. A purge report cannot pass for an inventory.
  if (payload.version != 1 || payload.mode != expectedMode ||
      !validatesCategories(payload.categories, payload.totalByteCount, payload.mode)) {
    throw CompleteDataRemovalFailure(unverifiable);
  }
  // Only a report that passed its checks is judged by the exit status.
  if (output.terminationStatus != 0) throw CompleteDataRemovalFailure(unfinished);
  co_return payload;
}

}  // namespace ls
