#pragma once
// Texts cross into Qt at the widget boundary: the module's texts are code page 1252 bytes,
// Qt's are Unicode. Both conversions are lossless for every 1252 byte string.

#include <QFont>
#include <QString>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace imq::widgets {

IMQ_EXPORT QString fromCp1252(std::string_view bytes);
// Characters that 1252 cannot hold become '?'.
IMQ_EXPORT std::string toCp1252(const QString& text);

// The form font of the host's screens: a sans serif with a character height of 11 pixels
// ("MS Sans Serif" where it exists, the system's sans serif otherwise).
IMQ_EXPORT QFont formFont();
// The same font in bold, as the screens mark their captions.
IMQ_EXPORT QFont boldFont();

}  // namespace imq::widgets
