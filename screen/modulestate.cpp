#include "screen/modulestate.h"

namespace imq::screen {

TfrmImportacao* frmImportacao = nullptr;
bool boStCriado = false;
bool boSet = false;
bool boImport = false;
std::int32_t inNumReg = 0;
bool boDetAtiv = false;

namespace {
bool unitInitialized = false;
}  // namespace

void initializeUnit() {
  if (unitInitialized) return;
  unitInitialized = true;
  boStCriado = false;
  boSet = false;
  inNumReg = 0;
  boDetAtiv = false;  // boImport and frmImportacao keep what loading gave them
}

}  // namespace imq::screen
