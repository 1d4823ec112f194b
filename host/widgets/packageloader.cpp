#include "host/widgets/packageloader.h"

#include <dlfcn.h>

#include <exception>

#include "host/core/codepage.h"

namespace imq::pkg {

EPackageError::~EPackageError() = default;

namespace {
// Error texts are shown to the user, so they are in the host's code page.
std::string shown(const std::string& utf8) {
  return utf8ToCp1252(utf8);
}

std::string loaderError() {
  const char* text = dlerror();
  return text ? text : "unknown error";
}

// The text of a failure raised by the module's code. The exception object may belong to the
// module, so only its text may outlive the unmapping.
std::string textOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace

std::unique_ptr<TPackage> TPackage::Load(const std::string& path) {
  if (path.empty()) throw EPackageError("Cannot load a module: no file name was given.");
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw EPackageError(shown("Cannot load the module " + path + ": " + loaderError()));
  std::unique_ptr<TPackage> package(new TPackage(path, handle));

  auto initialize = reinterpret_cast<TPackageProc>(package->FindEntry("Initialize"));
  auto getTable = reinterpret_cast<TGetPackageInfoTable>(package->FindEntry("GetPackageInfoTable"));
  if (!initialize || !getTable) {
    dlclose(handle);
    package->handle_ = nullptr;
    throw EPackageError(shown("The module " + path +
                              " is not a package: it exports no Initialize or no "
                              "GetPackageInfoTable."));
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
    } catch (...) {
    }
    dlclose(handle);
    package->handle_ = nullptr;
    throw EPackageError(shown("The module " + path + " failed to initialize: ") + text);
  }
  return package;
}

TPackage::~TPackage() {
  try {
    Unload();
  } catch (...) {
    // A destructor cannot report it; Unload() called on its own does.
  }
}

void* TPackage::FindEntry(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void* TPackage::requireEntry(const char* name) const {
  void* entry = FindEntry(name);
  if (!entry) throw EPackageError(shown("The module " + path_ + " exports no entry " + name + "."));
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
  dlclose(handle_);
  handle_ = nullptr;
  table_ = nullptr;
  if (!failure.empty())
    throw EPackageError(shown("The module " + path_ + " failed to finalize: ") + failure);
}

}  // namespace imq::pkg
