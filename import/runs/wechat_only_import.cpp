#include "import/runs/wechat_only_import.h"

#include "import/runs/wechat_import_rules.h"

namespace ls {

ImportResult withExtraSourceFailures(ImportResult result,
                                     const std::vector<std::optional<BrowserSourceFailure>>& extraFailures,
                                     const std::function<void(const BrowserSourceFailure&)>& record) {
  std::vector<BrowserSourceFailure> merged = result.sourceFailures;
  for (const auto& failure : extraFailures) {
    if (!failure) continue;
    if (record) record(*failure);
    merged.push_back(*failure);
    merged = mergedSourceFailures(merged);
  }
  if (merged != result.sourceFailures) result.sourceFailures = std::move(merged);
  return result;
}

}  // namespace ls
