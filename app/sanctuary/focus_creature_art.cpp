/*
 * Finds the sanctuary's picture files and turns them into paths, URLs and a complete set of mascot
 * layers. Species names are first mapped to an asset id, which is also the file name, and the
 * lookups then go through one helper that checks the file on disk or in the resources. Absence
 * travels up as an empty optional, so callers can fall back or draw nothing. Apart from the cached
 * mascot artwork nothing is remembered, and a repeated call checks the files again.
 */
#include "app/sanctuary/focus_creature_art.h"

#include <array>
#include <utility>

#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace ls {

QString defaultSanctuaryArtBundle() { return QStringLiteral(":/Tindrel/Sanctuary"); }

// A resource path keeps its colon: ":/Tindrel/Sanctuary/a.svg" becomes
// "qrc:/Tindrel/Sanctuary/a.svg".
QString sanctuaryArtUrl(const QString& path) {
  if (path.startsWith(QLatin1Char(':'))) return QStringLiteral("qrc") + path;
  return QUrl::fromLocalFile(path).toString();
}

namespace {
// The picture named `name` in the bundle's subfolder, when it exists and reads as an image.
std::optional<QString> picture(const QString& bundle, const QString& subfolder, const QString& name) {
  // The order is the preference: the PNG is tried when the SVG is missing or cannot be read.
  for (const char* extension : {"svg", "png"}) {
    const QString path = bundle + QStringLiteral("/Resources/") + subfolder + QLatin1Char('/') + name +
                         QLatin1Char('.') + QLatin1String(extension);
    if (!QFileInfo::exists(path)) continue;
    QImageReader reader(path);
    if (reader.canRead()) return path;
  }
  return std::nullopt;
}

// Names are matched byte for byte, and the ids must equal the file names without extension. A new
// species needs the array size raised as well.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSpeciesAssets = {{
    {"电气鼠", "thunder-mouse"},
    {"貔貅", "ink-pixiu"},
    {"白泽", "young-baize"},
    {"九尾狐", "blueflame-fox"},
    {"水母", "star-jellyfish"},
    {"熊猫", "bamboo-panda"},
}};
}  // namespace

namespace FocusCreatureArt {
std::optional<std::string> assetIdentifier(std::string_view species) {
  for (const auto& [name, id] : kSpeciesAssets) {
    if (name == species) return std::string(id);
  }
  return std::nullopt;
}

std::optional<QString> image(std::string_view species, const QString& bundle) {
  const auto id = assetIdentifier(species);
  if (!id) return std::nullopt;
  return picture(bundle, QStringLiteral("CreatureArt"), QString::fromStdString(*id));
}

std::optional<QString> companionImage(std::string_view species, const QString& bundle) {
  const auto id = assetIdentifier(species);
  if (!id) return std::nullopt;
  // A species' own companion drawing wins; otherwise the lookup starts again in CreatureArt with
  // the same bundle.
  if (auto own = picture(bundle, QStringLiteral("CompanionArt"), QString::fromStdString(*id))) return own;
  return image(species, bundle);
}

// Unlike companionImage, this does not count the creature picture as a substitute, so it can be
// false while companionImage still returns a path.
bool hasCompanionArt(std::string_view species, const QString& bundle) {
  const auto id = assetIdentifier(species);
  return id && picture(bundle, QStringLiteral("CompanionArt"), QString::fromStdString(*id)).has_value();
}
}  // namespace FocusCreatureArt

namespace FocusCompanionLayerArt {
// The exact inverse of rawName below; the two lists must change together, because these strings
// are also the layer file names.
std::optional<Layer> layerFromRaw(std::string_view raw) {
  if (raw == "body") return Layer::body;
  if (raw == "ear-left") return Layer::earLeft;
  if (raw == "ear-right") return Layer::earRight;
  if (raw == "tail") return Layer::tail;
  if (raw == "eyelids") return Layer::eyelids;
  return std::nullopt;
}

namespace {
const char* rawName(Layer layer) {
  switch (layer) {
    case Layer::body: return "body";
    case Layer::earLeft: return "ear-left";
    case Layer::earRight: return "ear-right";
    case Layer::tail: return "tail";
    case Layer::eyelids: return "eyelids";
  }
  return "body";
}
}  // namespace

// Layers sit in a folder per asset, for example CompanionArt/chief-tindrel/ear-left.svg.
std::optional<QString> layerImage(const std::string& assetIdentifier, Layer layer, const QString& bundle) {
  return picture(bundle, QStringLiteral("CompanionArt/") + QString::fromStdString(assetIdentifier),
                 QString::fromLatin1(rawName(layer)));
}
}  // namespace FocusCompanionLayerArt

namespace ChiefTindrelPresence {
// Walks the rig's slots, translating each slot's raw name into a layer and pairing the picture
// found with that slot's anchor. The first slot without a matching layer or a readable picture
// ends the search, so a partly filled rig is not returned.
std::optional<TindrelLayerArtwork> loadArtwork(const QString& bundle) {
  TindrelLayerArtwork artwork;
  for (auto slot : kTindrelLayerSlots) {
    const auto layer = FocusCompanionLayerArt::layerFromRaw(rawValue(slot));
    if (!layer) return std::nullopt;
    auto path = FocusCompanionLayerArt::layerImage(assetIdentifier, *layer, bundle);
    if (!path) return std::nullopt;
    artwork.assets[slot] = TindrelLayerAsset{*path, anchor(slot)};
  }
  if (!artwork.isComplete()) return std::nullopt;
  return artwork;
}

const std::optional<TindrelLayerArtwork>& cachedArtwork() {
  // The static is initialised by the first call, and the language makes that safe across threads.
  static const std::optional<TindrelLayerArtwork> cached = loadArtwork(defaultSanctuaryArtBundle());
  return cached;
}
}  // namespace ChiefTindrelPresence

}  // namespace ls
