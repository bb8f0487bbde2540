#pragma once

// Gives an article a topic without the AI: by its origin (investment sites, known WeChat public
// accounts), else by weighted keywords in its title, site name and text, else "未分类". Latin
// keywords count as whole words in any case, Chinese ones as substrings. Every answer says which
// layer decided it and why, in words for people.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

class VaultTopicCatalog;

struct TopicClassificationInput {
  std::string title;
  std::string bodyText;
  // A host name or a URL; may be empty.
  std::string sourceDomain;
  std::optional<std::string> siteName;
  friend bool operator==(const TopicClassificationInput&, const TopicClassificationInput&) = default;
};

enum class TopicClassificationLayer { domain, keyword, unclassified };
std::string_view toRaw(TopicClassificationLayer layer);

struct TopicClassificationResult {
  std::string topic;
  TopicClassificationLayer layer = TopicClassificationLayer::unclassified;
  // Never empty.
  std::vector<std::string> reasons;
  friend bool operator==(const TopicClassificationResult&, const TopicClassificationResult&) = default;
};

struct RuleBasedTopicResult {
  std::string topic;
  std::string reason;
  friend bool operator==(const RuleBasedTopicResult&, const RuleBasedTopicResult&) = default;
};

class TopicClassifying {
 public:
  virtual ~TopicClassifying() = default;
  virtual TopicClassificationResult classify(const TopicClassificationInput& input) const = 0;
};

class RuleBasedTopicClassifying {
 public:
  virtual ~RuleBasedTopicClassifying() = default;
  virtual RuleBasedTopicResult classify(std::string_view title, std::string_view content,
                                        std::string_view sourceUrl) const = 0;
};

class RuleBasedTopicClassifier final : public TopicClassifying, public RuleBasedTopicClassifying {
 public:
  static constexpr std::string_view unclassifiedTopic = "未分类";
  // The host of WeChat's public-account article pages.
  static constexpr std::string_view wechatArticleHost = "mp.weixin.qq.com";

  struct KeywordEntry {
    std::string_view topic;
    std::string_view keyword;
    int weight = 1;
    bool caseInsensitive = false;
  };

  // Any topic may be answered.
  RuleBasedTopicClassifier() = default;
  // Only these topics (an empty set allows none).
  explicit RuleBasedTopicClassifier(std::set<std::string> allowedTopics);
  // The vault's topic folders, read once now.
  explicit RuleBasedTopicClassifier(VaultTopicCatalog& catalog);

  TopicClassificationResult classify(const TopicClassificationInput& input) const override;
  // The host of the URL as the domain, no site name; reasons joined with "；".
  RuleBasedTopicResult classify(std::string_view title, std::string_view content,
                                std::string_view sourceUrl) const override;

  const std::optional<std::set<std::string>>& allowedTopics() const { return allowedTopics_; }

  // The tables, in their order.
  static const std::vector<KeywordEntry>& keywordTable();
  static const std::set<std::string>& investmentDomains();
  // Trimmed; a host read from it as a URL (with "https://" put in front when it does not start with
  // "http") keeps its case and loses a leading "www."; other text loses a leading "www." and is
  // lower-cased.
  static std::string normalizedDomain(std::string_view sourceDomain);

 private:
  bool allows(std::string_view topic) const;
  std::optional<TopicClassificationResult> domainLayer(const std::string& domain,
                                                       const std::optional<std::string>& siteName) const;
  std::optional<TopicClassificationResult> keywordLayer(const TopicClassificationInput& input) const;

  std::optional<std::set<std::string>> allowedTopics_;
};

}  // namespace ls
