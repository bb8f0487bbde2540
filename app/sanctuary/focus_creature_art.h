#pragma once

// Where the sanctuary's pictures are: one picture per creature species, optional companion
// pictures, and the chief mascot's five layers with their pivots. A bundle is the folder that
// holds "Resources/..." (by default the Tindrel.Sanctuary module's own resources). Pictures are
// our SVG drawings; a PNG of the same name is found too. A missing or unreadable file is absent.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "app/sanctuary/tindrel_layer_rig.h"

namespace ls {

QString defaultSanctuaryArtBundle();
// A picture's path as a URL for an Image (qrc: for resources, file: otherwise).
QString sanctuaryArtUrl(const QString& path);

namespace FocusCreatureArt {
// "电气鼠" → "thunder-mouse" …; none for a species not in the table.
std::optional<std::string> assetIdentifier(std::string_view species);
std::optional<QString> image(std::string_view species, const QString& bundle = defaultSanctuaryArtBundle());
// The companion picture, else the creature picture; none for a species not in the table.
std::optional<QString> companionImage(std::string_view species, const QString& bundle = defaultSanctuaryArtBundle());
bool hasCompanionArt(std::string_view species, const QString& bundle = defaultSanctuaryArtBundle());
}  // namespace FocusCreatureArt

namespace FocusCompanionLayerArt {
enum class Layer { body, earLeft, earRight, tail, eyelids };
std::optional<Layer> layerFromRaw(std::string_view raw);
std::optional<QString> layerImage(const std::string& assetIdentifier, Layer layer,
                                  const QString& bundle = defaultSanctuaryArtBundle());
}  // namespace FocusCompanionLayerArt

struct TindrelLayerAsset {
  QString image;  // path
  TindrelUnitPoint anchor;
};

struct TindrelLayerArtwork {
  std::map<TindrelLayerSlot, TindrelLayerAsset> assets;
  bool isComplete() const { return assets.size() == kTindrelLayerSlots.size(); }
};

namespace ChiefTindrelPresence {
inline constexpr const char* assetIdentifier = "chief-tindrel";
// All five layers, or nothing when any is missing.
std::optional<TindrelLayerArtwork> loadArtwork(const QString& bundle);
// Loaded once per run from the default bundle, kept even when nothing was found.
const std::optional<TindrelLayerArtwork>& cachedArtwork();
}  // namespace ChiefTindrelPresence

}  // namespace ls
