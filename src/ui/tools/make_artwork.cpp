// Draws the program's artwork: the brand image "tarnel-logo.png" and the
// window icon "Logo Tarnel - Para Ico Instalador.ico" (16, 32, 48 and 256
// pixels). Run once by hand; the files it writes are kept in resources/.
//   tarnel_make_artwork <resources folder>

#include <cstdint>
#include <cstdio>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

// A thermometer beside two radio waves on a red tile, drawn on a 256-unit grid.
QImage draw(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // From here on every coordinate is in grid units: at size 16 the factor is 0.0625, so the
  // 240-unit tile covers 15 pixels.
  p.scale(size / 256.0, size / 256.0);

  QLinearGradient tile(0, 0, 0, 256);
  tile.setColorAt(0.0, QColor(0xCA, 0x3B, 0x34));
  tile.setColorAt(1.0, QColor(0xA5, 0x2F, 0x29));
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

  const QColor white(0xFF, 0xFF, 0xFF);
  const QColor mercury(0xA5, 0x2F, 0x29);
  // Thermometer: tube and bulb in white, the column inside in dark red.
  QPainterPath body;
  body.addRoundedRect(QRectF(70, 40, 44, 150), 22, 22);
  body.addEllipse(QPointF(92, 186), 38, 38);
  p.setBrush(white);
  // Tube and bulb overlap. simplified() merges them into one outline, because the path's default
  // odd-even filling would leave the shared area unpainted.
  p.drawPath(body.simplified());
  p.setBrush(mercury);
  // The column ends at y = 192, inside the inner bulb that spans 164 to 208, so the two dark
  // shapes join without a seam.
  p.drawRoundedRect(QRectF(84, 96, 16, 96), 8, 8);
  p.drawEllipse(QPointF(92, 186), 22, 22);

  // Radio waves towards the upper right.
  QPen wave(white);
  wave.setWidthF(18);
  wave.setCapStyle(Qt::RoundCap);
  p.setPen(wave);
  p.setBrush(Qt::NoBrush);
  const QPointF centre(132, 124);
  for (const double radius : {40.0, 76.0}) {
    // drawArc counts in sixteenths of a degree from three o'clock, counterclockwise. Starting at
    // -40 and spanning 80 degrees gives an arc that opens evenly above and below the horizontal.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -40 * 16, 80 * 16);
  }
  // The pen must be off again, or the dot would get the 18-unit outline of the waves.
  p.setPen(Qt::NoPen);
  p.setBrush(white);
  p.drawEllipse(centre + QPointF(6, 0), 12, 12);
  return image;
}

// Icon files are little-endian, so the low byte goes first on any host; put32 keeps the same
// order.
void put16(QByteArray& out, std::uint16_t v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

// A classic icon image: BITMAPINFOHEADER, bottom-up BGRA rows, AND mask.
QByteArray dib(const QImage& image) {
  // The width serves as height too, so the image must be square, as draw() makes it.
  const int n = image.width();
  QByteArray out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(n));
  // The height field covers the colour rows and the mask rows together, so a 32-pixel image states
  // 64.
  put32(out, static_cast<std::uint32_t>(2 * n));
  put16(out, 1);
  put16(out, 32);
  // Zero here means uncompressed pixels; the size, resolution and palette fields after it may then
  // stay zero.
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // Four bytes per pixel keep each row a multiple of four bytes long, so colour rows need no
  // padding.
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      const QRgb c = image.pixel(x, y);
      out.append(static_cast<char>(qBlue(c)));
      out.append(static_cast<char>(qGreen(c)));
      out.append(static_cast<char>(qRed(c)));
      out.append(static_cast<char>(qAlpha(c)));
    }
  }
  // One bit per pixel, rounded up to whole 32-bit words: 16 pixels take 4 bytes a row, 48 pixels
  // take 8.
  const int mask_row = ((n + 31) / 32) * 4;
  for (int y = n - 1; y >= 0; --y) {
    QByteArray row(mask_row, '\0');
    for (int x = 0; x < n; ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. A set bit marks a
        // fully transparent pixel; partly transparent ones stay clear and rely on their alpha.
        row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out.append(row);
  }
  return out;
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

bool write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as failure. Opening with WriteOnly empties a file that already exists.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  // Built before the arguments are counted, so that Qt has already taken its own options out of
  // argc.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnel_make_artwork <resources folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);

  if (!write(folder + QStringLiteral("/tarnel-logo.png"), png(draw(256)))) {
    std::fprintf(stderr, "cannot write tarnel-logo.png\n");
    return 1;
  }

  // Small sizes as classic bitmaps, 256 as PNG, as Windows expects.
  std::vector<QByteArray> images;
  images.reserve(4);
  const std::vector<int> sizes = {16, 32, 48, 256};
  for (const int size : sizes) {
    images.push_back(size == 256 ? png(draw(size)) : dib(draw(size)));
  }
  QByteArray ico;
  // Icon header: a reserved zero, type 1 for an icon, then the number of images.
  put16(ico, 0);
  put16(ico, 1);
  put16(ico, static_cast<std::uint16_t>(sizes.size()));
  // The first image follows the 6-byte header and one 16-byte entry per size: 6 + 16 * 4 = 70.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int size = sizes[i];
    // Width and height have one byte each, where 256 does not fit; the format writes it as 0.
    ico.append(static_cast<char>(size == 256 ? 0 : size));
    ico.append(static_cast<char>(size == 256 ? 0 : size));
    ico.append('\0');
    ico.append('\0');
    put16(ico, 1);
    put16(ico, 32);
    put32(ico, static_cast<std::uint32_t>(images[i].size()));
    put32(ico, offset);
    // Each offset adds up the sizes before it, so the images must be appended below in this same
    // order.
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) {
    ico.append(image);
  }
  if (!write(folder + QStringLiteral("/Logo Tarnel - Para Ico Instalador.ico"), ico)) {
    std::fprintf(stderr, "cannot write the icon\n");
    return 1;
  }
  return 0;
}
