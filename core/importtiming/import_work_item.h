#pragma once

// One unit of an import run as the progress estimator counts and times it.

#include <compare>
#include <string>

namespace ls {

struct ImportWorkItem {
  // "chrome_extension" for a browser tab, "wechat" for a WeChat candidate.
  std::string sourceKey;
  // ImportDomain::normalize of the item's URL; may be empty when not known yet.
  std::string domain;

  auto operator<=>(const ImportWorkItem&) const = default;
};

}  // namespace ls
