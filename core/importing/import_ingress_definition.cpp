/*
 * Holds the fixed catalogue of import entry points, the raw texts of its enumerations and the JSON
 * form of one entry. The constant tables serve both directions: toRaw feeds encoding, and fromRaw
 * is the way back from text to a case. Sets travel as JSON arrays through readSet and encodeSet.
 * The catalogue and the default quality set are built on first use and then returned by reference,
 * so callers share one unchanging copy.
 */
#include "core/importing/import_ingress_definition.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

// Encoded definitions carry these texts, so changing one makes JSON written earlier unreadable.
// The 6 is the number of entries and has to grow with the enumeration.
constexpr RawValues<ImportIngressKind, 6> kKinds{{{
    {ImportIngressKind::chromeOpenTabs, "chrome_open_tabs"},
    {ImportIngressKind::singleUrl, "single_url"},
    {ImportIngressKind::wechatDataArchive, "wechat_data_archive"},
    {ImportIngressKind::rssSubscription, "rss_subscription"},
    {ImportIngressKind::wechatOfficialAccountProbe, "wechat_official_account_probe"},
    {ImportIngressKind::twitterDiscovery, "twitter_discovery"},
}}};

// Derived from the table, so the list behind allCases cannot drift from the raw texts. It is a
// constant with static lifetime, which keeps the span handed out by allCases valid.
constexpr auto kAllKinds = casesOf(kKinds);

constexpr RawValues<ImportIngressReadiness, 2> kReadiness{{{
    {ImportIngressReadiness::enabled, "enabled"},
    {ImportIngressReadiness::planned, "planned"},
}}};

constexpr RawValues<ImportAcquisitionMode, 5> kAcquisitionModes{{{
    {ImportAcquisitionMode::browserDom, "browser_dom"},
    {ImportAcquisitionMode::urlFetch, "url_fetch"},
    {ImportAcquisitionMode::localArchive, "local_archive"},
    {ImportAcquisitionMode::feedPull, "feed_pull"},
    {ImportAcquisitionMode::webDiscovery, "web_discovery"},
}}};

constexpr RawValues<ImportQualityContract, 3> kQualityContracts{{{
    {ImportQualityContract::deduplicateByCanonicalUrl, "deduplicate_by_canonical_url"},
    {ImportQualityContract::needsReviewOnPartialCapture, "needs_review_on_partial_capture"},
    {ImportQualityContract::preserveReadableMedia, "preserve_readable_media"},
}}};

// Reads a required array of raw texts into a set. A missing key, a value that is not an array or
// an item that names no case ends the decoding with an error that names the key.
template <class E>
std::set<E> readSet(const Json& object, std::string_view key) {
  const Json& array = json_fields::required(object, key);
  if (!array.is_array()) json_fields::fail(key, "is not an array");
  std::set<E> out;
  // Repeated items merge silently, so ["wechat", "wechat"] decodes to a set of one. An empty array
  // is accepted and gives an empty set.
  for (const Json& item : array) out.insert(json_fields::toEnum<E>(item, key));
  return out;
}

// A std::set iterates in the order of the enum values, so equal sets encode to the same array
// whatever order they were filled in. For example, xTwitter and wechat come out as ["wechat",
// "x_twitter"].
template <class E>
Json encodeSet(const std::set<E>& values) {
  Json array = Json::array();
  for (E value : values) array.push_back(toRaw(value));
  return array;
}

}  // namespace

std::string_view toRaw(ImportIngressKind value) { return kKinds.toRaw(value); }
std::string_view toRaw(ImportIngressReadiness value) { return kReadiness.toRaw(value); }
std::string_view toRaw(ImportAcquisitionMode value) { return kAcquisitionModes.toRaw(value); }
std::string_view toRaw(ImportQualityContract value) { return kQualityContracts.toRaw(value); }

template <> std::optional<ImportIngressKind> fromRaw<ImportIngressKind>(std::string_view raw) { return kKinds.fromRaw(raw); }
template <> std::optional<ImportIngressReadiness> fromRaw<ImportIngressReadiness>(std::string_view raw) {
  return kReadiness.fromRaw(raw);
}
template <> std::optional<ImportAcquisitionMode> fromRaw<ImportAcquisitionMode>(std::string_view raw) {
  return kAcquisitionModes.fromRaw(raw);
}
template <> std::optional<ImportQualityContract> fromRaw<ImportQualityContract>(std::string_view raw) {
  return kQualityContracts.fromRaw(raw);
}
// ImportIngressKind is the one enumeration here with a case list; the other three offer just the
// conversions to and from raw text.
template <> std::span<const ImportIngressKind> allCases<ImportIngressKind>() { return kAllKinds; }

void to_json(Json& out, const ImportIngressDefinition& definition) {
  out = Json::object();
  out["kind"] = toRaw(definition.kind);
  out["label"] = definition.label;
  out["readiness"] = toRaw(definition.readiness);
  out["acquisitionMode"] = toRaw(definition.acquisitionMode);
  // An empty set is still written, as [], because from_json requires the key.
  out["routeSourceKinds"] = encodeSet(definition.routeSourceKinds);
  out["qualityContract"] = encodeSet(definition.qualityContract);
}

void from_json(const Json& in, ImportIngressDefinition& definition) {
  using namespace json_fields;
  requireObject(in, "an ingress definition");
  // The values are matched to the fields by position, so this list must follow the order of the
  // struct's members. The whole object is built before it is assigned, so an error in one field
  // leaves definition untouched.
  definition = ImportIngressDefinition{
      readEnum<ImportIngressKind>(in, "kind"),
      readString(in, "label"),
      readEnum<ImportIngressReadiness>(in, "readiness"),
      readEnum<ImportAcquisitionMode>(in, "acquisitionMode"),
      readSet<ImportSourceKind>(in, "routeSourceKinds"),
      readSet<ImportQualityContract>(in, "qualityContract"),
  };
}

// The set is created on the first call and lives until the program ends, so the reference may be
// kept.
const std::set<ImportQualityContract>& defaultImportQualityContract() {
  static const std::set<ImportQualityContract> contract{ImportQualityContract::deduplicateByCanonicalUrl,
                                                         ImportQualityContract::needsReviewOnPartialCapture,
                                                         ImportQualityContract::preserveReadableMedia};
  return contract;
}

const std::vector<ImportIngressDefinition>& importIngressRoadmap() {
  // The lambda runs once, when the function is first called, and lets the shared sets be prepared
  // before the list is made. Each entry then holds its own copy of those sets.
  static const std::vector<ImportIngressDefinition> roadmap = [] {
    const auto& contract = defaultImportQualityContract();
    // Takes the source kinds from the route module's own list, so a kind added there joins the two
    // enabled entries without a change here. The planned entries name their kinds by hand.
    const auto allKindsList = allCases<ImportSourceKind>();
    const std::set<ImportSourceKind> allKinds(allKindsList.begin(), allKindsList.end());
    using K = ImportIngressKind;
    using R = ImportIngressReadiness;
    using M = ImportAcquisitionMode;
    // The order of the fields is kind, label, readiness, acquisition mode, route source kinds,
    // quality contract. The empty braces in the RSS entry mean that it names no source kind.
    return std::vector<ImportIngressDefinition>{
        {K::chromeOpenTabs, "Chrome open tabs", R::enabled, M::browserDom, allKinds, contract},
        {K::singleUrl, "Single URL", R::enabled, M::urlFetch, allKinds, contract},
        {K::wechatDataArchive, "WeChat data archive", R::planned, M::localArchive, {ImportSourceKind::wechat}, contract},
        {K::rssSubscription, "RSS subscription", R::planned, M::feedPull, {}, contract},
        {K::wechatOfficialAccountProbe, "WeChat official account probe", R::planned, M::webDiscovery,
         {ImportSourceKind::wechat}, contract},
        {K::twitterDiscovery, "Twitter/X discovery", R::planned, M::webDiscovery, {ImportSourceKind::xTwitter}, contract},
    };
  }();
  return roadmap;
}

}  // namespace ls
