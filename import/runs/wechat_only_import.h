#pragma once

// Rules of the WeChat-only import (WeChat's windows, caches and decrypted databases, without
// the browser).

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "import/runs/import_run_types.h"

namespace ls {

// The refusal when founder features are off.
inline constexpr std::string_view kWeChatImportDisabledMessage = "当前 Beta 仅启用 Chrome 导入";

// The result with the selection's, the re-check's and the refresh's failures (in that order,
// absent ones left out) added after its own: each recorded through `record`, then the list
// merged so that every failure appears once. Unchanged when nothing was added or the merged
// list equals its own.
ImportResult withExtraSourceFailures(ImportResult result,
                                     const std::vector<std::optional<BrowserSourceFailure>>& extraFailures,
                                     const std::function<void(const BrowserSourceFailure&)>& record);

}  // namespace ls
