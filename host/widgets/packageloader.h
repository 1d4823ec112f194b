#pragma once
// The host runtime's package loader: maps a module, runs its load entry and its units'
// initialization, hands out its entries by name, and on unload runs its unload entry and the
// units' finalization before unmapping it.
//
// Unloading unmaps the module's code: every window and object it made must be gone first.
//
// A module's language resource module is the Qt translation file "<module file name>_<language>.qm"
// ("libimq52800_en.qm") for the user's language (imq::UserLanguage), beside the module or in the
// installed translations folder. The loader installs it before the load entry runs, so every text
// the module makes comes from it, and removes it once the module is unmapped. Without one the
// module's own texts stand.

#include <memory>
#include <string>

#include "base/errors.h"
#include "base/translate.h"
#include "host/widgets/packageinfo.h"

namespace imq::widgets {

// A module could not be loaded, is not a package, or lacks an entry asked for.
class IMQ_EXPORT EPackageError : public Exception {
 public:
  using Exception::Exception;
  ~EPackageError() override;
};

class IMQ_EXPORT TPackage {
 public:
  // Maps the module at path, then calls Initialize and initializes the units of the table
  // that GetPackageInfoTable returns. Throws EPackageError naming the file and the system
  // loader's error. A failure of the initialization unmaps the module again and is raised as
  // EPackageError with its text (the failure's own object may belong to the module).
  static std::unique_ptr<TPackage> Load(const std::string& path);

  ~TPackage();  // Unload()
  TPackage(const TPackage&) = delete;
  TPackage& operator=(const TPackage&) = delete;

  const std::string& FileName() const { return path_; }
  bool Loaded() const { return handle_ != nullptr; }
  const PackageInfoTable* InfoTable() const { return table_; }
  // The language resource module installed for it, or empty.
  std::string LanguageFile() const;

  // The address of an exported entry, or null.
  void* FindEntry(const char* name) const;
  // The entry as a function pointer; EPackageError when the module does not export it.
  template <typename Fn>
  Fn* Entry(const char* name) const {
    return reinterpret_cast<Fn*>(requireEntry(name));
  }

  // Calls Finalize, finalizes the units and unmaps the module. Idempotent. A failure of the
  // finalization is raised as EPackageError with its text once the module is unmapped.
  void Unload();

 private:
  TPackage(std::string path, void* handle, InstalledTranslations language);
  void* requireEntry(const char* name) const;
  void unmap();

  std::string path_;
  void* handle_;
  const PackageInfoTable* table_ = nullptr;
  InstalledTranslations language_;  // the language resource module, when there is one
};

}  // namespace imq::widgets
