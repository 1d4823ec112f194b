#pragma once
// What imq-host and imq-import share to start in the user's language: the language chosen from
// the command line or the settings file, the plugin folder the screen module lives in, and the
// module's translation installed from beside it.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

#include "base/translate.h"

namespace imq {

// The language given on the command line, else the settings' [geral] idioma, else empty (the
// system's).
IMQ_EXPORT QString ChosenLanguage(const QString& fromCommandLine, QSettings& settings);

// The run's language for a choice (--lang, [geral] idioma, or when empty the system's: LC_ALL,
// LC_MESSAGES, LANG; "pt-BR",
// "en_US.UTF-8" and the like are understood): a language the programs' texts are translated to
// (imq-host_<language>.qm in the installed translations folder), as its file names it ("en"
// for "en_US"), else "pt_BR", the programs' own, which is also the answer for "", "C" and any
// language without a translation. Every text of a run (ours, the module's and Qt's own) is then
// in that one language.
IMQ_EXPORT QString RunLanguage(const QString& chosen);

// A language a person may name: pt_BR (or pt, C, POSIX: the programs' own texts) or one
// RunLanguage finds a translation for. An unknown one named on purpose is a mistake to report,
// unlike a system language without a translation.
IMQ_EXPORT bool IsKnownLanguage(const QString& chosen);

// The languages a person may name, for messages: "pt_BR" first, then the translated ones.
IMQ_EXPORT QStringList KnownLanguages();

// The language a command line chooses before it is parsed, so that the parser's errors and
// help come in that language: --lang (the last one; "--lang X" or "--lang=X", up to "--"), else
// the [geral] idioma of --settings' file (when it exists) or of the user's default settings
// file (~/.config/imq/imq-host.ini); empty for the system's. A language nobody can read counts
// as not given: the parser refuses it afterwards, in the language the run has without it.
IMQ_EXPORT QString LanguageBeforeParsing(const QStringList& arguments);

// Sets the user's language to RunLanguage(chosen) and installs Qt's own texts (qtbase) and
// the programs' own (imq-host) for it. The module's come with the module.
IMQ_EXPORT InstalledTranslations InstallRunTranslations(const QString& chosen);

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
