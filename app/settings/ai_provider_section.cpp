/*
 * Backs the AI settings form, keeping edits in memory until a save. Loads, saves and tests follow
 * one path: values are copied on the interface thread, a worker combines them with the stored
 * secrets, and a completion handler updates the state and emits changed() and finished(). Loads
 * and saves end in apply(), which rebuilds the whole form, while a test changes only its own
 * connection state. Four arrays indexed by Secret hold what was typed, what is marked for clearing
 * and the hint for each stored secret.
 */
#include "app/settings/ai_provider_section.h"

#include <QPointer>

#include <algorithm>

#include "app/services/network_pool.h"
#include "app/settings/background_call.h"
#include "core/ai/ai_request_pacer.h"
#include "core/text/text.h"

namespace ls {

namespace SecretHint {

std::string describe(const std::optional<std::string>& stored) {
  if (!stored || text::isBlank(*stored)) return {};
  const std::string& secret = *stored;
  // Only printable ASCII passes, so that one byte is one character and the last four bytes cannot
  // cut a UTF-8 character in half.
  const bool ascii = std::all_of(secret.begin(), secret.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  // With 11 characters the form says only that a secret is saved; with 12, such as "abcdefghijkl",
  // it also shows "ijkl".
  if (!ascii || secret.size() < 12) return "已保存";
  return "已保存 · 末四位 " + secret.substr(secret.size() - 4);
}

}  // namespace SecretHint

namespace {

// The reference points into `values`, which must outlive its use.
const std::optional<std::string>& storedSecret(const ClaudeConfigValues& values, AiProviderSection::Secret secret) {
  switch (secret) {
    case AiProviderSection::Secret::key: return values.apiKey;
    case AiProviderSection::Secret::token: return values.authToken;
    case AiProviderSection::Secret::secondaryKey: return values.secondaryApiKey;
    case AiProviderSection::Secret::secondaryToken: return values.secondaryAuthToken;
  }
  // Reached only by a value outside the four enumerators.
  return values.apiKey;
}

// The order of the enumerators is the index into the typed, cleared and hint arrays, and also the
// number clearSecret() receives. The getters in the header use the same positions directly, so
// reordering the enum means changing them as well.
std::size_t slot(AiProviderSection::Secret secret) { return static_cast<std::size_t>(secret); }

// What a secret is sent or stored as: the typed text (a primary key trimmed), else nothing when
// the user cleared it, else what is stored.
std::string formSecret(AiProviderSection::Secret secret, const std::array<std::string, 4>& typed,
                       const std::array<bool, 4>& cleared, const ClaudeConfigValues& stored) {
  const std::string& text = typed[slot(secret)];
  if (!text.empty()) {
    if (secret == AiProviderSection::Secret::key && !text::isBlank(text)) return text::trimWhitespace(text);
    return text;
  }
  // The mark counts only when nothing was typed. An empty result here makes the save store an
  // empty secret, while an unmarked empty field falls through to the stored one.
  if (cleared[slot(secret)]) return {};
  return storedSecret(stored, secret).value_or("");
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

AiProviderSection::AiProviderSection(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  // Until load() has finished the form shows plain defaults; the environment is first taken into
  // account in apply().
  draft_ = ClaudeSettingsDraft::resolve(std::nullopt, std::nullopt, std::nullopt, {});
  model_ = QString::fromUtf8(ClaudeConfig::defaultModel.data(), int(ClaudeConfig::defaultModel.size()));
  baseUrl_ = QString::fromUtf8(ClaudeConfig::defaultBaseUrl.data(), int(ClaudeConfig::defaultBaseUrl.size()));
  refreshUsage();
}

QString AiProviderSection::defaultsCaption() {
  const std::string host = ClaudeConfig::providerLabel(ClaudeConfig::defaultBaseUrl, "");
  // Dividing one duration by another gives a plain count, so an interval of 250 ms would be shown
  // as 4 articles a second. The caption thus follows the pacer's policy.
  return qs("当前默认：" + host + " · claude-opus-4-8。已停用的 " + std::string(kDiscontinuedRelayMarker) +
            " 中转不再可用，请勿再填写它的 Base URL。配置后，尚未由 AI 评分的文章会在后台逐篇评分，每秒至多 " +
            std::to_string(std::chrono::seconds(1) / AiRequestPacePolicy{}.interval) +
            " 篇；服务方拒绝（429、5xx）时放慢，一直拒绝时本次停止。");
}

QString AiProviderSection::secondaryDefaultsCaption() {
  return qs("默认 Base：" + std::string(ClaudeConfig::defaultSecondaryBaseUrl) + " · 模型 glm-5.2");
}

void AiProviderSection::setField(Secret secret, const QString& text) {
  QString& field = fields_[slot(secret)];
  // Unchanged text emits nothing, so a bound field that writes back the value it has just received
  // does not start another round.
  if (field == text) return;
  field = text;
  // Typing withdraws a pending clear, and emptying the field again does not bring it back: clear,
  // type "a", delete it, and the next save keeps the stored secret.
  if (!text.isEmpty()) cleared_[slot(secret)] = false;
  if (secret == Secret::key) saved_ = false;
  // The last test result no longer describes what the form holds, so it returns to idle.
  if (secret == Secret::secondaryKey || secret == Secret::secondaryToken) secondary_ = {};
  emit changed();
}

void AiProviderSection::setKeyField(const QString& text) { setField(Secret::key, text); }
void AiProviderSection::setTokenField(const QString& text) { setField(Secret::token, text); }
void AiProviderSection::setSecondaryKeyField(const QString& text) { setField(Secret::secondaryKey, text); }
void AiProviderSection::setSecondaryTokenField(const QString& text) { setField(Secret::secondaryToken, text); }

void AiProviderSection::setModel(const QString& text) {
  if (model_ == text) return;
  model_ = text;
  saved_ = false;
  emit changed();
}

void AiProviderSection::setBaseUrl(const QString& text) {
  if (baseUrl_ == text) return;
  baseUrl_ = text;
  saved_ = false;
  emit changed();
}

void AiProviderSection::setSecondaryModel(const QString& text) {
  if (secondaryModel_ == text) return;
  secondaryModel_ = text;
  secondary_ = {};
  emit changed();
}

void AiProviderSection::setSecondaryBaseUrl(const QString& text) {
  if (secondaryBaseUrl_ == text) return;
  secondaryBaseUrl_ = text;
  secondary_ = {};
  emit changed();
}

QString AiProviderSection::hint(Secret secret) const {
  if (cleared_[slot(secret)]) return QStringLiteral("将在保存时清除");
  return qs(hints_[slot(secret)]);
}

// A test needs at least one usable secret: text that is not blank, or a stored secret not marked
// for clearing. A non-empty hint stands for a stored secret, as describe() gives "" when there is
// none.
bool AiProviderSection::secondaryTestDisabled() const {
  if (secondary_.kind == ConnectionState::Kind::testing) return true;
  for (Secret secret : {Secret::secondaryKey, Secret::secondaryToken}) {
    if (!text::isBlank(fields_[slot(secret)].toStdString())) return false;
    if (!cleared_[slot(secret)] && !hints_[slot(secret)].empty()) return false;
  }
  return true;
}

QString AiProviderSection::stateName(ConnectionState::Kind kind) {
  switch (kind) {
    case ConnectionState::Kind::idle: return QStringLiteral("idle");
    case ConnectionState::Kind::testing: return QStringLiteral("testing");
    case ConnectionState::Kind::ok: return QStringLiteral("ok");
    case ConnectionState::Kind::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("idle");
}

QString AiProviderSection::stateText(const ConnectionState& state) {
  switch (state.kind) {
    case ConnectionState::Kind::idle: return {};
    case ConnectionState::Kind::testing: return QStringLiteral("正在向配置的 Base URL 发探针请求…");
    case ConnectionState::Kind::ok: return QStringLiteral("✓ 连通正常");
    case ConnectionState::Kind::failed: return QStringLiteral("✗ ") + state.message;
  }
  return {};
}

void AiProviderSection::clearSecret(int secret) {
  // The number comes from the interface as a plain int, and anything outside the four slots is
  // ignored before it can index an array.
  if (secret < 0 || secret > 3) return;
  cleared_[std::size_t(secret)] = true;
  // Typed text would take precedence over the mark in formSecret(), so it has to go as well.
  fields_[std::size_t(secret)].clear();
  if (secret == int(Secret::key)) saved_ = false;
  // Relies on both secondary secrets coming last in the enum.
  if (secret >= int(Secret::secondaryKey)) secondary_ = {};
  emit changed();
}

QString AiProviderSection::statusMessage() const {
  std::string message = draft_.statusMessage;
  for (const std::string& notice : notices_) message += "\n" + notice;
  return qs(message);
}

// Replaces the whole form, so text typed but not saved and pending clears are dropped. The secrets
// from `loaded` reach the form's fields only as hints.
void AiProviderSection::apply(const Loaded& loaded) {
  const ClaudeConfigValues& stored = loaded.stored;
  notices_ = loaded.notices;
  draft_ = ClaudeSettingsDraft::resolve(stored.apiKey, stored.model, stored.baseUrl, deps_.environment);
  for (Secret secret : {Secret::key, Secret::token, Secret::secondaryKey, Secret::secondaryToken}) {
    hints_[slot(secret)] = SecretHint::describe(storedSecret(stored, secret));
    fields_[slot(secret)].clear();
    cleared_[slot(secret)] = false;
  }
  model_ = qs(draft_.modelField);
  baseUrl_ = qs(draft_.baseUrlField);
  // The marker is lower case, so the URL is lowered before the search and "LumenRelay" matches
  // too. Only the form field changes to the default; the stored URL stays until the next save.
  if (text::asciiLower(draft_.baseUrlField).find(kDiscontinuedRelayMarker) != std::string::npos)
    baseUrl_ = QString::fromUtf8(ClaudeConfig::defaultBaseUrl.data(), int(ClaudeConfig::defaultBaseUrl.size()));
  const std::string secondaryModel = stored.secondaryModel.value_or("");
  const std::string secondaryBase = stored.secondaryBaseUrl.value_or("");
  // A missing value and an empty one are treated alike: both show the default.
  secondaryModel_ = secondaryModel.empty() ? qs(std::string(ClaudeConfig::defaultSecondaryModel)) : qs(secondaryModel);
  secondaryBaseUrl_ = secondaryBase.empty() ? qs(std::string(ClaudeConfig::defaultSecondaryBaseUrl)) : qs(secondaryBase);
}

void AiProviderSection::load() {
  if (!deps_.loadStored) return;
  // A counter and not a flag, because loads may overlap; busy() stays true until the last one
  // ends.
  ++busy_;
  emit changed();
  // The worker uses copies of the callables and does not touch this object. Braced initialisation
  // evaluates from left to right, which gives the order the notices need: after the stored values.
  runInBackground(
      this, [load = deps_.loadStored, notices = deps_.notices] { return Loaded{load(), notices ? notices() : Notices{}}; },
      [this](const BackgroundOutcome<Loaded>& outcome) {
        --busy_;
        // Without a result the form is filled from an empty set: default values and no stored
        // secrets.
        apply(outcome.value.value_or(Loaded{}));
        emit changed();
        emit finished();
      });
}

void AiProviderSection::saveClaude() { runSave(true); }

void AiProviderSection::saveSecondaryClaude() { runSave(false); }

// Either button stores all eight values; `primary` only decides which section shows the error or
// the success.
void AiProviderSection::runSave(bool primary) {
  // Refused during a load or another save, whose apply() would replace the fields. A running
  // connection test does not count as busy.
  if (!deps_.loadStored || !deps_.save || busy()) return;
  ++busy_;
  (primary ? saveError_ : secondarySaveError_).clear();
  emit changed();
  // The stored secrets are read on the worker, so that they never pass through the form.
  struct Snapshot {
    std::array<std::string, 4> typed;
    std::array<bool, 4> cleared;
    std::string model, baseUrl, secondaryModel, secondaryBaseUrl;
  } snapshot;
  // Copied here because the user can go on editing the fields while the worker runs.
  for (std::size_t i = 0; i < 4; ++i) snapshot.typed[i] = fields_[i].toStdString();
  snapshot.cleared = cleared_;
  snapshot.model = model_.toStdString();
  snapshot.baseUrl = baseUrl_.toStdString();
  snapshot.secondaryModel = secondaryModel_.toStdString();
  snapshot.secondaryBaseUrl = secondaryBaseUrl_.toStdString();
  runInBackground(
      this,
      [snapshot, load = deps_.loadStored, save = deps_.save, notices = deps_.notices] {
        // Read afresh just before saving, so that secrets the user did not touch are written back
        // as they are.
        const ClaudeConfigValues stored = load();
        auto value = [&](Secret secret) { return formSecret(secret, snapshot.typed, snapshot.cleared, stored); };
        // The values are matched by position, so their order must follow that of ClaudeConfig.
        ClaudeConfig config{value(Secret::key),          value(Secret::token),
                            snapshot.model,              snapshot.baseUrl,
                            value(Secret::secondaryKey), value(Secret::secondaryToken),
                            snapshot.secondaryModel,     snapshot.secondaryBaseUrl};
        save(config);
        // Read again after the save, so that the hints describe what is now stored and not what
        // was typed.
        return Loaded{load(), notices ? notices() : Notices{}};
      },
      [this, primary](const BackgroundOutcome<Loaded>& outcome) {
        --busy_;
        if (outcome.error) {
          // Nothing was stored: the typed values stay in the form to try again.
          (primary ? saveError_ : secondarySaveError_) = QStringLiteral("保存失败：") + qs(*outcome.error);
        } else {
          // The value is read only on the branch without an error. apply() also empties the typed
          // secrets, which are now stored.
          apply(*outcome.value);
          if (primary) {
            saved_ = true;
            primary_ = {};
          } else {
            secondary_ = {};
          }
        }
        emit changed();
        emit finished();
      });
}

void AiProviderSection::testConnection() { runTest(true); }

void AiProviderSection::testSecondaryConnection() {
  if (secondaryTestDisabled()) return;
  runTest(false);
}

void AiProviderSection::runTest(bool primary) {
  // Each section checks its own state only, so the two tests may run at the same time, but neither
  // twice at once.
  ConnectionState& state = primary ? primary_ : secondary_;
  if (state.kind == ConnectionState::Kind::testing || !deps_.ask) return;
  // Set before the work is handed over, so that a second click is turned away at the check above.
  state = {ConnectionState::Kind::testing, {}};
  emit changed();
  std::array<std::string, 4> typed;
  for (std::size_t i = 0; i < 4; ++i) typed[i] = fields_[i].toStdString();
  const auto cleared = cleared_;
  const std::string model = (primary ? model_ : secondaryModel_).toStdString();
  const std::string baseUrl = (primary ? baseUrl_ : secondaryBaseUrl_).toStdString();
  // Runs on the network pool's threads, unlike loads and saves, which name no pool.
  runInBackground(
      this,
      [=, load = deps_.loadStored, ask = deps_.ask] {
        // Without a loader the test still works, on typed secrets alone.
        const ClaudeConfigValues stored = load ? load() : ClaudeConfigValues{};
        auto value = [&](Secret secret) { return formSecret(secret, typed, cleared, stored); };
        ClaudeConfig config;
        if (primary) {
          config.apiKey = value(Secret::key);
          config.authToken = value(Secret::token);
          config.model = model;
          config.baseUrl = baseUrl;
        } else {
          // The fallback alone, in the primary's place, so that nothing else is tried.
          config.apiKey = value(Secret::secondaryKey);
          config.authToken = value(Secret::secondaryToken);
          // An empty model or base URL falls back to the same defaults that apply() shows.
          config.model = model.empty() ? std::string(ClaudeConfig::defaultSecondaryModel) : model;
          config.baseUrl = baseUrl.empty() ? std::string(ClaudeConfig::defaultSecondaryBaseUrl) : baseUrl;
        }
        return ask(config);
      },
      [this, primary](const BackgroundOutcome<std::string>& outcome) {
        ConnectionState& state = primary ? primary_ : secondary_;
        if (outcome.error) {
          state = {ConnectionState::Kind::failed, qs(*outcome.error)};
        } else {
          // The reply's text is not looked at: a call that returns without throwing counts as
          // connected.
          state = {ConnectionState::Kind::ok, {}};
        }
        emit changed();
        emit finished();
      },
      &NetworkPool::shared().threads());
}

void AiProviderSection::refreshUsage() {
  // Called directly on the caller's thread, also from the constructor, so it should be quick.
  if (!deps_.usage) return;
  const AskAiUsageSnapshot snapshot = deps_.usage();
  usageLine_ = qs(snapshot.summaryLine());
  lastProviderLine_ = snapshot.lastProvider ? qs("最近：" + *snapshot.lastProvider) : QString();
  emit usageChanged();
}

}  // namespace ls
