/*
 * Holds the module's single state object; the initialization clears two flags on its first call
 * and then returns early.
 */
#include "module/modulestate.h"

namespace imq::module {

namespace {
ModuleState moduleState;
bool unitInitialized = false;
}  // namespace

ModuleState& state() {
  return moduleState;
}

void initializeUnit() {
  if (unitInitialized) return;
  unitInitialized = true;
  moduleState.boStCriado = false;
  moduleState.boDetAtiv = false;
}

}  // namespace imq::module
