#pragma once
// A host for the screen's tests: a main window with an MDI area, the Qt host services, a
// recording message dialog, an answering file dialog, and a server address where nothing
// listens (so the screen's connect fails at once).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTcpServer>
#include <optional>

#include "host/core/settings.h"
#include "host/widgets/opendialog.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/tests/recordingdialog.h"
#include "screen/frmimportacao.h"
#include "screen/modulestate.h"

struct AnsweringFileDialog : imq::widgets::IFileDialogService {
  AnsweringFileDialog() : previous(imq::widgets::setFileDialogService(this)) {}
  ~AnsweringFileDialog() override { imq::widgets::setFileDialogService(previous); }
  std::optional<QString> getOpenFileName(QWidget*, const QString&, const QStringList& filters,
                                         const QString&) override {
    offered = filters;
    ++runs;
    return answer;
  }
  std::optional<QString> answer;
  QStringList offered;
  int runs = 0;
  imq::widgets::IFileDialogService* previous;
};

// The module state as loading leaves it.
inline void resetModuleState() {
  imq::screen::frmImportacao = nullptr;
  imq::screen::boStCriado = imq::screen::boSet = imq::screen::boImport = false;
  imq::screen::boDetAtiv = false;
  imq::screen::inNumReg = 0;
}

// A loopback port that was free a moment ago and has no listener now.
inline int closedLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  int port = probe.serverPort();
  probe.close();
  return port;
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetModuleState();
    imq::SetWebServer("127.0.0.1", closedLoopbackPort());
    window.setCentralWidget(area);
    window.resize(1100, 700);
    window.show();
    previousUi = imq::setHostUi(&hostUi);
  }
  void TearDown() override {
    for (QMdiSubWindow* sub : area->subWindowList()) delete sub;
    imq::setHostUi(previousUi);
    resetModuleState();
  }
  // A screen made as the module makes it, in this host's MDI area.
  imq::screen::TfrmImportacao* createScreen() {
    auto* form =
        imq::widgets::TfrmPadrImportExport::CreateForm<imq::screen::TfrmImportacao>(&window);
    form->ShowNormal();
    QCoreApplication::processEvents();
    return form;
  }

  QMainWindow window;
  QMdiArea* area = new QMdiArea;
  imq::widgets::QtHostUi hostUi{&window};
  imq::IHostUi* previousUi = nullptr;
  RecordingDialog dialog;
  AnsweringFileDialog files;
};
