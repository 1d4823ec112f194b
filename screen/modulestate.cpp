#include "screen/modulestate.h"

namespace imq::screen {

namespace {
ModuleState theState;
bool unitInitialized = false;
}  // namespace

ModuleState& moduleState() {
  return theState;
}

void initializeUnit() {
  if (unitInitialized) return;
  unitInitialized = true;
  theState.boStCriado = false;
  theState.boDetAtiv = false;
}

}  // namespace imq::screen
