#pragma once
// The host's texts in the user's language: Qt's own (its dialogs' buttons, the file dialog), from
// qtbase_<language>.qm in Qt's translations folder (Debian's qt6-translations-l10n), and the
// host's own, from imq-host_<language>.qm in the installed translations folder. A screen
// module's texts come with the module (the package loader installs them).

#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

namespace imq::host {

class HostTranslations {
 public:
  // Sets the user's language (imq::SetUserLanguage; empty: the system's) and installs the
  // translations there are for it into the application, for as long as this lives.
  explicit HostTranslations(const std::string& language);
  ~HostTranslations();
  HostTranslations(const HostTranslations&) = delete;
  HostTranslations& operator=(const HostTranslations&) = delete;

  // The files installed, Qt's first.
  std::vector<std::string> files() const;

 private:
  std::vector<std::unique_ptr<QTranslator>> installed_;
};

}  // namespace imq::host
