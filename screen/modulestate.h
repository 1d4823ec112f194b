#pragma once
// The module's shared variables. They live with the screen, which writes them, and are
// exported from the module under their names qualified by the package's name
// ("Imq52800.boSet"), so that the host's other modules can reach them. All are zero when the
// module is loaded; the unit's initialization (initializeUnit, run by the load entry) then sets
// boStCriado, boSet, inNumReg and boDetAtiv to their starting values, once per load.
//
// Writers: CriaImpBovespa (frmImportacao, boStCriado), the details toggle (boDetAtiv), the
// screen's import run (boSet, boImport, inNumReg: the screen hands them to its engine, which
// keeps its run's flags in them) and the Stop button (boImport). A screen that goes clears
// frmImportacao, boStCriado and boDetAtiv, so that it is never shown again. Read and written on
// the UI thread only.

#include <cstdint>

#include "base/errors.h"

// The variable's symbol: its name qualified by the package's name.
#define IMQ_MODULE_NAME(name) __asm__("Imq52800." #name)

namespace imq::screen {

class TfrmImportacao;

extern IMQ_EXPORT TfrmImportacao* frmImportacao IMQ_MODULE_NAME(frmImportacao);  // the screen
extern IMQ_EXPORT bool boStCriado IMQ_MODULE_NAME(boStCriado);  // the screen instance exists
extern IMQ_EXPORT bool boSet IMQ_MODULE_NAME(boSet);            // the change posting may send
extern IMQ_EXPORT bool boImport IMQ_MODULE_NAME(boImport);      // the running import may go on
// The quote lines the period scan of the screen's last run counted.
extern IMQ_EXPORT std::int32_t inNumReg IMQ_MODULE_NAME(inNumReg);
extern IMQ_EXPORT bool boDetAtiv IMQ_MODULE_NAME(boDetAtiv);  // the results panel is open

// The unit's initialization: sets the starting values, once per load however often it runs.
void initializeUnit();

}  // namespace imq::screen
