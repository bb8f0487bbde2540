/*
 * Gives the route enumerations their raw texts, supplies the default route and converts a route to
 * and from JSON. Each enumeration has one constant table that both toRaw and fromRaw read, so the
 * two directions cannot disagree. The JSON functions write the raw texts and read them back by the
 * same names. No URL is matched to a route here.
 */
#include "core/importing/import_route.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

// These texts outlive the program in stored data, so a renamed one no longer leads back to its
// case for values saved earlier. Adding a case means adding a row and raising the count.
constexpr RawValues<ImportSourceKind, 6> kSourceKinds{{{
    {ImportSourceKind::wechat, "wechat"},
    {ImportSourceKind::xTwitter, "x_twitter"},
    {ImportSourceKind::chatgpt, "chatgpt"},
    {ImportSourceKind::gemini, "gemini"},
    {ImportSourceKind::feishu, "feishu"},
    {ImportSourceKind::normalWeb, "normal_web"},
}}};

// Backs allCases below, which the ingress catalogue uses to fill its entries that accept all
// source kinds.
constexpr auto kAllSourceKinds = casesOf(kSourceKinds);

constexpr RawValues<ImportPriority, 3> kPriorities{{{
    {ImportPriority::p0, "p0"},
    {ImportPriority::deferred, "deferred"},
    {ImportPriority::generic, "generic"},
}}};

// Stored like the source kinds, so the same care applies to changing a text.
constexpr RawValues<DomStrategy, 6> kDomStrategies{{{
    {DomStrategy::wechatDom, "wechat_dom"},
    {DomStrategy::xTweetDom, "x_tweet_dom"},
    {DomStrategy::chatgptDom, "chatgpt_dom"},
    {DomStrategy::geminiDom, "gemini_dom"},
    {DomStrategy::feishuLightDom, "feishu_light_dom"},
    {DomStrategy::readability, "readability"},
}}};

constexpr RawValues<FallbackPolicy, 2> kFallbackPolicies{{{
    {FallbackPolicy::needsReviewOnly, "needs_review_only"},
    {FallbackPolicy::urlFetchAllowed, "url_fetch_allowed"},
}}};

}  // namespace

std::string_view toRaw(ImportSourceKind value) { return kSourceKinds.toRaw(value); }
std::string_view toRaw(ImportPriority value) { return kPriorities.toRaw(value); }
std::string_view toRaw(DomStrategy value) { return kDomStrategies.toRaw(value); }
std::string_view toRaw(FallbackPolicy value) { return kFallbackPolicies.toRaw(value); }

template <> std::optional<ImportSourceKind> fromRaw<ImportSourceKind>(std::string_view raw) { return kSourceKinds.fromRaw(raw); }
template <> std::optional<ImportPriority> fromRaw<ImportPriority>(std::string_view raw) { return kPriorities.fromRaw(raw); }
template <> std::optional<DomStrategy> fromRaw<DomStrategy>(std::string_view raw) { return kDomStrategies.fromRaw(raw); }
template <> std::optional<FallbackPolicy> fromRaw<FallbackPolicy>(std::string_view raw) { return kFallbackPolicies.fromRaw(raw); }
template <> std::span<const ImportSourceKind> allCases<ImportSourceKind>() { return kAllSourceKinds; }

// The last two values are deepSamplingDefault and estimatedSeconds. The result equals a
// default-constructed ImportRoute, so a change to one should be made in the other as well.
ImportRoute normalWebImportRoute() {
  return ImportRoute{ImportSourceKind::normalWeb, ImportPriority::generic, DomStrategy::readability,
                     FallbackPolicy::urlFetchAllowed, false, 5};
}

// Enumerations go out as text rather than numbers, so reordering the cases does not alter the
// meaning of saved JSON.
void to_json(Json& out, const ImportRoute& route) {
  out = Json::object();
  out["sourceKind"] = toRaw(route.sourceKind);
  out["priority"] = toRaw(route.priority);
  out["domStrategy"] = toRaw(route.domStrategy);
  out["fallbackPolicy"] = toRaw(route.fallbackPolicy);
  out["deepSamplingDefault"] = route.deepSamplingDefault;
  out["estimatedSeconds"] = route.estimatedSeconds;
}

void from_json(const Json& in, ImportRoute& route) {
  using namespace json_fields;
  requireObject(in, "an import route");
  // Filled by position in the order of the struct's members. Since the new route is complete
  // before the assignment, a failed read leaves the caller's route as it was.
  route = ImportRoute{
      readEnum<ImportSourceKind>(in, "sourceKind"),
      readEnum<ImportPriority>(in, "priority"),
      readEnum<DomStrategy>(in, "domStrategy"),
      readEnum<FallbackPolicy>(in, "fallbackPolicy"),
      readBool(in, "deepSamplingDefault"),
      readInt64(in, "estimatedSeconds"),
  };
}

}  // namespace ls
