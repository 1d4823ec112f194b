/*
 * Adapts a UTF-8 language name to the QString-based installer and returns its result.
 */
#include "apps/host/hosttranslations.h"

#include "host/core/programtranslations.h"

namespace imq::host {

InstalledTranslations installHostTranslations(const std::string& language) {
  return InstallRunTranslations(QString::fromStdString(language));
}

}  // namespace imq::host
