#pragma once

// One WeChat public-account article found by any road into the system (browser cache, open
// client windows, copied links, the decrypted message database, queued links, the rebuilder).

#include <cstdint>
#include <optional>
#include <string>

#include "core/net/url.h"
#include "core/time/timestamp.h"

namespace ls {

struct WeChatArticleCandidate {
  WeChatArticleCandidate(Url signedURL, Url redactedURL, std::string identityKey, std::string sourceFilePath,
                         std::optional<Timestamp> sourceModifiedAt, std::int64_t sourceByteCount)
      : signedURL(std::move(signedURL)),
        redactedURL(std::move(redactedURL)),
        identityKey(std::move(identityKey)),
        sourceFilePath(std::move(sourceFilePath)),
        sourceModifiedAt(sourceModifiedAt),
        sourceByteCount(sourceByteCount) {}

  // The link as found, signature and ticket items included: what the fetcher requests.
  Url signedURL;
  // Sensitive values masked as "_redacted": what is stored as the source URL and logged.
  Url redactedURL;
  // "__biz|mid|idx|sn" for full article links; the redacted link without its masked items for
  // short links taken from free text.
  std::string identityKey;
  // The cache file the link came from (or the database source's marker); empty for free text.
  std::string sourceFilePath;
  std::optional<Timestamp> sourceModifiedAt;
  // Size of the whole cache file; 0 for free text.
  std::int64_t sourceByteCount = 0;

  const std::string& id() const { return identityKey; }

  friend bool operator==(const WeChatArticleCandidate&, const WeChatArticleCandidate&) = default;
};

}  // namespace ls
