#include "apps/host/hosttranslations.h"

namespace imq::host {

InstalledTranslations installHostTranslations(const std::string& language) {
  SetUserLanguage(language);
  InstalledTranslations installed;
  installed.install("qtbase", {QtTranslationsFolder()});
  installed.install("imq-host", {InstalledTranslationsFolder()});
  return installed;
}

}  // namespace imq::host
