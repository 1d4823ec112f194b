// The screen's control handlers and its idle/running switch.
#include "screen/frmimportacao.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "base/refusals.h"
#include "base/translate.h"
#include "host/widgets/uitext.h"
#include "screen/modulestate.h"

namespace imq::screen {

namespace {
// The details button's two captions, in the user's language.
std::string detailsClosed() {
  return imq::tr("TfrmImportacao", "Detalhes >>");
}
std::string detailsOpen() {
  return imq::tr("TfrmImportacao", "Detalhes <<");
}
}  // namespace

void TfrmImportacao::btpArquivoClick() {
  if (odgImport.Execute(this)) edtArquivo->setText(widgets::fromCp1252(odgImport.FileName()));
}

void TfrmImportacao::btfDetalhesClick() {
  const std::string& caption = btfDetalhes->Caption();
  if (caption == detailsClosed()) {
    SetClientHeight(ClientHeight() + kDetailsHeight);
    btfDetalhes->SetCaption(detailsOpen());
    grbResultado->show();
    boDetAtiv = true;
  } else if (caption == detailsOpen()) {
    SetClientHeight(ClientHeight() - kDetailsHeight);
    btfDetalhes->SetCaption(detailsClosed());
    grbResultado->hide();
    boDetAtiv = false;
  }
}

void TfrmImportacao::edtArquivoChange() {
  // A click from code: it closes the box even while the button is disabled.
  if (boDetAtiv) btfDetalhes->Click();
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
  // Whatever the run's end, the store's state is read again afterwards: a run that failed
  // after its clearing, or another client's import meanwhile, may have left a period
  // incomplete; a completed one may have made it whole. A server that could not be reached is
  // not tried again for it.
  bool unreachable = false;
  struct ReadAfterRun {
    TfrmImportacao& screen;
    const bool& unreachable;
    ~ReadAfterRun() { screen.readHistory(!unreachable); }
  } readAfter{*this, unreachable};
  if (engine_.running()) return;
  waitDeclined_ = false;
  try {
    engine_.run({.displayPath = pathText(), .fileSystemPath = fileSystemPath(), .options = {}});
  } catch (const engine::ELaterQuotes&) {
    return;  // the user kept the later quotes: nothing was cleared, nothing more to say
  } catch (const engine::EStoppedBeforeClearing&) {
    // Stop ended the wait for another import: nothing was cleared or imported.
    setStatus(msgPadrao.Msg("Imp_Canc"));
    flush();
    return;
  } catch (const EServerResult& e) {
    // The user chose not to wait for the other import, which the question named.
    if (waitDeclined_ && e.code() == refusal::kImportRunning) return;
    throw;
  } catch (const EConnectionError&) {
    unreachable = true;
    throw;
  } catch (const engine::EImportIncomplete& e) {
    try {
      if (e.cause()) std::rethrow_exception(e.cause());
    } catch (const EConnectionError&) {
      unreachable = true;
    } catch (...) {
    }
    throw;
  }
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
