/*
 * Draws the button pictures in code and turns glyph strips into icons. Each glyph function paints
 * a 16 by 16 normal picture, derives the disabled one from it with disabledFrom and joins the two
 * side by side with strip. Import and export use a key colour and a 16-colour palette, while
 * search and help use alpha. iconFromGlyph accepts both kinds and cuts the strip back into its
 * states.
 */
#include "host/widgets/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVector>

namespace imq::widgets {

namespace {

constexpr int kSize = 16;

// The sixteen colours of the classic palette.
const QVector<QRgb>& palette16() {
  static const QVector<QRgb> colours = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
      qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  return colours;
}

const QColor kKey(255, 0, 255);  // the transparent colour of the 16-colour glyphs

// A disabled picture drawn from a normal one: the shape in grey, lifted by a white shadow.
QImage disabledFrom(const QImage& normal, const QColor& key, bool keyed) {
  QImage out(normal.size(), QImage::Format_ARGB32);
  out.fill(keyed ? key : QColor(Qt::transparent));
  auto opaque = [&](int x, int y) {
    QRgb p = normal.pixel(x, y);
    // The alpha limit drops the faint pixels of antialiased edges, which would otherwise turn into
    // solid grey.
    return keyed ? (p & 0xFFFFFF) != (key.rgb() & 0xFFFFFF) : qAlpha(p) > 96;
  };
  // Light areas are left out, so only outlines and strong colours remain: the green arrow has a
  // grey value of 64 and counts as dark, the white page has 255 and does not.
  auto dark = [&](int x, int y) { return qGray(normal.pixel(x, y)) < 160; };
  for (int y = 0; y < normal.height(); ++y)
    for (int x = 0; x < normal.width(); ++x)
      if (opaque(x, y) && dark(x, y) && x + 1 < out.width() && y + 1 < out.height())
        out.setPixel(x + 1, y + 1, qRgb(255, 255, 255));
  // Runs after the shadow pass so that grey wins where a shadow falls on the shape itself.
  for (int y = 0; y < normal.height(); ++y)
    for (int x = 0; x < normal.width(); ++x)
      if (opaque(x, y) && dark(x, y)) out.setPixel(x, y, qRgb(128, 128, 128));
  return out;
}

QImage strip(const QImage& normal, const QImage& disabled, bool indexed) {
  QImage out(2 * kSize, kSize, QImage::Format_ARGB32);
  out.fill(indexed ? kKey : QColor(Qt::transparent));
  QPainter p(&out);
  // Source mode copies pixels with their alpha instead of blending them into the background.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(0, 0, normal);
  p.drawImage(kSize, 0, disabled);
  p.end();
  if (!indexed) return out;
  // The colours used by documentArrow and disabledFrom, key included, are all in the palette, so
  // the conversion changes none of them.
  return out.convertToFormat(QImage::Format_Indexed8, palette16(),
                             Qt::ThresholdDither | Qt::AvoidDither);
}

// A page with a folded corner and lines of text, and an arrow across its left edge.
QImage documentArrow(bool outwards) {
  QImage img(kSize, kSize, QImage::Format_ARGB32);
  img.fill(kKey);
  QPainter p(&img);
  // Smoothed edges would mix in the key colour and give pixels that match neither the key nor the
  // palette.
  p.setRenderHint(QPainter::Antialiasing, false);
  QPolygon page({QPoint(6, 1), QPoint(11, 1), QPoint(14, 4), QPoint(14, 14), QPoint(6, 14)});
  p.setPen(QColor(0, 0, 0));
  p.setBrush(QColor(255, 255, 255));
  p.drawPolygon(page);
  p.drawLine(11, 1, 11, 4);
  p.drawLine(11, 4, 14, 4);
  p.setPen(QColor(0, 0, 128));
  for (int y = 6; y <= 12; y += 2) p.drawLine(8, y, 12, y);
  QColor arrow(0, 128, 0);
  p.setPen(Qt::NoPen);
  p.setBrush(arrow);
  if (!outwards) {
    p.drawRect(0, 7, 5, 3);
    p.drawPolygon(QPolygon({QPoint(5, 4), QPoint(9, 8), QPoint(5, 12)}));
  } else {
    // The same right-pointing arrow moved 4 pixels: the shaft starts at x 4 instead of 0 and the
    // tip lies at 13 instead of 9.
    p.drawRect(4, 7, 5, 3);
    p.drawPolygon(QPolygon({QPoint(9, 4), QPoint(13, 8), QPoint(9, 12)}));
  }
  p.end();
  return img;
}

}  // namespace

QImage searchGlyph() {
  QImage normal(kSize, kSize, QImage::Format_ARGB32);
  normal.fill(Qt::transparent);
  QPainter p(&normal);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(96, 56, 24), 3, Qt::SolidLine, Qt::RoundCap));
  // The handle comes first so that the lens is painted over its inner end.
  p.drawLine(QPointF(10.0, 10.0), QPointF(14.0, 14.0));
  p.setPen(QPen(QColor(0, 0, 128), 1.6));
  p.setBrush(QColor(170, 210, 255, 200));
  p.drawEllipse(QPointF(6.5, 6.5), 4.6, 4.6);
  p.setPen(QPen(QColor(255, 255, 255, 220), 1.2));
  // Angles are in sixteenths of a degree, so this highlight runs from 100 to 180 degrees, along
  // the upper left of the lens.
  p.drawArc(QRectF(3.6, 3.6, 4.4, 4.4), 100 * 16, 80 * 16);
  p.end();
  return strip(normal, disabledFrom(normal, QColor(), false), false);
}

QImage importGlyph() {
  QImage normal = documentArrow(false);
  return strip(normal, disabledFrom(normal, kKey, true), true);
}

QImage exportGlyph() {
  QImage normal = documentArrow(true);
  return strip(normal, disabledFrom(normal, kKey, true), true);
}

// The white question mark is too light for disabledFrom, so in the disabled picture it is a gap in
// the grey disc, partly filled by the white shadow.
QImage helpGlyph() {
  QImage normal(kSize, kSize, QImage::Format_ARGB32);
  normal.fill(Qt::transparent);
  QPainter p(&normal);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 96), 1));
  p.setBrush(QColor(40, 90, 200));
  p.drawEllipse(QRectF(0.5, 0.5, 15.0, 15.0));
  QFont font;
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("?"));
  p.end();
  return strip(normal, disabledFrom(normal, QColor(), false), false);
}

QIcon iconFromGlyph(const QImage& glyphStrip, int numGlyphs) {
  QIcon icon;
  // A count below 1 gives an empty icon and never reaches the division below.
  if (glyphStrip.isNull() || numGlyphs < 1) return icon;
  QImage argb = glyphStrip.convertToFormat(QImage::Format_ARGB32);
  if (glyphStrip.format() == QImage::Format_Indexed8 || !glyphStrip.hasAlphaChannel()) {
    // The lower-left pixel of the strip names the transparent colour, so a keyed picture must
    // leave that corner as background. It is read before the loop, which clears that pixel too,
    // and every pixel of the same colour is cleared, even inside the shape.
    QRgb key = argb.pixel(0, argb.height() - 1);
    for (int y = 0; y < argb.height(); ++y)
      for (int x = 0; x < argb.width(); ++x)
        if (argb.pixel(x, y) == key) argb.setPixel(x, y, qRgba(0, 0, 0, 0));
  }
  // A 32-pixel strip of 2 gives 16 each: the first image is the normal state, the second the
  // disabled one, and further images are ignored.
  int width = argb.width() / numGlyphs;
  icon.addPixmap(QPixmap::fromImage(argb.copy(0, 0, width, argb.height())), QIcon::Normal);
  if (numGlyphs >= 2)
    icon.addPixmap(QPixmap::fromImage(argb.copy(width, 0, width, argb.height())), QIcon::Disabled);
  return icon;
}

}  // namespace imq::widgets
