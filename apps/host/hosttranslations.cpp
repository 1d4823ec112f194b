#include "apps/host/hosttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "host/core/translate.h"

namespace imq::host {

HostTranslations::HostTranslations(const std::string& language) {
  SetUserLanguage(language);
  const std::string chosen = UserLanguage();
  const std::string qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
  const std::pair<const char*, std::string> sources[] = {
      {"qtbase", qtFolder}, {"imq-host", InstalledTranslationsFolder()}};
  for (const auto& [base, folder] : sources) {
    std::unique_ptr<QTranslator> translator = LoadTranslation(base, chosen, {folder});
    if (!translator) continue;
    QCoreApplication::installTranslator(translator.get());
    installed_.push_back(std::move(translator));
  }
}

HostTranslations::~HostTranslations() {
  for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
}

std::vector<std::string> HostTranslations::files() const {
  std::vector<std::string> out;
  for (const auto& translator : installed_) out.push_back(translator->filePath().toStdString());
  return out;
}

}  // namespace imq::host
