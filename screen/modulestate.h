#pragma once
// The module's shared variables: what the package entry and the screen's lifecycle need. They
// live with the screen, which writes them; the module's entries above it read and reset them. The
// import's own flags (boSet, boImport, inNumReg) belong to the import engine. All of them are
// read and written on the UI thread only.

namespace imq::screen {

class TfrmImportacao;

struct ModuleState {
  TfrmImportacao* frmImportacao = nullptr;  // the one screen instance
  bool boStCriado = false;                               // the screen instance exists
  bool boDetAtiv = false;                                // the results panel is open
};

// The module's one instance of the state.
ModuleState& moduleState();

// The unit's initialization: sets the starting values, once per load however often it runs.
void initializeUnit();

}  // namespace imq::screen
