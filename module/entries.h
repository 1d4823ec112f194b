#pragma once
// The module's exported entries, with C linkage. Each is exported a second time under a name
// qualified by the package's name, "Imq52800.<entry>" (for instance "Imq52800.IniProc").
// Nothing else of the module is exported.

#include "base/errors.h"
#include "host/widgets/packageinfo.h"

extern "C" {

// Opens the import screen (creating it on the first call). Failures reach the caller.
IMQ_EXPORT void IniProc();
// Load entry: initializes the module's units, its own last, once per load.
IMQ_EXPORT void Initialize();
// Unload entry: finalizes the units. The screen must be gone before the module is unmapped.
IMQ_EXPORT void Finalize();
// The unit table read by the host's package loader.
IMQ_EXPORT const PackageInfoTable* GetPackageInfoTable();
}
