#pragma once
// The unit table of a run-time package: one pair of routines per unit, initialization and
// finalization (either may be null), in the order the units are initialized. A package lists
// the units it uses before its own unit, so its own initialization runs last.
//
// A package exports GetPackageInfoTable, returning its table, and Initialize / Finalize,
// which hand the table to InitializePackage / FinalizePackage below.

#include <cstdint>

#include "base/errors.h"

extern "C" {

typedef void (*TPackageUnitProc)();

struct PackageUnitEntry {
  TPackageUnitProc Init;
  TPackageUnitProc FInit;
};

struct PackageInfoTable {
  int32_t UnitCount;
  const PackageUnitEntry* UnitInfo;
};

typedef const PackageInfoTable* (*TGetPackageInfoTable)();
typedef void (*TPackageProc)();
}

namespace imq::widgets {

// Runs the initialization routines of the table's units in table order, once: a table that is
// already initialized is left alone, however often this is called. When a routine throws, the
// units initialized before it are finalized again (last first) and the exception passes on.
IMQ_EXPORT void InitializePackage(const PackageInfoTable* table);

// Runs the finalization routines of the units that were initialized, last unit first, once.
// Every routine runs even when one throws; the first exception passes on at the end.
IMQ_EXPORT void FinalizePackage(const PackageInfoTable* table);

// True between InitializePackage and FinalizePackage of the table.
IMQ_EXPORT bool PackageInitialized(const PackageInfoTable* table);

}  // namespace imq::widgets
