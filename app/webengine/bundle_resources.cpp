/*
 * Finds both bundle folders by going up from the executable's folder, as path text, without
 * checking that they exist.
 */
#include "app/webengine/bundle_resources.h"

#include <QCoreApplication>
#include <QDir>

namespace ls {

namespace {

std::filesystem::path fromQt(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace

std::filesystem::path bundleResourcesDirectory() {
  return fromQt(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources")));
}

std::filesystem::path bundleDirectory() {
  // From /x/A.app/Contents/MacOS, two steps up give /x/A.app.
  return fromQt(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")));
}

}  // namespace ls
