/*
 * Turns a language choice into the single language of a run and installs the translations for it.
 * A name is normalized and then tried as a translation file; the file that loads decides the
 * language, so RunLanguage and IsKnownLanguage agree on what exists. The plugin folder is found
 * separately and only adds a first place to look for the module's texts.
 */
#include "host/core/programtranslations.h"

#include <QDir>
#include <QFileInfo>
#include <QTranslator>
#include <cstring>
#include <memory>

#ifndef IMQ_INSTALLED_PLUGIN_DIR
#define IMQ_INSTALLED_PLUGIN_DIR "lib/imq/plugins"
#endif

namespace imq {

QString ChosenLanguage(const QString& fromCommandLine, QSettings& settings) {
  if (!fromCommandLine.isEmpty()) return fromCommandLine;
  return settings.value(QStringLiteral("geral/idioma")).toString().trimmed();
}

namespace {

constexpr const char* kOwnLanguage = "pt_BR";
constexpr const char* kProgramTexts = "imq-host";

// "pt-BR", "pt_BR.UTF-8" and "pt_BR@euro" name the same language as "pt_BR".
QString normalized(const QString& language) {
  // Cuts at the dot, then at the '@': "pt-BR.UTF-8@euro" becomes "pt-BR", and the replacement
  // below makes it "pt_BR". Letter case is kept, and the comparisons that follow depend on it.
  QString name = language.trimmed().section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  return name;
}

bool isOwnLanguage(const QString& name) {
  // Every "pt_" name counts, "pt_PT" included, so no file is looked up for them.
  return name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX") ||
         name == QLatin1String("pt") || name.startsWith(QLatin1String("pt_"));
}

// The language of the programs' translation file for name ("en" for "en_US"), or empty.
QString translatedLanguage(const QString& name) {
  if (isOwnLanguage(name)) return {};
  const std::unique_ptr<QTranslator> translator =
      LoadTranslation(kProgramTexts, name.toStdString(), {InstalledTranslationsFolder()});
  if (!translator) return {};
  // The answer comes from the file that loaded, not from the name asked for: "imq-host_en" without
  // the 8 characters of kProgramTexts and the underscore is "en".
  const QString file = QFileInfo(translator->filePath()).completeBaseName();
  return file.mid(static_cast<qsizetype>(std::strlen(kProgramTexts)) + 1);
}

}  // namespace

// The system's language for messages, as the C library picks it.
static QString systemLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // A variable set to an empty text counts as unset, and the next one is tried.
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
  return {};
}

QString RunLanguage(const QString& chosen) {
  const QString translated =
      translatedLanguage(normalized(chosen.trimmed().isEmpty() ? systemLanguage() : chosen));
  return translated.isEmpty() ? QString::fromLatin1(kOwnLanguage) : translated;
}

bool IsKnownLanguage(const QString& chosen) {
  const QString name = normalized(chosen);
  // An empty choice is known too, because isOwnLanguage accepts an empty name.
  return isOwnLanguage(name) || !translatedLanguage(name).isEmpty();
}

QStringList KnownLanguages() {
  QStringList out{QString::fromLatin1(kOwnLanguage)};
  const QString prefix = QString::fromLatin1(kProgramTexts) + QLatin1Char('_');
  const QDir folder(QString::fromStdString(InstalledTranslationsFolder()));
  for (const QString& file :
       folder.entryList({prefix + QStringLiteral("*.qm")}, QDir::Files, QDir::Name))
    out << QFileInfo(file).completeBaseName().mid(prefix.size());
  // A translation file for pt_BR itself would repeat the first entry.
  out.removeDuplicates();
  return out;
}

QString LanguageBeforeParsing(const QStringList& arguments) {
  QString language, settingsFile;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--")) break;
    for (auto [name, value] : {std::pair{QStringLiteral("--lang"), &language},
                               std::pair{QStringLiteral("--settings"), &settingsFile}}) {
      // The value is consumed by the ++i, so it is not read as an option itself. The reference
      // argument still names the option afterwards, so the second pair cannot match the value. An
      // option in last place without a value is ignored.
      if (argument == name && i + 1 < arguments.size())
        *value = arguments[++i];
      else if (argument.startsWith(name + QLatin1Char('=')))
        *value = argument.mid(name.size() + 1);
    }
  }
  language = language.trimmed();
  // An unknown language falls through to the settings file instead of ending the search.
  if (!language.isEmpty() && IsKnownLanguage(language)) return language;
  std::unique_ptr<QSettings> settings;
  if (settingsFile.isEmpty())
    settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("imq"), QStringLiteral("imq-host"));
  else if (QFileInfo(settingsFile).isFile())
    settings = std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
  // Reached when --settings names a file that does not exist; the user's default file is not read
  // in its place.
  if (!settings) return {};
  const QString chosen = ChosenLanguage({}, *settings);
  return IsKnownLanguage(chosen) ? chosen : QString();
}

InstalledTranslations InstallRunTranslations(const QString& chosen) {
  // Must come before the installs: they are given no language and take the user's.
  SetUserLanguage(RunLanguage(chosen).toStdString());
  InstalledTranslations installed;
  installed.install("qtbase", {QtTranslationsFolder()});
  installed.install(kProgramTexts, {InstalledTranslationsFolder()});
  return installed;
}

QString PluginFolderFrom(const QString& executableDir) {
  QString fromEnvironment = qEnvironmentVariable("IMQ_PLUGIN_DIR");
  // Taken as given, without looking whether the folder exists.
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  // The build tree's layout, then an installed tree's (a package, or cmake --install to any
  // prefix, or a package unpacked anywhere): both are relative to the executable.
  for (const char* relative : {"/../lib/imq-plugins", "/../" IMQ_INSTALLED_PLUGIN_DIR}) {
    QDir beside(executableDir + QLatin1String(relative));
    if (beside.exists()) return beside.absolutePath();
  }
  return {};
}

bool InstallModuleTranslation(InstalledTranslations& into, std::string_view base,
                              const QString& pluginFolder) {
  std::vector<std::string> folders;
  if (!pluginFolder.isEmpty()) folders.push_back(pluginFolder.toStdString());
  folders.push_back(InstalledTranslationsFolder());
  return into.install(base, folders);
}

}  // namespace imq
