#pragma once

// The decrypted WeChat database source as the import roads use it: its stored settings, the
// failure of its refresh, and the WeChat article candidates of the enabled groups.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/time/timestamp.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/capture/browser_source_failure.h"
#include "import/runs/auto_import_loop.h"
#include "import/settings/rss_config.h"
#include "import/wechat/wechat_db_config.h"
#include "import/wechat/wechat_decrypted_db_refresh.h"

namespace ls {

class ArticleStore;
class SettingsStore;

// The stored settings under "wechat_db_config"; the defaults when absent, unreadable or when the
// read fails. Never throws.
WeChatDbConfig loadWeChatDbConfig(const SettingsStore& settings);
// Stores the settings; a failed write leaves the earlier value and is dropped. Never throws.
void saveWeChatDbConfig(const SettingsStore& settings, const WeChatDbConfig& config);
// The same, throwing the store's error instead.
void storeWeChatDbConfig(const SettingsStore& settings, const WeChatDbConfig& config);

// The source failure of a refresh result: nothing for none or a success, the "failed" failure
// for a failed or unlaunched refresh, the "timed out" one for a time-out.
std::optional<BrowserSourceFailure> weChatDbRefreshSourceFailure(
    const std::optional<WeChatDecryptedDbRefreshResult>& result);

// The candidates of the articles shared in the enabled groups during the last 24 hours, in the
// source's order: nothing with founder features off, the source off, no enabled group or no
// database root (configured or found by `autodetectRoot`).
std::vector<WeChatArticleCandidate> makeWeChatDecryptedDbCandidates(
    bool founderFeaturesEnabled, const WeChatDbConfig& config,
    const std::function<std::optional<std::string>()>& autodetectRoot, Timestamp now);

// Tags a newly created article whose source is a "wechat-db:<label>:<day>" marker with
// "微信群:<label>" and the day, replacing its tags and leaving its topic empty; anything else,
// and any store error, leaves the article as it was. Never throws.
void applyWeChatDbSourceTagsIfNeeded(const ArticleStore& articles, std::int64_t articleId,
                                     const std::string& sourceFilePath);

// The switches and interval of the automatic loops.
AutoImportSettings autoImportSettings(const WeChatDbConfig& config);
AutoImportSettings autoImportSettings(const RssConfig& config);

}  // namespace ls
