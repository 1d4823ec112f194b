// The screen's control handlers and its idle/running switch.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "host/widgets/uitext.h"
#include "module/modulestate.h"
#include "screen/frmimportacao.h"

namespace imq::screen {

namespace {
constexpr const char* kDetailsClosed = "Detalhes >>";
constexpr const char* kDetailsOpen = "Detalhes <<";
}  // namespace

void TfrmImportacao::btpArquivoClick() {
  if (odgImport.Execute(this)) edtArquivo->setText(ui::fromCp1252(odgImport.FileName()));
}

void TfrmImportacao::btfDetalhesClick() {
  const std::string& caption = btfDetalhes->Caption();
  if (caption == kDetailsClosed) {
    SetClientHeight(ClientHeight() + kDetailsHeight);
    btfDetalhes->SetCaption(kDetailsOpen);
    grbResultado->show();
    module::state().boDetAtiv = true;
  } else if (caption == kDetailsOpen) {
    SetClientHeight(ClientHeight() - kDetailsHeight);
    btfDetalhes->SetCaption(kDetailsClosed);
    grbResultado->hide();
    module::state().boDetAtiv = false;
  }
}

void TfrmImportacao::edtArquivoChange() {
  // A click from code: it closes the box even while the button is disabled.
  if (module::state().boDetAtiv) btfDetalhes->Click();
  setStatus({});
  btfDetalhes->setEnabled(false);
  setProgressPosition(0);
  flush();
}

void TfrmImportacao::btfPararClick() {
  if (msgPadrao.ShowMsg("Parar", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0) != mrYes) return;
  engine_.stop();
  setStatus({});
  flush();
}

void TfrmImportacao::sbtImportExportClick() {
  engine_.run();
}

void TfrmImportacao::CompState(bool value) {
  btpArquivo->setEnabled(value);
  btfDetalhes->setEnabled(value);
  btfParar->setEnabled(!value);
  edtArquivo->setEnabled(value);
  lblArquivo->setEnabled(value);
  // Of the frame: the command panel with the Import button, and the help button, so that
  // nothing but Stop can start while the run lets messages through.
  sbtImportExport->setEnabled(value);
  sbtHelp->setEnabled(value);
  panBotoes->setEnabled(value);
  running_ = !value;
}

}  // namespace imq::screen
