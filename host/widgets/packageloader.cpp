#include "host/widgets/packageloader.h"

#include <dlfcn.h>

#include <QFileInfo>
#include <exception>

#include "base/codepage.h"
#include "base/translate.h"

namespace imq::widgets {

EPackageError::~EPackageError() = default;

namespace {
// Error texts are shown to the user, so they are in the host's code page.
std::string shown(const std::string& utf8) {
  return utf8ToCp1252(utf8);
}

// The system loader's error, shown as it is.
std::string loaderError() {
  const char* text = dlerror();
  return text ? shown(text) : tr("TPackage", "erro desconhecido");
}

// The text of a failure raised by the module's code. The exception object may belong to the
// module, so only its text may outlive the unmapping.
std::string textOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return tr("TPackage", "erro desconhecido");
  }
}

// The module's language resource module installed: "<file name up to .so>_<language>.qm" beside
// the module, else in the installed translations folder.
InstalledTranslations languageOf(const std::string& path) {
  QFileInfo file(QString::fromStdString(path));
  QString name = file.fileName();
  qsizetype so = name.indexOf(QStringLiteral(".so"));
  name = so > 0 ? name.left(so) : file.completeBaseName();
  InstalledTranslations language;
  language.install(name.toStdString(),
                   {file.absolutePath().toStdString(), InstalledTranslationsFolder()});
  return language;
}

}  // namespace

TPackage::TPackage(std::string path, void* handle, InstalledTranslations language)
    : path_(std::move(path)), handle_(handle), language_(std::move(language)) {}

std::unique_ptr<TPackage> TPackage::Load(const std::string& path) {
  if (path.empty())
    throw EPackageError(
        tr("TPackage", "Não é possível carregar um módulo: nenhum arquivo foi informado."));
  // Installed before the module's own code first runs, so all of its texts come from it.
  InstalledTranslations language = languageOf(path);
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle)
    throw EPackageError(trArg("TPackage", "Não é possível carregar o módulo %1: %2",
                              {shown(path), loaderError()}));
  std::unique_ptr<TPackage> package(new TPackage(path, handle, std::move(language)));

  auto initialize = reinterpret_cast<TPackageProc>(package->FindEntry("Initialize"));
  auto getTable = reinterpret_cast<TGetPackageInfoTable>(package->FindEntry("GetPackageInfoTable"));
  if (!initialize || !getTable) {
    package->unmap();
    throw EPackageError(trArg("TPackage",
                              "O arquivo %1 não é um módulo: não exporta Initialize ou "
                              "GetPackageInfoTable.",
                              {shown(path)}));
  }
  try {
    initialize();
    package->table_ = getTable();
    // Initialize hands the table to InitializePackage itself; this covers a package that
    // does not, and does nothing for one that did.
    InitializePackage(package->table_);
  } catch (...) {
    std::string text = textOf(std::current_exception());
    try {
      if (package->table_) FinalizePackage(package->table_);
    } catch (...) {  // the failed initialisation is what the caller is told
      logDroppedFailure("finalising a module that failed to initialise");
    }
    package->unmap();
    throw EPackageError(
        trArg("TPackage", "O módulo %1 falhou ao inicializar: %2", {shown(path), text}));
  }
  return package;
}

TPackage::~TPackage() {
  try {
    Unload();
  } catch (...) {  // a destructor cannot pass it on; Unload() called on its own does
    logDroppedFailure("unloading a module");
  }
}

void* TPackage::FindEntry(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void* TPackage::requireEntry(const char* name) const {
  void* entry = FindEntry(name);
  if (!entry)
    throw EPackageError(
        trArg("TPackage", "O módulo %1 não exporta a entrada %2.", {shown(path_), name}));
  return entry;
}

void TPackage::Unload() {
  if (!handle_) return;
  std::string failure;
  try {
    if (auto finalize = reinterpret_cast<TPackageProc>(FindEntry("Finalize"))) finalize();
  } catch (...) {
    failure = textOf(std::current_exception());
  }
  try {
    FinalizePackage(table_);
  } catch (...) {
    if (failure.empty()) failure = textOf(std::current_exception());
  }
  unmap();
  if (!failure.empty())
    throw EPackageError(
        trArg("TPackage", "O módulo %1 falhou ao finalizar: %2", {shown(path_), failure}));
}

std::string TPackage::LanguageFile() const {
  std::vector<std::string> files = language_.files();
  return files.empty() ? std::string() : files.front();
}

void TPackage::unmap() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  table_ = nullptr;
  // Released with the module, as its language resource module belongs to it.
  language_.clear();
}

}  // namespace imq::widgets
