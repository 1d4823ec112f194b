#include "host/widgets/uitext.h"

#include <QStringList>

#include "base/codepage.h"

namespace imq::widgets {

QString fromCp1252(std::string_view bytes) {
  return QString::fromStdString(cp1252ToUtf8(bytes));
}

std::string toCp1252(const QString& text) {
  return utf8ToCp1252(text.toStdString());
}

QFont formFont() {
  QFont font;
  // Metric-compatible stand-ins come before the generic fallback, so captions laid out for the
  // original face keep fitting their labels.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

QFont boldFont() {
  QFont font = formFont();
  font.setBold(true);
  return font;
}

}  // namespace imq::widgets
