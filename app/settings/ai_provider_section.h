#pragma once

// The three AI sections: the primary provider, the fallback provider and this month's usage.
// Models and base URLs are form fields; keys and tokens live in the keyring only. A stored secret
// is never loaded into a field: the form says that one is saved (with its last four characters
// when it is long enough that they give nothing away), a blank field keeps it, a typed one
// replaces it, and "清除" empties it at the next save. Saving stores all eight values or none
// and says when the keyring refused them; a connection test sends one short question to exactly
// what the form holds. Keyring reads, saves and tests run off the interface thread.

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ai_credentials_file.h"
#include "core/ai/ai_environment.h"
#include "core/ai/ask_ai_usage_store.h"
#include "core/ai/claude_config.h"
#include "core/ai/claude_config_resolver.h"

namespace ls {

// What the form may show of a stored secret.
namespace SecretHint {
// "已保存 · 末四位 wxyz" for a secret of at least 12 ASCII characters, "已保存" for any other
// stored one, "" for none.
std::string describe(const std::optional<std::string>& stored);
}  // namespace SecretHint

class AiProviderSection : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY changed FINAL)
  Q_PROPERTY(QString defaultsCaption READ defaultsCaption CONSTANT FINAL)
  Q_PROPERTY(QString secondaryDefaultsCaption READ secondaryDefaultsCaption CONSTANT FINAL)
  Q_PROPERTY(QString keyField READ keyField WRITE setKeyField NOTIFY changed FINAL)
  Q_PROPERTY(QString tokenField READ tokenField WRITE setTokenField NOTIFY changed FINAL)
  Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed FINAL)
  Q_PROPERTY(QString baseUrl READ baseUrl WRITE setBaseUrl NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryKeyField READ secondaryKeyField WRITE setSecondaryKeyField NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryTokenField READ secondaryTokenField WRITE setSecondaryTokenField NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryModel READ secondaryModel WRITE setSecondaryModel NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryBaseUrl READ secondaryBaseUrl WRITE setSecondaryBaseUrl NOTIFY changed FINAL)
  // What is stored of each secret ("" when nothing), in the order key, token, secondary key,
  // secondary token; "将在保存时清除" once cleared.
  Q_PROPERTY(QString keyHint READ keyHint NOTIFY changed FINAL)
  Q_PROPERTY(QString tokenHint READ tokenHint NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryKeyHint READ secondaryKeyHint NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryTokenHint READ secondaryTokenHint NOTIFY changed FINAL)
  Q_PROPERTY(bool saved READ saved NOTIFY changed FINAL)
  Q_PROPERTY(bool busy READ busy NOTIFY changed FINAL)
  Q_PROPERTY(QString saveError READ saveError NOTIFY changed FINAL)
  Q_PROPERTY(QString secondarySaveError READ secondarySaveError NOTIFY changed FINAL)
  // "idle", "testing", "ok" or "failed", and the line shown for it.
  Q_PROPERTY(QString connectionState READ connectionState NOTIFY changed FINAL)
  Q_PROPERTY(QString connectionText READ connectionText NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryConnectionState READ secondaryConnectionState NOTIFY changed FINAL)
  Q_PROPERTY(QString secondaryConnectionText READ secondaryConnectionText NOTIFY changed FINAL)
  Q_PROPERTY(bool secondaryTestDisabled READ secondaryTestDisabled NOTIFY changed FINAL)
  Q_PROPERTY(QString usageLine READ usageLine NOTIFY usageChanged FINAL)
  Q_PROPERTY(QString lastProviderLine READ lastProviderLine NOTIFY usageChanged FINAL)

 public:
  // A base URL holding this word (any letter case) names the discontinued relay service.
  static constexpr std::string_view kDiscontinuedRelayMarker = "lumenrelay";

  enum class Secret { key, token, secondaryKey, secondaryToken };

  struct Dependencies {
    // The eight stored values (blocking; on a worker thread). Throws nothing.
    std::function<ClaudeConfigValues()> loadStored;
    // Stores all eight values or none; throws the first failure (blocking; on a worker thread).
    std::function<void(const ClaudeConfig&)> save;
    // One short question to the primary credentials of the config (blocking; on a worker
    // thread); throws ClaudeError-like failures whose what() is shown.
    std::function<std::string(const ClaudeConfig&)> ask;
    std::function<AskAiUsageSnapshot()> usage;
    AiEnvironment environment;
    // What the user should know about where keys come from: a credentials file that was refused,
    // a keyring that is missing (blocking; on a worker thread, after loadStored). Throws nothing.
    std::function<std::vector<std::string>()> notices;
  };

  explicit AiProviderSection(Dependencies dependencies, QObject* parent = nullptr);

  // The key's source, then each notice on a line of its own.
  QString statusMessage() const;
  static QString defaultsCaption();
  static QString secondaryDefaultsCaption();
  QString keyField() const { return fields_[0]; }
  QString tokenField() const { return fields_[1]; }
  QString model() const { return model_; }
  QString baseUrl() const { return baseUrl_; }
  QString secondaryKeyField() const { return fields_[2]; }
  QString secondaryTokenField() const { return fields_[3]; }
  QString secondaryModel() const { return secondaryModel_; }
  QString secondaryBaseUrl() const { return secondaryBaseUrl_; }
  void setKeyField(const QString& text);
  void setTokenField(const QString& text);
  void setModel(const QString& text);
  void setBaseUrl(const QString& text);
  void setSecondaryKeyField(const QString& text);
  void setSecondaryTokenField(const QString& text);
  void setSecondaryModel(const QString& text);
  void setSecondaryBaseUrl(const QString& text);
  QString keyHint() const { return hint(Secret::key); }
  QString tokenHint() const { return hint(Secret::token); }
  QString secondaryKeyHint() const { return hint(Secret::secondaryKey); }
  QString secondaryTokenHint() const { return hint(Secret::secondaryToken); }
  bool saved() const { return saved_; }
  bool busy() const { return busy_ > 0; }
  QString saveError() const { return saveError_; }
  QString secondarySaveError() const { return secondarySaveError_; }
  QString connectionState() const { return stateName(primary_.kind); }
  QString connectionText() const { return stateText(primary_); }
  QString secondaryConnectionState() const { return stateName(secondary_.kind); }
  QString secondaryConnectionText() const { return stateText(secondary_); }
  bool secondaryTestDisabled() const;
  QString usageLine() const { return usageLine_; }
  QString lastProviderLine() const { return lastProviderLine_; }

  // Fills both sections from what is stored (off the interface thread); finished() follows.
  Q_INVOKABLE void load();
  Q_INVOKABLE void clearSecret(int secret);
  Q_INVOKABLE void saveClaude();
  Q_INVOKABLE void saveSecondaryClaude();
  Q_INVOKABLE void testConnection();
  Q_INVOKABLE void testSecondaryConnection();
  Q_INVOKABLE void refreshUsage();

 signals:
  void changed();
  void usageChanged();
  // A load, save or test ended; for tests and the screenshots.
  void finished();

 private:
  struct ConnectionState {
    enum class Kind { idle, testing, ok, failed };
    Kind kind = Kind::idle;
    QString message;
  };

  static QString stateName(ConnectionState::Kind kind);
  static QString stateText(const ConnectionState& state);
  QString hint(Secret secret) const;
  void setField(Secret secret, const QString& text);
  using Notices = std::vector<std::string>;
  struct Loaded {
    ClaudeConfigValues stored;
    Notices notices;
  };
  void apply(const Loaded& loaded);
  void runSave(bool primary);
  void runTest(bool primary);

  Dependencies deps_;
  ClaudeSettingsDraft draft_;
  Notices notices_;
  std::array<QString, 4> fields_;
  std::array<std::string, 4> hints_;
  std::array<bool, 4> cleared_{};
  QString model_;
  QString baseUrl_;
  QString secondaryModel_;
  QString secondaryBaseUrl_;
  bool saved_ = false;
  int busy_ = 0;
  QString saveError_;
  QString secondarySaveError_;
  ConnectionState primary_;
  ConnectionState secondary_;
  QString usageLine_;
  QString lastProviderLine_;
};

}  // namespace ls
