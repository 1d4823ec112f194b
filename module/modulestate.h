#pragma once
// The module's shared variables. All of them are read and written on the UI thread only.

#include <cstdint>

namespace imq::screen {
class TfrmImportacao;
}

namespace imq::module {

struct ModuleState {
  imq::screen::TfrmImportacao* frmImportacao = nullptr;  // the one screen instance
  bool boStCriado = false;                               // the screen instance exists
  bool boSet = false;      // the change posting may send (batch boundaries, final post)
  bool boImport = false;   // the running import may go on; Stop clears it
  bool boDetAtiv = false;  // the results panel is open
  int32_t inNumReg = 0;    // quote lines found by the period scan
};

// The module's one instance of the state.
ModuleState& state();

// The unit's initialization: sets the starting values, once per load however often it runs.
void initializeUnit();

}  // namespace imq::module
