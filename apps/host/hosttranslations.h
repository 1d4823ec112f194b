#pragma once
// The host's texts in the user's language: Qt's own (its dialogs' buttons, the file dialog), from
// qtbase_<language>.qm in Qt's translations folder (Debian's qt6-translations-l10n), and the
// host's own, from imq-host_<language>.qm in the installed translations folder. A screen
// module's texts come with the module (the package loader installs them).

#include <string>

#include "base/translate.h"

namespace imq::host {

// Sets the user's language to the run's (RunLanguage: empty is the system's, one without a
// translation the programs' own Portuguese) and installs the translations there are for it,
// Qt's first, for as long as the result lives.
InstalledTranslations installHostTranslations(const std::string& language);

}  // namespace imq::host
