#pragma once

// Runs the removal script shipped in the bundle ("/bin/bash <script> inventory --json" for the
// preview, "... purge --yes" for the purge) and checks the one JSON report it prints.

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ls {

struct CompleteDataRemovalCommandOutput {
  int terminationStatus = 0;
  std::string standardOutput;
  std::string standardError;
};

class CompleteDataRemovalCommandRunning {
 public:
  virtual ~CompleteDataRemovalCommandRunning() = default;
  virtual QCoro::Task<CompleteDataRemovalCommandOutput> run(std::vector<std::string> arguments) = 0;
};

class CompleteDataRemovalRunnerError : public std::runtime_error {
 public:
  enum Kind { scriptUnavailable, startFailed };
  CompleteDataRemovalRunnerError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
  Kind kind;
};

// A user-facing failure; `what()` is its message.
class CompleteDataRemovalFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  std::string message() const { return what(); }
};

class CompleteDataRemovalProcessRunner : public CompleteDataRemovalCommandRunning {
 public:
  explicit CompleteDataRemovalProcessRunner(std::optional<std::filesystem::path> scriptURL)
      : scriptURL_(std::move(scriptURL)) {}
  // The script of the running bundle, "卸载栖铃.command" in its Resources; none when missing.
  static std::optional<std::filesystem::path> bundledScript(const std::filesystem::path& resourcesDirectory);

  // Runs the script with a minimal environment (no BASH_ENV or ENV, a fixed PATH), both streams
  // drained while it runs; no time limit. Throws CompleteDataRemovalRunnerError.
  QCoro::Task<CompleteDataRemovalCommandOutput> run(std::vector<std::string> arguments) override;

  const std::optional<std::filesystem::path>& scriptURL() const { return scriptURL_; }

 private:
  std::optional<std::filesystem::path> scriptURL_;
};

struct CompleteDataRemovalCategory {
  std::string id;
  std::string title;
  std::string detail;
  std::optional<std::int64_t> byteCount;
  friend bool operator==(const CompleteDataRemovalCategory&, const CompleteDataRemovalCategory&) = default;
};

struct CompleteDataRemovalInventory {
  std::vector<CompleteDataRemovalCategory> categories;
  std::int64_t totalByteCount = 0;
  friend bool operator==(const CompleteDataRemovalInventory&, const CompleteDataRemovalInventory&) = default;
};

struct CompleteDataRemovalScriptPayload {
  struct Category {
    std::string id;
    std::string title;
    std::string detail;
    std::optional<std::int64_t> byteCount;
    std::string status;
  };
  std::int64_t version = 0;
  std::string mode;
  bool success = false;
  std::int64_t totalByteCount = 0;
  std::vector<Category> categories;

  // Throws std::runtime_error for anything but one object of the report's shape.
  static CompleteDataRemovalScriptPayload decode(const std::string& json);
  CompleteDataRemovalInventory inventory() const;
};

namespace CompleteDataRemovalReport {
inline constexpr const char* unverifiable = "清理工具返回的结果无法验证。请重试。";
inline constexpr const char* unfinished = "清理工具报告了未完成项目。请重试。";

bool validatesCategories(const std::vector<CompleteDataRemovalScriptPayload::Category>& categories,
                         std::int64_t totalByteCount, const std::string& mode);
// Runs the runner and returns the checked report; throws CompleteDataRemovalFailure for a report
// that fails its checks or a run that left work undone, and passes the runner's errors up.
QCoro::Task<CompleteDataRemovalScriptPayload> runScript(CompleteDataRemovalCommandRunning& runner,
                                                        std::vector<std::string> arguments, std::string expectedMode);
}  // namespace CompleteDataRemovalReport

}  // namespace ls
