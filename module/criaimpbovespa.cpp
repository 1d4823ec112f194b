#include "module/criaimpbovespa.h"

#include "host/core/hostui.h"
#include "screen/modulestate.h"
#include "screen/frmimportacao.h"

namespace imq::module {

namespace {
struct HourglassCursor {
  HourglassCursor() { SetScreenCursor(TCursor::crHourGlass); }
  ~HourglassCursor() { SetScreenCursor(TCursor::crDefault); }
};
}  // namespace

void CriaImpBovespa() {
  HourglassCursor busy;
  screen::ModuleState& s = screen::moduleState();
  if (!s.boStCriado) {
    // An MDI child of the host's main window, which owns it from now on.
    s.frmImportacao =
        widgets::TfrmPadrImportExport::CreateForm<screen::TfrmImportacao>(ApplicationMainForm());
    s.boStCriado = true;
  }
  s.frmImportacao->ShowNormal();
}

}  // namespace imq::module
