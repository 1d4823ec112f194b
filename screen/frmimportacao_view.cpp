// What the import run tells the screen and asks it. Status and progress are held in members and
// reach the widgets at most once a display frame; flush() writes them at once.
#include "screen/frmimportacao.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

#include "base/translate.h"
#include "host/widgets/uitext.h"

namespace imq::screen {

std::string TfrmImportacao::pathText() const {
  return widgets::toCp1252(edtArquivo->text());
}

std::string TfrmImportacao::fileSystemPath() const {
  // The screen shows and compares 1252; the file system gets the name as typed or chosen. A
  // name 1252 cannot hold would be shown and checked as another one: no path at all then.
  const QString text = edtArquivo->text();
  if (widgets::fromCp1252(widgets::toCp1252(text)) != text) return {};
  const QByteArray name = QFile::encodeName(text);
  return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

bool TfrmImportacao::importWithoutTrailer() {
  flush();
  return messageDialog().show(
             imq::tr("TfrmImportacao",
                     "O arquivo não tem o registro final (trailer) com o total de linhas e pode "
                     "estar incompleto. Importar assim mesmo?"),
             TMsgDlgType::mtConfirmation, mbYes | mbNo | mbDefaultNo, 0) == mrYes;
}

bool TfrmImportacao::replaceLaterQuotes(const std::string& storedUntil,
                                        const std::string& fileUntil) {
  flush();
  return messageDialog().show(
             imq::trArg("TfrmImportacao",
                        "O servidor guarda cotações até %1, depois do fim deste arquivo (%2); a "
                        "importação vai apagá-las. Importar assim mesmo?",
                        {storedUntil, fileUntil}),
             TMsgDlgType::mtConfirmation, mbYes | mbNo | mbDefaultNo, 0) == mrYes;
}

bool TfrmImportacao::waitForOtherImport(const std::string& client, const std::string& fileName,
                                        const std::string& since) {
  flush();
  const std::string question =
      client.empty() || fileName.empty() || since.empty()
          ? imq::tr("TfrmImportacao",
                    "Outra importação está em andamento neste servidor; nada foi apagado. "
                    "Esperar que ela termine para então importar este arquivo?")
          : imq::trArg("TfrmImportacao",
                       "Outra importação está em andamento neste servidor: %2, do cliente %1, "
                       "desde %3; nada foi apagado. Esperar que ela termine para então importar "
                       "este arquivo?",
                       {client, fileName, since});
  const bool wait = messageDialog().show(question, TMsgDlgType::mtConfirmation,
                                         mbYes | mbNo | mbDefaultNo, 0) == mrYes;
  waitDeclined_ = !wait;
  return wait;
}

void TfrmImportacao::waiting(bool waiting) {
  // While it waits the screen is as in a run: only Stop can be pressed, and it cannot close.
  if (historyWindow_) historyWindow_->SetRefreshEnabled(!waiting);
  if (waiting) {
    detailsBeforeWait_ = btfDetalhes->isEnabled();
    CompState(false);
  } else {
    CompState(true);
    btfDetalhes->setEnabled(detailsBeforeWait_);
  }
  flush();
}

void TfrmImportacao::importDone() {
  flush();
  msgPadrao.ShowMsg("Imp_Done", TMsgDlgType::mtInformation, mbOK, 0);
}

void TfrmImportacao::pathRefused() {
  edtArquivo->setFocus();
}

void TfrmImportacao::running(bool running) {
  // The history is not read while the run has the connection.
  if (historyWindow_) historyWindow_->SetRefreshEnabled(!running);
  if (running) {
    resultsShown_ = false;
    edtArquivoChange();
    CompState(false);
    return;
  }
  CompState(true);
  // The details button only after a run that ended without an error, completed or stopped.
  if (!resultsShown_) btfDetalhes->setEnabled(false);
  flush();
}

void TfrmImportacao::results(std::int32_t inserted, std::int32_t grouped) {
  setTotImpCaption(std::to_string(inserted));
  setRegAgrupCaption(std::to_string(grouped));
  resultsShown_ = true;
}

void TfrmImportacao::progress(int position, int max) {
  max_ = std::max(0, max);
  setProgressPosition(position);
}

void TfrmImportacao::setStatus(const std::string& text) {
  status_ = text;
  statusHeld_ = true;
  writeIfDue();
}

void TfrmImportacao::setProgressMax(int max) {
  progress(position_, max);
}

void TfrmImportacao::setProgressPosition(int position) {
  position_ = std::clamp(position, 0, max_);  // the bar's range bounds its position
  progressHeld_ = true;
  writeIfDue();
}

std::string TfrmImportacao::periodCaption() const {
  return widgets::toCp1252(lblResPeriodo->text());
}

void TfrmImportacao::setPeriodCaption(const std::string& text) {
  lblResPeriodo->setText(widgets::fromCp1252(text));
}

void TfrmImportacao::setTotImpCaption(const std::string& text) {
  lblResTotImp->setText(widgets::fromCp1252(text));
}

void TfrmImportacao::setRegAgrupCaption(const std::string& text) {
  lblResRegAgrup->setText(widgets::fromCp1252(text));
}

void TfrmImportacao::setDetailsEnabled(bool enabled) {
  btfDetalhes->setEnabled(enabled);
}

void TfrmImportacao::pump() {
  QCoreApplication::processEvents();
}

void TfrmImportacao::refresh() {
  flush();
  // Batches can end faster than a display shows frames; a repaint that no eye could see costs the
  // run as much as one that shows the bar move, so one a frame is enough.
  if (!repaintRate_.due()) return;
  FrameWindow()->repaint();
  repaintRate_.written();
}

void TfrmImportacao::writeIfDue() {
  if (rate_.due())
    flush();
  else if (!flushTimer_.isActive())
    flushTimer_.start();
}

void TfrmImportacao::flush() {
  if (!statusHeld_ && !progressHeld_) return;
  if (statusHeld_) {
    lblStatus->setText(widgets::fromCp1252(status_));
    statusHeld_ = false;
  }
  if (progressHeld_) {
    // A range of 0 to 0 would make the bar run as a busy indicator; an empty range shows empty.
    pgbProgresso->setMaximum(std::max(1, max_));
    pgbProgresso->setValue(position_);
    progressHeld_ = false;
  }
  rate_.written();
  flushTimer_.stop();
}

}  // namespace imq::screen
