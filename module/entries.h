#pragma once
// The module's exported entries, with C linkage. Each is exported a second time under a name
// qualified by the package's name, "Imq52800.<entry>" (for instance "Imq52800.IniProc").
// Besides them the module exports, for the host's other modules, its state
// (screen/modulestate.h), CriaImpBovespa and the module unit's routines below under their
// qualified names, and the screen class imq::screen::TfrmImportacao with its methods under
// their C++ names (module/exports.map lists what is exported; nothing else is).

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

// The module's own unit's routines, in its unit table: the initialization sets the module
// state's starting values (screen::initializeUnit); the finalization has no work (it neither
// frees the screen nor resets any variable).
IMQ_EXPORT void Imq52800Initialization() __asm__("Imq52800.Initialization");
IMQ_EXPORT void Imq52800Finalization() __asm__("Imq52800.Finalization");
}
