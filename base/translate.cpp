/*
 * Looks up the module's texts through Qt and installs the translation files they come from. Each
 * lookup passes through tr, which returns 1252 bytes; the variants with arguments fill these in
 * afterwards. The language is one setting for the whole process, read when a file is installed, so
 * it has to be set before install: changing it later does not replace the files already in place.
 */
#include "base/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include "base/codepage.h"

namespace imq {

namespace {
// A static inside the function is built on first use, so it is ready even for a call made while
// other statics are being initialised.
std::string& userLanguage() {
  static std::string language;
  return language;
}
}  // namespace

std::string tr(const char* context, const char* sourceUtf8) {
  const QString text = QCoreApplication::translate(context, sourceUtf8);
  // Not strict: a translated character that 1252 lacks becomes "?" instead of raising.
  return utf8ToCp1252(text.toStdString());
}

namespace {

// The pattern with %1, %2, ... replaced by args in one pass, so an argument holding "%2" stays as
// it is.
std::string substitute(const std::string& pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // Only one digit is read, so "%12" is the first argument followed by "2". A number beyond the
    // arguments, such as "%3" with two of them, stays as written.
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < args.size()) {
        out.append(*(args.begin() + n));
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::string trArg(const char* context, const char* sourceUtf8,
                  std::initializer_list<std::string_view> args) {
  return substitute(tr(context, sourceUtf8), args);
}

std::string trUtf8(const char* context, const char* sourceUtf8,
                   std::initializer_list<std::string_view> args) {
  // The pattern still passes through 1252 inside tr; only the arguments are spared that.
  return substitute(cp1252ToUtf8(tr(context, sourceUtf8)), args);
}

void SetUserLanguage(std::string language) {
  userLanguage() = std::move(language);
}

std::string UserLanguage() {
  if (!userLanguage().empty()) return userLanguage();
  return QLocale::system().name().toStdString();
}

std::unique_ptr<QTranslator> LoadTranslation(std::string_view base, std::string_view language,
                                             const std::vector<std::string>& folders) {
  // "pt-BR" and "pt_BR.UTF-8" name the same language as "pt_BR".
  QString name = QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
  name = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  // Comes after the cuts above, so that "C.UTF-8" is recognised as "C" too.
  if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) return {};
  QStringList names{name};
  if (name.contains(QLatin1Char('_'))) names << name.section(QLatin1Char('_'), 0, 0);

  const QString prefix = QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size()));
  // Folders come before languages: a "pt" file in the first folder wins over a "pt_BR" file in the
  // second.
  for (const std::string& folder : folders) {
    // QDir takes an empty path for the current directory, and InstalledTranslationsFolder returns
    // an empty one when there is no application.
    if (folder.empty()) continue;
    for (const QString& n : names) {
      // An exact file only: QTranslator::load would otherwise go on to shorter names.
      QString file = QDir(QString::fromStdString(folder))
                         .filePath(prefix + QLatin1Char('_') + n + QStringLiteral(".qm"));
      if (!QFileInfo(file).isFile()) continue;
      auto translator = std::make_unique<QTranslator>();
      // A file that does not load is passed over and the search goes on.
      if (translator->load(file)) return translator;
    }
  }
  return {};
}

std::string InstalledTranslationsFolder() {
  if (!QCoreApplication::instance()) return {};
  QString exe = QCoreApplication::applicationDirPath();
  // With the program in /usr/bin this gives /usr/share/imq/translations.
  return QDir::cleanPath(exe + QStringLiteral("/../share/imq/translations")).toStdString();
}

std::string QtTranslationsFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

InstalledTranslations::InstalledTranslations() = default;

// The moved-from object is left with an empty list, so its destructor removes nothing. The
// translators themselves stay where they are in memory, and the pointers Qt holds remain valid.
InstalledTranslations::InstalledTranslations(InstalledTranslations&& other) noexcept
    : installed_(std::move(other.installed_)) {}

InstalledTranslations::~InstalledTranslations() {
  clear();
}

bool InstalledTranslations::install(std::string_view base,
                                    const std::vector<std::string>& folders) {
  if (!QCoreApplication::instance()) return false;  // nothing could show its texts
  std::unique_ptr<QTranslator> translator = LoadTranslation(base, UserLanguage(), folders);
  if (!translator) return false;
  // Qt keeps only the pointer, so installed_ must own the translator for as long as it is
  // installed. Qt searches the latest installed first.
  QCoreApplication::installTranslator(translator.get());
  installed_.push_back(std::move(translator));
  return true;
}

std::vector<std::string> InstalledTranslations::files() const {
  std::vector<std::string> out;
  for (const auto& translator : installed_) out.push_back(translator->filePath().toStdString());
  return out;
}

void InstalledTranslations::clear() {
  // Taken out of the application before the next line frees them.
  for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
  installed_.clear();
}

}  // namespace imq
