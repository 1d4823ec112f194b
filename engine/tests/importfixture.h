#pragma once
// The import engine's tests' fixture: a file in a scratch folder, a recording view, a fake
// server, a dialog service and host services that record, and the change posting in small,
// recording what every send held.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/consiste.h"
#include "base/errors.h"
#include "base/messages.h"
#include "dataset/clientdataset.h"
#include "dataset/packetcodec.h"
#include "engine/importengine.h"
#include "engine/quoterecordsets.h"
#include "engine/tests/fakeimportview.h"
#include "host/core/hostui.h"
#include "quotes/tests/fakeserver.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::engine::enginetest {

using imq::testing::Quote;

// The failure an EImportIncomplete passes on, rethrown.
[[noreturn]] inline void RethrowCause(const EImportIncomplete& e) {
  std::rethrow_exception(e.cause());
}

// The one line of a failure after the clearing from firstDate on: its cause, then what it left,
// the server having confirmed the changes of the file's lines 1 to confirmedLines (0: none).
inline std::string IncompleteText(const std::string& cause, const std::string& firstDate,
                                  int confirmedLines = 0) {
  const std::string lead =
      cause + " A importa\xE7\xE3o n\xE3o terminou. O servidor apagou as cota\xE7\xF5"
              "es a partir de " +
      firstDate;
  const std::string advice = " do arquivo; importe o arquivo novamente para completar o per\xEDodo.";
  if (confirmedLines == 0) return lead + " e n\xE3o confirmou nenhuma linha" + advice;
  return lead + " e confirmou as das linhas 1 a " + std::to_string(confirmedLines) + advice;
}

// A dialog service that answers OK and remembers what the screen showed at that moment.
class RecordingDialog : public IMessageDialog {
 public:
  explicit RecordingDialog(const imq::testing::FakeImportView& view) : view_(view) {}
  int show(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
           int helpContext) override {
    shown.push_back({std::string(text), type, buttons, helpContext, view_.flushedStatus,
                     view_.totImp, view_.regAgrup});
    return mrOk;
  }
  void showError(std::string_view) override {}

  struct Shown {
    std::string text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int helpContext;
    std::string flushedStatus, totImp, regAgrup;
  };
  std::vector<Shown> shown;

 private:
  const imq::testing::FakeImportView& view_;
};

class CountingHostUi : public IHostUi {
 public:
  void setCursor(TCursor) override {}
  void activeShowAvi(QWidget*, TShowAvi) override {}
  void deactiveShowAvi() override { ++deactivations; }
  void processMessages() override {}
  QWidget* mainForm() override { return nullptr; }
  int deactivations = 0;
};

// One change log sent: what it held and how far the run was when it went.
struct Send {
  std::vector<std::string> tickers;  // in change order
  std::vector<dataset::PacketChange::Op> ops;
  int quoteLinesDone;
};

class ImportEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDialog_ = setMessageDialog(&dialog);
    previousUi_ = setHostUi(&hostUi);
    view.messages = &msg;
    // Every pump re-arms the busy animation, so each DeactiveShowAvi of a boundary counts.
    view.onProcessMessages = [this] {
      ActiveShowAvi(nullptr, TShowAvi::saProcessing);
      if (hook) hook();
    };
    {
      QuoteRecordSets empty;
      empty.cdsImportacao.CreateDataSet();
      server.getOpenPacket = empty.cdsImportacao.Data();
    }
    // The change posting as the engine binds it, in small, recording what each send held.
    sets.cdsImportacao.AfterPost = [this](dataset::TClientDataSet& ds) {
      postsWithBoSet.push_back(run.boSet());
      if (!run.boSet() || ds.ChangeCount() == 0) return;
      const OleVariant delta = ds.Delta();
      const auto packet = dataset::parseChangePacket(delta.packetJson());
      Send send{{}, {}, view.progressPosition()};
      for (const auto& change : packet.changes) {
        send.ops.push_back(change.op);
        send.tickers.push_back(std::get<std::string>(change.newValues.at(0)));
      }
      sends.push_back(std::move(send));
      CheckResultServ(server.SetDadosEtl(delta), true, 0);
      ds.MergeChangeLog();
    };
  }
  void TearDown() override {
    setMessageDialog(previousDialog_);
    setHostUi(previousUi_);
  }

  // The lines as the file to import, with a trailer added when the last line is none.
  void UseFile(const std::vector<std::string>& lines) {
    const bool hasTrailer = !lines.empty() && lines.back().compare(0, 2, "99") == 0;
    view.path = dir.write(
        "quotes.txt", hasTrailer ? imq::testing::Crlf(lines) : imq::testing::QuotesFileText(lines));
  }
  // The lines as they are (a trailer only when they hold one).
  void UseFileAsIs(const std::vector<std::string>& lines) {
    view.path = dir.write("quotes.txt", imq::testing::Crlf(lines));
  }
  // The file is rewritten with these lines (and their trailer) once the server was cleared.
  void RewriteAfterTheClearing(const std::vector<std::string>& lines) {
    view.onPathChanged = [this, lines] {
      dir.write("quotes.txt", imq::testing::QuotesFileText(lines));
      view.onPathChanged = nullptr;
    };
  }

  // A header, quote lines whose ticker is "T" + their file line number, and a trailer.
  static std::vector<std::string> NumberedFile(int totalLines) {
    std::vector<std::string> lines{imq::testing::HeaderLineText()};
    for (int n = 2; n < totalLines; ++n) lines.push_back(QuoteFor("T" + std::to_string(n)));
    lines.push_back(imq::testing::TrailerLineText(totalLines));
    return lines;
  }

  static std::string QuoteFor(const std::string& ticker, const std::string& day = "02",
                              const std::string& average = "100") {
    Quote q;
    q.ticker = ticker;
    q.day = day;
    q.average = average;
    return q.line();
  }

  static std::vector<std::string> Tickers(int from, int to, int skip = -1) {
    std::vector<std::string> t;
    for (int n = from; n <= to; ++n)
      if (n != skip) t.push_back("T" + std::to_string(n));
    return t;
  }

  imq::testing::TempDir dir;
  imq::testing::FakeImportView view;
  TMessages msg = imq::testing::ScreenMessages();
  imq::testing::FakeRdmImpBovespa server;
  // Pumps on every quote line, so that a test knows which line a pump belongs to.
  ImportOptions options{.pumpInterval = std::chrono::steady_clock::duration::zero()};
  ImportEngine run{view, view, msg, server};
  QuoteRecordSets& sets = run.recordSets();
  RecordingDialog dialog{view};
  CountingHostUi hostUi;
  std::function<void()> hook;
  std::vector<Send> sends;
  std::vector<bool> postsWithBoSet;

 private:
  IMessageDialog* previousDialog_ = nullptr;
  IHostUi* previousUi_ = nullptr;
};

}  // namespace imq::engine::enginetest
