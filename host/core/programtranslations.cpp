#include "host/core/programtranslations.h"

#include <QDir>

#ifndef IMQ_INSTALLED_PLUGIN_DIR
#define IMQ_INSTALLED_PLUGIN_DIR "lib/imq/plugins"
#endif

namespace imq {

QString ChosenLanguage(const QString& fromCommandLine, QSettings& settings) {
  if (!fromCommandLine.isEmpty()) return fromCommandLine;
  return settings.value(QStringLiteral("geral/idioma")).toString().trimmed();
}

QString PluginFolderFrom(const QString& executableDir) {
  QString fromEnvironment = qEnvironmentVariable("IMQ_PLUGIN_DIR");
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
