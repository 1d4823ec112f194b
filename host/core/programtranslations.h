#pragma once
// What imq-host and imq-import share to start in the user's language: the language chosen from
// the command line or the settings file, the plugin folder the screen module lives in, and the
// module's translation installed from beside it.

#include <QSettings>
#include <QString>
#include <string>
#include <string_view>

#include "base/translate.h"

namespace imq {

// The language given on the command line, else the settings' [geral] idioma, else empty (the
// system's).
IMQ_EXPORT QString ChosenLanguage(const QString& fromCommandLine, QSettings& settings);

// The plugin folder as found from the executable's folder: IMQ_PLUGIN_DIR in the environment,
// else the build tree's <executable>/../lib/imq-plugins, else an installed tree's
// <executable>/../<libdir>/imq/plugins; empty when none of them exists.
IMQ_EXPORT QString PluginFolderFrom(const QString& executableDir);

// Installs the module's translation "<base>_<language>.qm" for the user's language from
// pluginFolder (beside the module), else from the installed translations folder; false when
// there is none.
IMQ_EXPORT bool InstallModuleTranslation(InstalledTranslations& into, std::string_view base,
                                         const QString& pluginFolder);

}  // namespace imq
