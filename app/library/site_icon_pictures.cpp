/*
 * Holds a table of hand-drawn SVG tiles and paints them into images. A host is first turned into a
 * bundle key, that key into an asset name, and the name into SVG text, which is rendered at the
 * wanted size. A miss at one of these steps ends in no picture, so the caller can turn to another
 * source. The table is the only shared state and is not changed once built.
 */
#include "app/library/site_icon_pictures.h"

#include <QPainter>
#include <QSvgRenderer>

#include <map>
#include <string>

#include "app/library/favicon_loader.h"

namespace ls::SiteIconPictures {
namespace {

// Every picture is a 32 × 32 tile; the marks keep well inside it so that they read at 16 points.
QByteArray tile(const char* background, const char* mark) {
  // The mark comes after the rectangle because SVG paints in document order, so it lies on top of
  // the background. Both arguments are pasted in unescaped: the colour must fit inside a
  // single-quoted attribute and the mark must be well-formed elements.
  return QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>"
                    "<rect width='32' height='32' rx='7' fill='") +
         background + "'/>" + mark + "</svg>";
}

// Built on first use; C++ makes the initialisation of a local static safe between threads, which
// matters because pictures are asked for on pool threads. The transparent comparator lets find
// take a string_view without building a string.
const std::map<std::string, QByteArray, std::less<>>& pictures() {
  static const std::map<std::string, QByteArray, std::less<>> table = {
      {"weixin", tile("#07C160",
                      "<ellipse cx='13' cy='14' rx='8' ry='6.5' fill='#fff'/>"
                      "<ellipse cx='20' cy='19' rx='6.5' ry='5.2' fill='#fff' stroke='#07C160' stroke-width='1.5'/>"
                      "<circle cx='10.5' cy='13' r='1.2' fill='#07C160'/><circle cx='15.5' cy='13' r='1.2' fill='#07C160'/>")},
      {"x", tile("#111111",
                 "<path d='M9 9 L23 23 M23 9 L9 23' stroke='#fff' stroke-width='3' stroke-linecap='round'/>")},
      {"github", tile("#24292F",
                      "<circle cx='16' cy='16' r='8.5' fill='none' stroke='#fff' stroke-width='2.6'/>"
                      "<path d='M16 21 L16 26' stroke='#fff' stroke-width='2.6' stroke-linecap='round'/>")},
      {"substack", tile("#FF6719",
                        "<rect x='9' y='8' width='14' height='2.6' fill='#fff'/>"
                        "<rect x='9' y='12.5' width='14' height='2.6' fill='#fff'/>"
                        "<path d='M9 17 H23 V25 L16 21 L9 25 Z' fill='#fff'/>")},
      {"feishu", tile("#3370FF", "<path d='M8 17 L24 9 L19 24 L15.5 18.5 Z' fill='#fff'/>")},
      {"medium", tile("#121212",
                      "<path d='M8 23 V10 L16 19 L24 10 V23' fill='none' stroke='#fff' stroke-width='2.8' "
                      "stroke-linejoin='round' stroke-linecap='round'/>")},
      {"reddit", tile("#FF4500",
                      "<ellipse cx='16' cy='18' rx='9' ry='6.5' fill='#fff'/>"
                      "<circle cx='12.5' cy='17.5' r='1.5' fill='#FF4500'/><circle cx='19.5' cy='17.5' r='1.5' fill='#FF4500'/>"
                      "<circle cx='21' cy='8.5' r='1.8' fill='#fff'/><path d='M16 11.5 L17.5 8 L21 8.5' stroke='#fff' "
                      "stroke-width='1.4' fill='none'/>")},
      {"chatgpt", tile("#10A37F",
                       "<path d='M16 7.5 L23.4 11.75 V20.25 L16 24.5 L8.6 20.25 V11.75 Z' fill='none' stroke='#fff' "
                       "stroke-width='2.4' stroke-linejoin='round'/><circle cx='16' cy='16' r='2.6' fill='#fff'/>")},
      {"openai", tile("#0D0D0D",
                      "<path d='M16 7.5 L23.4 11.75 V20.25 L16 24.5 L8.6 20.25 V11.75 Z' fill='none' stroke='#fff' "
                      "stroke-width='2.4' stroke-linejoin='round'/>")},
      {"notion", tile("#FFFFFF",
                      "<rect x='1' y='1' width='30' height='30' rx='6' fill='none' stroke='#191919' stroke-width='2'/>"
                      "<path d='M10.5 23 V9 L21.5 23 V9' fill='none' stroke='#191919' stroke-width='2.8' "
                      "stroke-linejoin='round' stroke-linecap='round'/>")},
      {"zhihu", tile("#0066FF",
                     "<path d='M9 10 H16 M12.5 10 V24 M9 16 H16 M18.5 9 V22 H23 V9 Z' fill='none' stroke='#fff' "
                     "stroke-width='2.2' stroke-linejoin='round' stroke-linecap='round'/>")},
      {"juejin", tile("#1E80FF",
                      "<path d='M16 8 L19 10.5 L16 13 L13 10.5 Z' fill='#fff'/>"
                      "<path d='M8.5 15 L16 21 L23.5 15 M6 19 L16 27 L26 19' fill='none' stroke='#fff' "
                      "stroke-width='2.4' stroke-linejoin='round' stroke-linecap='round'/>")},
      {"xueqiu", tile("#1D7FE5",
                      "<circle cx='16' cy='16' r='8.5' fill='#fff'/>"
                      "<path d='M16 10 V22 M10.8 13 L21.2 19 M21.2 13 L10.8 19' stroke='#1D7FE5' stroke-width='1.8' "
                      "stroke-linecap='round'/>")},
  };
  return table;
}

}  // namespace

QByteArray svg(std::string_view asset) {
  // Uses find, not the index operator, so an unknown name adds nothing to the table.
  auto it = pictures().find(asset);
  return it == pictures().end() ? QByteArray() : it->second;
}

std::optional<QImage> forHost(std::string_view host, QSize size) {
  const auto& assets = BundledFavicons::hostToAsset();
  auto asset = assets.find(BundledFavicons::bundleKey(host));
  if (asset == assets.end()) return std::nullopt;
  QSvgRenderer renderer(svg(asset->second));
  // An asset name without a drawing in the table gives empty bytes, which the renderer does not
  // accept, so it ends as no picture and not as a blank one.
  if (!renderer.isValid()) return std::nullopt;
  // A size is empty when either side is zero or less, so 48 × 0 also becomes 32 × 32.
  if (size.isEmpty()) size = QSize(32, 32);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels. Without this the corners outside the rounded tile would
  // show whatever was in memory.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Fills the whole image and does not keep the aspect ratio, so a 64 × 32 request gives a tile
  // stretched to twice its width.
  renderer.render(&painter);
  return image;
}

}  // namespace ls::SiteIconPictures
