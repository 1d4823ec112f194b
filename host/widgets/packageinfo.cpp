/*
 * Runs a package's unit routines in table order and finalizes them in reverse. The shared state is
 * a map from table address to the number of units done; having an entry there is what counts as
 * initialized.
 */
#include "host/widgets/packageinfo.h"

#include <exception>
#include <map>

namespace imq::widgets {

namespace {
// Initialized tables and how many of their units have run their initialization.
std::map<const PackageInfoTable*, int32_t>& initialized() {
  static std::map<const PackageInfoTable*, int32_t> tables;
  return tables;
}

void finalizeUnits(const PackageInfoTable* table, int32_t count, std::exception_ptr& first) {
  for (int32_t i = count - 1; i >= 0; --i) {
    TPackageUnitProc fini = table->UnitInfo[i].FInit;
    if (!fini) continue;
    try {
      fini();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
}
}  // namespace

void InitializePackage(const PackageInfoTable* table) {
  if (!table || initialized().count(table)) return;
  // A reference into the map, so the count is current after each unit. If the third routine
  // throws, it stays at 2 and units 1 and 0 are finalized.
  int32_t& done = initialized()[table];
  try {
    for (; done < table->UnitCount; ++done)
      if (TPackageUnitProc init = table->UnitInfo[done].Init) init();
  } catch (...) {
    std::exception_ptr ignored;
    finalizeUnits(table, done, ignored);
    initialized().erase(table);
    throw;
  }
}

void FinalizePackage(const PackageInfoTable* table) {
  auto it = initialized().find(table);
  if (it == initialized().end()) return;
  int32_t count = it->second;
  // Erased before the routines run, so a nested call for this table finds nothing to finalize
  // again.
  initialized().erase(it);
  std::exception_ptr first;
  finalizeUnits(table, count, first);
  if (first) std::rethrow_exception(first);
}

bool PackageInitialized(const PackageInfoTable* table) {
  return initialized().count(table) > 0;
}

}  // namespace imq::widgets
