#pragma once
// The import screen "IMQ52800": picks the quotes file, runs the import (engine::ImportEngine) and
// shows its progress and results. It sits in the frame of the host's import/export form and
// adds the path edit with its browse button, the stop and details buttons, the results box
// and the status line, plus the open dialog, the server connection and the two record sets.
//
// Texts inside are code page 1252; the widgets show them as Unicode. Status and progress
// writes of a run reach the widgets at display rate and exactly on flush(), which the end of a
// run and every dialog of the run make.

#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "engine/importdialogs.h"
#include "engine/importengine.h"
#include "engine/importobserver.h"
#include "engine/quoterecordsets.h"
#include "host/net/netconnection.h"
#include "host/widgets/btnpesquisa.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/opendialog.h"
#include "host/widgets/padrimportexport.h"
#include "host/widgets/statusnotice.h"
#include "host/widgets/tablewindow.h"
#include "screen/datasource.h"
#include "screen/displayrate.h"
#include "screen/modulestate.h"
#include "serverlink/importhistory.h"
#include "serverlink/remoterdm.h"

class QGroupBox;
class QLabel;
class QLineEdit;

namespace imq::screen {

// Exported from the module with its methods, for the host's other modules.
class IMQ_EXPORT TfrmImportacao : public widgets::TfrmPadrImportExport,
                                  public engine::IImportObserver,
                                  public engine::IImportDialogs {
  Q_OBJECT
 public:
  static constexpr int kDetailsHeight = 65;  // what the results box adds to the height

  TfrmImportacao();
  ~TfrmImportacao() override;

  // Runs at the end of every construction; a hook that throws makes the creation fail.
  // For tests of the creation's failure path; null (the default) does nothing.
  static void setConstructionHook(std::function<void()> hook);

  // Handlers.
  void btpArquivoClick();
  void btfDetalhesClick();
  void edtArquivoChange();
  void btfPararClick();
  void sbtImportExportClick() override;
  void netImpBovBeforeConnect();
  // true: idle; false: running (only the stop button enabled).
  void CompState(bool value);
  bool Running() const { return running_; }

  // The path: as the screen shows and compares it (1252), and as the file system spells it
  // (empty when it has no such spelling).
  std::string pathText() const;
  std::string fileSystemPath() const;

  // The status line and the progress bar as last written: held back and written to the
  // widgets at display rate; flush() writes them at once.
  void setStatus(const std::string& text);
  std::string status() const { return status_; }
  void setProgressMax(int max);
  void setProgressPosition(int position);
  int progressPosition() const { return position_; }
  int progressMax() const { return max_; }
  void flush();
  // The result labels and the details button.
  std::string periodCaption() const;
  void setPeriodCaption(const std::string& text);
  void setTotImpCaption(const std::string& text);
  void setRegAgrupCaption(const std::string& text);
  void setDetailsEnabled(bool enabled);

  // What the store lacks, as the server's import history tells it: read when the screen opens
  // and after every run, never while one goes on. An incomplete period left by any client's
  // import is told in the host's status bar (panAviso), with a link to the history window;
  // so is a history that could not be read. connect: a closed connection is opened for it
  // (when the screen opens, the connection FormCreate could not open is not tried again).
  void readHistory(bool connect) noexcept;
  // The rows last read, newest first; historyProblem() what kept them from being read (1252,
  // empty when they were read).
  const std::vector<serverlink::HistoryRow>& historyRows() const { return history_; }
  const std::string& historyProblem() const { return historyProblem_; }
  // The history window (frmHistorico), read afresh unless a run goes on.
  bool ShowHistory() override;
  widgets::TTableWindow* historyWindow() const { return historyWindow_; }
  // The notice in the host's status bar.
  widgets::TStatusNotice panAviso{QStringLiteral("panAviso")};

  // engine::IImportObserver
  void status(const std::string& text) override { setStatus(text); }
  void progress(int position, int max) override;
  void period(const std::string& caption) override { setPeriodCaption(caption); }
  void results(std::int32_t inserted, std::int32_t grouped) override;
  void running(bool running) override;
  void pump() override;
  void refresh() override;
  void pathRefused() override;
  void waiting(bool waiting) override;

  // engine::IImportDialogs
  bool importWithoutTrailer() override;
  bool replaceLaterQuotes(const std::string& storedUntil, const std::string& fileUntil) override;
  bool waitForOtherImport(const std::string& client, const std::string& fileName,
                          const std::string& since) override;
  bool stopRequested() override { return false; }  // Stop is the button, inside the pumps
  void importDone() override;

  // Components added to the base form's frame (owned by the form).
  QLabel* lblArquivo;
  QLineEdit* edtArquivo;
  QGroupBox* grbResultado;
  QLabel* lblPeriodo;
  QLabel* lblTotimp;
  QLabel* lblResPeriodo;
  QLabel* lblResTotImp;
  QLabel* lblRegAgrup;
  QLabel* lblResRegAgrup;
  widgets::TButtonFlat* btfDetalhes;
  widgets::TButtonFlat* btfParar;
  widgets::TBtnPesquisa* btpArquivo;
  QLabel* lblStatus;

  // Components without a place on the screen.
  widgets::TOpenDialog odgImport{"odgImport"};
  net::TNetConnection netImpBov{"netImpBov"};

 private:
  serverlink::RemoteRdmImpBovespa remote_{netImpBov};
  // The run's flags are the module's (modulestate.h).
  engine::ImportEngine engine_{*this, *this, msgPadrao, remote_, {&boSet, &boImport, &inNumReg}};

 public:
  // The import engine, which owns the record sets and binds their events to the posting.
  engine::ImportEngine& importEngine() { return engine_; }
  engine::QuoteRecordSets& recordSets = engine_.recordSets();  // cdsImportacao, cdsMedia
  TDataSource dtsImportacao{"dtsImportacao", &recordSets.cdsImportacao};
  TDataSource dtsMedia{"dtsMedia", &recordSets.cdsMedia};

 protected:
  void FormCreate() override;
  void FormDestroy() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildLayout();
  void bindEvents();
  void writeIfDue();
  void showStoreNotice();
  void fillHistoryWindow();
  // The module keeps one screen: when this one goes, it must not be shown again.
  void forgetInstance();

  // What the status line and the progress bar show once flushed.
  std::string status_;
  int position_ = 0;
  int max_ = 100;
  bool statusHeld_ = false;
  bool progressHeld_ = false;
  bool resultsShown_ = false;  // the run now ending wrote its results
  DisplayRate rate_;
  DisplayRate repaintRate_;  // the run's repaints at each batch, at most one a frame
  QTimer flushTimer_;        // writes what is held when no further write comes
  bool running_ = false;
  bool detailsBeforeWait_ = false;  // the details button's state when a wait began
  bool waitDeclined_ = false;       // the run's wait for another import was declined
  std::vector<serverlink::HistoryRow> history_;
  std::string historyProblem_;
  bool historyKept_ = true;  // false: the server keeps no history (one older than it)
  QPointer<widgets::TTableWindow> historyWindow_;
};

}  // namespace imq::screen
