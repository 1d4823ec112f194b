#include "module/criaimpbovespa.h"

#include "host/core/hostui.h"
#include "screen/frmimportacao.h"
#include "screen/modulestate.h"

namespace imq::module {

namespace {
struct HourglassCursor {
  HourglassCursor() { SetScreenCursor(TCursor::crHourGlass); }
  ~HourglassCursor() { SetScreenCursor(TCursor::crDefault); }
};
}  // namespace

void CriaImpBovespa() {
  HourglassCursor busy;
  if (!screen::boStCriado) {
    // An MDI child of the host's main window, which owns it from now on.
    screen::frmImportacao =
        widgets::TfrmPadrImportExport::CreateForm<screen::TfrmImportacao>(ApplicationMainForm());
    screen::boStCriado = true;
  }
  screen::frmImportacao->ShowNormal();
}

}  // namespace imq::module
