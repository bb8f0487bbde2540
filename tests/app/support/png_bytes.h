#pragma once

// A small picture of one colour, encoded as a PNG file's bytes, for the tests that serve, store or
// decode a real image.

#include <string>

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace ls::test {

inline std::string pngBytes(int side, const QColor& colour) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace ls::test
