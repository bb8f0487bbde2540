/*
 * Converts the feed setup to and from JSON text and keeps it in the settings store. Reading is all
 * or nothing: the helpers throw Unreadable on a value of the wrong type, and fromJson turns that
 * into an empty optional. Loading then falls back to the defaults, while storing uses the same
 * parser to decide whether the earlier text must be set aside first.
 */
#include "import/settings/rss_config.h"

#include <cmath>
#include <limits>

#include "core/json/json.h"
#include "core/log/log.h"
#include "core/storage/settings_store.h"

namespace ls {
namespace {

// A value of the wrong type: the whole document is unreadable.
struct Unreadable {};

// Absent and null both mean false, but a present value must be a real boolean: 1 or "true" makes
// the document unreadable.
bool flag(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return false;
  if (!found->is_boolean()) throw Unreadable();
  return found->get<bool>();
}

std::int64_t integer(const Json& value) {
  if (value.is_number_integer()) {
    // Unsigned values count as integers too. One above the signed maximum, such as
    // 9223372036854775808, would change its value when read as signed, so it is refused.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      throw Unreadable();
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // A whole number written with a fraction, as other JSON writers may.
    const double number = value.get<double>();
    // 60.0 becomes 60, while 60.5 falls through to the throw. The bounds lie just inside the
    // 64-bit range, because converting a double outside it is undefined.
    if (std::trunc(number) == number && number >= -9.2e18 && number <= 9.2e18) return static_cast<std::int64_t>(number);
  }
  throw Unreadable();
}

// Stricter than `flag`: a missing or null key throws as well, since a feed entry has no fallback
// for its fields.
std::string requiredText(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) throw Unreadable();
  return found->get<std::string>();
}

bool requiredFlag(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) throw Unreadable();
  return found->get<bool>();
}

}  // namespace

std::vector<RssConfig::FeedEntry> RssConfig::enabledFeeds() const {
  std::vector<FeedEntry> on;
  for (const FeedEntry& feed : feeds)
    if (feed.enabled) on.push_back(feed);
  return on;
}

std::string RssConfig::toJson() const {
  Json list = Json::array();
  for (const FeedEntry& feed : feeds) list.push_back(Json{{"url", feed.url}, {"title", feed.title}, {"enabled", feed.enabled}});
  return dumpCompact(Json{{"enabled", enabled},
                          {"autoImportEnabled", autoImportEnabled},
                          {"autoImportIntervalMinutes", autoImportIntervalMinutes},
                          {"feeds", std::move(list)}});
}

std::optional<RssConfig> RssConfig::fromJson(std::string_view text) {
  const auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  try {
    // Starts from the member defaults, so an interval that is absent or null stays at 60 and
    // absent feeds leave an empty list.
    RssConfig config;
    config.enabled = flag(*json, "enabled");
    config.autoImportEnabled = flag(*json, "autoImportEnabled");
    if (auto found = json->find("autoImportIntervalMinutes"); found != json->end() && !found->is_null())
      config.autoImportIntervalMinutes = integer(*found);
    if (auto found = json->find("feeds"); found != json->end() && !found->is_null()) {
      if (!found->is_array()) return std::nullopt;
      for (const Json& feed : *found) {
        if (!feed.is_object()) return std::nullopt;
        config.feeds.push_back(FeedEntry{requiredText(feed, "url"), requiredText(feed, "title"), requiredFlag(feed, "enabled")});
      }
    }
    return config;
  } catch (const Unreadable&) {
    return std::nullopt;
  }
}

RssConfig RssConfig::load(const SettingsStore& settings) {
  std::optional<std::string> stored;
  try {
    stored = settings.get(std::string(settingsKey));
  } catch (const std::exception& error) {
    logger("FeedSettings").error(std::string("could not read the feed settings: ") + error.what());
    return {};
  }
  if (!stored) return {};
  if (auto config = fromJson(*stored)) return std::move(*config);
  // Nothing is written here: the unreadable text stays under its key until a later store copies it
  // aside.
  logger("FeedSettings").error("the stored feed settings cannot be read; using the defaults");
  return {};
}

void RssConfig::store(const SettingsStore& settings, const RssConfig& config) {
  // The order matters: an exception from the read or from the copy leaves before the main key is
  // touched. An earlier text that parses is replaced without a copy.
  const auto earlier = settings.get(std::string(settingsKey));
  if (earlier && !fromJson(*earlier)) settings.set(std::string(unreadableSettingsKey), *earlier);
  settings.set(std::string(settingsKey), config.toJson());
}

bool RssConfig::save(const SettingsStore& settings, const RssConfig& config) {
  // Catches what `store` throws on purpose, for callers that only need to know whether it worked.
  try {
    store(settings, config);
    return true;
  } catch (const std::exception& error) {
    logger("FeedSettings").error(std::string("could not store the feed settings: ") + error.what());
    return false;
  }
}

}  // namespace ls
