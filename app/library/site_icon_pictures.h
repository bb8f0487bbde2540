#pragma once

// The small site pictures shipped with the app, drawn for it as SVG: a rounded tile in a colour
// that suggests the site, with a simple mark. Keyed by the asset names of BundledFavicons.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <string_view>

namespace ls::SiteIconPictures {

// The SVG of an asset; empty for an unknown one.
QByteArray svg(std::string_view asset);
// The picture of the host's shipped asset at `size` (32 × 32 when empty); none when the host has
// no shipped picture.
std::optional<QImage> forHost(std::string_view host, QSize size = {});

}  // namespace ls::SiteIconPictures
