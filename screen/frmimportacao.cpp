#include "screen/frmimportacao.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QtDebug>
#include <utility>

#include "base/debuglog.h"
#include "base/translate.h"
#include "engine/importmessages.h"
#include "host/core/settings.h"
#include "screen/modulestate.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::screen {

namespace {
std::function<void()>& constructionHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void TfrmImportacao::setConstructionHook(std::function<void()> hook) {
  constructionHook() = std::move(hook);
}

TfrmImportacao::TfrmImportacao() {
  buildLayout();
  msgPadrao.SetMessages(engine::importMessages());

  // One entry, the text files; the exchange's ZIP still imports when its path is typed.
  odgImport.SetFilter(imq::tr("TfrmImportacao", "Documentos de Texto (*.txt)|*.txt"));

  netImpBov.SetServerName(protocol::kServerObjectName);
  netImpBov.SetHost("127.0.0.1");  // replaced before every connect
  netImpBov.SetThrowException(false);
  netImpBov.BeforeConnect = [this](net::TNetConnection&) { netImpBovBeforeConnect(); };

  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(static_cast<int>(DisplayRate::kFrameMs));
  connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });

  bindEvents();
  if (constructionHook()) constructionHook()();
}

TfrmImportacao::~TfrmImportacao() {
  destroyForm();
  forgetInstance();
}

void TfrmImportacao::FormCreate() {
  TfrmPadrImportExport::FormCreate();
  // With ThrowException off a server that cannot be reached leaves the connection closed; the
  // screen opens all the same and the first remote call reports the failure.
  netImpBov.SetConnected(true);
  if (!netImpBov.Connected())
    LogDebug("IMQ52800: no connection to the application server: " + netImpBov.LastError());
  // What the store lacks is told at once, without a click.
  readHistory(false);
}

void TfrmImportacao::FormDestroy() {
  TfrmPadrImportExport::FormDestroy();
  netImpBov.SetConnected(false);
}

void TfrmImportacao::netImpBovBeforeConnect() {
  netImpBov.SetHost(WebURL());
  netImpBov.SetPort(WebPort());
}

void TfrmImportacao::closeEvent(QCloseEvent* event) {
  // A running import has this screen on its stack: it must be stopped before the screen goes.
  if (running_) {
    event->ignore();
    flush();
    messageDialog().show(imq::tr("TfrmImportacao",
                                 "A importação em andamento precisa terminar antes que a tela "
                                 "seja fechada. Para interrompê-la, use o botão Parar."),
                         TMsgDlgType::mtInformation, mbOK, 0);
    return;
  }
  TfrmPadrImportExport::closeEvent(event);
  if (event->isAccepted()) forgetInstance();
}

void TfrmImportacao::forgetInstance() {
  if (frmImportacao != this) return;
  frmImportacao = nullptr;
  boStCriado = false;
  boDetAtiv = false;  // the results box went with the screen
}

}  // namespace imq::screen
