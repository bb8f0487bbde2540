/*
 * Turns an article record into the texts of its list row. Each rule used for both record types is
 * written once as a template that reads fields through accessors such as titleOf and sourceUrlOf,
 * and the exported overloads forward to it, so whole and listed articles follow the same rules.
 * The reading percentage is made by a separate call and handed to marks by the caller. The topic
 * is worked out apart from the marks because it may run the classifier over the body.
 */
#include "app/library/article_row_presentation.h"

#include <cmath>

#include "app/services/article_library_buckets.h"
#include "core/importing/import_audit_rules.h"
#include "core/importing/import_source_hosts.h"
#include "core/importing/readable_body_text.h"
#include "core/knowledge/rule_based_topic_classifier.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls::ArticleRowPresentation {

namespace {

constexpr std::string_view kWeChatGroupTagPrefix = "微信群:";

std::optional<std::string> hostOf(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || !parsed->host()) return std::nullopt;
  return *parsed->host();
}

// An address in place of a title gives way to a title built from the source and creation time.
// Without a source, the address-like title is still shown, and the placeholder is left for an
// article with neither.
template <class Record>
std::string displayTitleOf(const Record& article) {
  std::string title = text::trimWhitespace(titleOf(article));
  if (!title.empty() && !isBareUrlLikeImportTitle(title)) return title;
  std::string source = text::trimWhitespace(sourceUrlOf(article));
  if (!source.empty()) return fallbackImportTitle(source, article.createdAt);
  return title.empty() ? std::string("（无标题）") : title;
}

// The first tag with the prefix decides and later ones are ignored: "微信群:读书" gives 读书, and the
// prefix alone gives the general 微信群.
template <class Record>
std::optional<std::string> weChatGroupBadgeOf(const Record& article) {
  for (const std::string& tag : tagsOf(article)) {
    if (!text::startsWith(tag, kWeChatGroupTagPrefix)) continue;
    std::string rest = tag.substr(kWeChatGroupTagPrefix.size());
    return rest.empty() ? std::string("微信群") : rest;
  }
  return std::nullopt;
}

template <class Record>
std::optional<std::string> sourceLabelOf(const Record& article) {
  // One line under the title: a byline taken from a page can hold its markup's line breaks.
  std::string author = text::collapsed(authorOf(article));
  if (!author.empty()) return author;
  std::string source = text::trimWhitespace(sourceUrlOf(article));
  // A built-in sample's address holds its slug where a site would be: it names no source.
  if (source.empty() || isBuiltInSampleUrl(source)) return std::nullopt;
  // Comes before the host is parsed, so these articles show 公众号 and not a domain.
  if (text::contains(source, RuleBasedTopicClassifier::wechatArticleHost)) return std::string("公众号");
  auto host = hostOf(source);
  if (!host) return std::nullopt;
  std::string label = text::startsWith(*host, "www.") ? host->substr(4) : *host;
  if (label.empty()) return std::nullopt;
  return label;
}

template <class Record>
ArticleRowMarks marksOf(const Record& article, bool founderFeaturesEnabled,
                        const std::optional<std::string>& progressPercent, const std::string& importReviewReason) {
  ArticleRowMarks marks;
  if (ArticleLibraryBuckets::showsImportIncompleteBadge(article)) {
    // Only the reason comes from the caller; the label and action title keep the struct's
    // defaults.
    ArticleRowImportBadge badge;
    badge.reason = importReviewReason;
    marks.importBadge = badge;
  }
  // Without founder features the badge is left out even when the article carries a group tag.
  if (founderFeaturesEnabled) marks.weChatGroupBadge = weChatGroupBadgeOf(article);
  marks.sourceLabel = sourceLabelOf(article);
  if (article.highlightCount >= 1) marks.highlightCountLabel = std::to_string(article.highlightCount) + " 摘抄";
  if (progressPercent) marks.progressLabel = "读到 " + *progressPercent;
  return marks;
}

}  // namespace

std::string displayTitle(const Article& article) { return displayTitleOf(article); }
std::string displayTitle(const ListedArticle& article) { return displayTitleOf(article); }

std::optional<std::string> progressPercentLabel(std::optional<double> position) {
  // NaN fails the comparison and so gives no label; the cap keeps the rounding in range.
  if (!position || !(*position > 0.01)) return std::nullopt;
  // 0.456 gives "46%" and 1.7 gives "100%". Since values up to 0.01 are already out, the lowest
  // label is "1%", never "0%".
  const double capped = std::min(*position, 1.0);
  return std::to_string(static_cast<long long>(std::llround(capped * 100))) + "%";
}

std::optional<std::string> topicLabel(const Article& article) {
  std::string topic = text::trimWhitespace(article.topic);
  // A stored unclassified or 非投资内容 topic is treated like an empty one and classified again.
  if (!topic.empty() && topic != RuleBasedTopicClassifier::unclassifiedTopic && topic != "非投资内容") return topic;
  TopicClassificationInput input;
  input.title = article.title;
  // Only the opening 4000 graphemes are read, which bounds the work on a long article and does not
  // cut a visible character in two.
  input.bodyText = text::graphemePrefix(article.content, 4000);
  input.sourceDomain = hostOf(article.sourceUrl).value_or(std::string());
  if (!article.author.empty()) input.siteName = article.author;
  // Built once on first use, which the language makes thread-safe, and const, so concurrent calls
  // share one classifier.
  static const RuleBasedTopicClassifier classifier;
  TopicClassificationResult result = classifier.classify(input);
  // Only the unclassified topic is held back here; any other answer is returned as it is.
  if (result.topic == RuleBasedTopicClassifier::unclassifiedTopic) return std::nullopt;
  return result.topic;
}

std::optional<std::string> weChatGroupBadge(const Article& article) { return weChatGroupBadgeOf(article); }
std::optional<std::string> sourceLabel(const Article& article) { return sourceLabelOf(article); }

ArticleRowMarks marks(const Article& article, bool founderFeaturesEnabled,
                      const std::optional<std::string>& progressPercent, const std::string& importReviewReason) {
  return marksOf(article, founderFeaturesEnabled, progressPercent, importReviewReason);
}
ArticleRowMarks marks(const ListedArticle& article, bool founderFeaturesEnabled,
                      const std::optional<std::string>& progressPercent, const std::string& importReviewReason) {
  return marksOf(article, founderFeaturesEnabled, progressPercent, importReviewReason);
}

}  // namespace ls::ArticleRowPresentation
