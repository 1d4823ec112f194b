#pragma once
// The module's texts in the user's language. Source texts are the module's own Portuguese,
// written in UTF-8; what comes back is code page 1252, as every text inside the module is.
// The lookup goes through the translations the host installed for the module (Qt translation
// files), so a language without one gets the Portuguese source text.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

class QTranslator;

// Marks a source text for the translation tools where it is written, for an imq::tr call on it
// later (the same spelling as Qt's own, so either header may come first).
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace imq {

// The text of sourceUtf8 in the user's language, as 1252 bytes.
IMQ_EXPORT std::string tr(const char* context, const char* sourceUtf8);

// Like tr, then %1, %2, ... replaced by args (1252 bytes, inserted as they are).
IMQ_EXPORT std::string trArg(const char* context, const char* sourceUtf8,
                             std::initializer_list<std::string_view> args);

// The same as UTF-8, for texts that leave for a console or a widget: the arguments (UTF-8) are
// put in after the conversion, so a character outside 1252 in them (a path's) survives.
IMQ_EXPORT std::string trUtf8(const char* context, const char* sourceUtf8,
                              std::initializer_list<std::string_view> args = {});

// The user's language ("pt_BR", "en", "en_US", "C"...). A program sets it once at start, from
// its options or settings; until then, and when set empty, it is the system's (LC_ALL,
// LC_MESSAGES, LANG).
IMQ_EXPORT void SetUserLanguage(std::string language);
IMQ_EXPORT std::string UserLanguage();

// The Qt translation file "<folder>/<base>_<language>.qm" for the user's language: tried as
// given, then for the language alone ("en_US", then "en"), in each folder in turn. Null when
// there is none, as for "C": the source texts then stand.
IMQ_EXPORT std::unique_ptr<QTranslator> LoadTranslation(std::string_view base,
                                                        std::string_view language,
                                                        const std::vector<std::string>& folders);

// Where installed translations live: <the executable's folder>/../share/imq/translations.
IMQ_EXPORT std::string InstalledTranslationsFolder();
// Where Qt's own translations live (qtbase_<language>.qm; Debian's qt6-translations-l10n).
IMQ_EXPORT std::string QtTranslationsFolder();

// Translation files installed into the application (QCoreApplication::installTranslator) for
// as long as this holds them.
class IMQ_EXPORT InstalledTranslations {
 public:
  InstalledTranslations();
  ~InstalledTranslations();  // clear()
  InstalledTranslations(InstalledTranslations&& other) noexcept;
  InstalledTranslations& operator=(InstalledTranslations&&) = delete;

  // Installs LoadTranslation(base, UserLanguage(), folders); false when there is none (or no
  // application to install it in).
  bool install(std::string_view base, const std::vector<std::string>& folders);
  // The files installed, in the order they were.
  std::vector<std::string> files() const;
  // Removes them from the application.
  void clear();

 private:
  std::vector<std::unique_ptr<QTranslator>> installed_;
};

}  // namespace imq
