#include "apps/import/importtool.h"

#include <chrono>
#include <optional>
#include <string>

#include "apps/import/consoleview.h"
#include "apps/import/historylist.h"
#include "apps/import/importoptions.h"
#include "apps/import/progressline.h"
#include "apps/import/tooltext.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/stopsignals.h"
#include "base/translate.h"
#include "base/version.h"
#include "engine/importengine.h"
#include "engine/importmessages.h"
#include "engine/localaggregation.h"
#include "engine/quoterecordsets.h"
#include "host/core/settings.h"
#include "host/net/netconnection.h"
#include "quotes/conversions.h"
#include "quotes/filechecks.h"
#include "serverlink/rdmimpbovespa.h"
#include "serverlink/remoterdm.h"

namespace imq::import {

namespace {

using Clock = std::chrono::steady_clock;

// The stop signal came before the clearing: nothing was changed on the server.
class EStoppedBeforeClearing : public Exception {
 public:
  using Exception::Exception;
};

// The server object as the engine sees it, but refusing to clear once a stop signal came:
// a signal during the file's check must end the command with the store untouched.
class StopAwareRdm final : public serverlink::IRdmImpBovespa {
 public:
  explicit StopAwareRdm(serverlink::IRdmImpBovespa& inner) : inner_(inner) {}
  OleVariant GetOpen() override { return inner_.GetOpen(); }
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) override {
    if (StopSignals::requested())
      throw EStoppedBeforeClearing(  // 1252, as every text the engine passes on
          tr("imq-import",
             "interrompida antes de apagar qualquer cotação; nada foi alterado no servidor"));
    return inner_.SetDelDtSup(month, year, day);
  }
  OleVariant SetDadosEtl(const OleVariant& changePacket) override {
    return inner_.SetDadosEtl(changePacket);
  }
  // The batch in flight goes through as the connection sends it, so the next batch is made
  // while the server applies this one.
  void BeginSetDadosEtl(const OleVariant& changePacket) override {
    inner_.BeginSetDadosEtl(changePacket);
  }
  OleVariant EndSetDadosEtl() override { return inner_.EndSetDadosEtl(); }
  OleVariant SetHistorico(const std::string& state, const std::string& fileName,
                          const std::string& errorText) override {
    return inner_.SetHistorico(state, fileName, errorText);
  }
  OleVariant GetHistorico(std::int32_t limit) override { return inner_.GetHistorico(limit); }

 private:
  serverlink::IRdmImpBovespa& inner_;
};

// The engine's dialogs on a console: the completion message is in the summary already; an
// error report goes to err.
class ConsoleDialog final : public IMessageDialog {
 public:
  explicit ConsoleDialog(std::FILE* err) : err_(err) {}
  int show(std::string_view, TMsgDlgType, TMsgDlgButtons buttons, int) override {
    return buttons & mbYes ? mrYes : mrOk;
  }
  void showError(std::string_view text) override {
    std::fprintf(err_, "imq-import: %s\n", toConsole(text).c_str());
  }

 private:
  std::FILE* err_;
};

class DialogScope {
 public:
  explicit DialogScope(IMessageDialog* dialog) : previous_(setMessageDialog(dialog)) {}
  ~DialogScope() { setMessageDialog(previous_); }

 private:
  IMessageDialog* previous_;
};

// The failure's text for the console: imq's own texts are 1252, the usage texts UTF-8.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EUsage& e) {
    return e.what();
  } catch (const std::exception& e) {
    return toConsole(e.what());
  } catch (...) {
    return utr(QT_TRANSLATE_NOOP("imq-import", "erro desconhecido"));
  }
}

void printField(std::FILE* out, const std::string& label, const std::string& value) {
  // Labels padded by characters, not bytes, so the values line up.
  std::size_t width = 0;
  for (unsigned char c : label) width += (c & 0xC0) != 0x80;
  std::fprintf(out, "  %s%s %s\n", label.c_str(),
               std::string(width < 22 ? 22 - width : 1, ' ').c_str(), value.c_str());
}

std::string seconds(double s) {
  if (s >= 60) return formatDuration(s);
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.2f s" : "%.1f s", s);
  std::string text = buf;
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

TMessages moduleMessages() {
  TMessages msg;
  msg.SetMessages(engine::importMessages());
  return msg;
}

// The connection to the server the options or the settings file name, with the access token
// and TLS of the settings file (also when --server names the server).
void configureConnection(net::TNetConnection& connection, const ToolOptions& options,
                         std::FILE* err) {
  const ServerAddress address = resolveServer(options);
  connection.SetHost(address.host);
  connection.SetPort(address.port);
  connection.SetServerName(protocol::kServerObjectName);
  std::vector<std::string> warnings;
  ServerAccess access;
  try {
    access = ReadServerAccess(*openSettings(options), warnings);
  } catch (const EUsage&) {
    throw;
  } catch (const std::exception& e) {  // a wrong entry of the settings file
    throw EUsage(e.what());
  }
  for (const std::string& w : warnings) std::fprintf(err, "imq-import: %s\n", w.c_str());
  connection.SetAccess(std::move(access));
}

// --- importing ---------------------------------------------------------------------------

int importFiles(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  // First, so that a signal from now on stops the run instead of ending the process.
  StopSignals stopSignals(
      {.notice = "\n" +
                 utr(QT_TRANSLATE_NOOP(
                     "imq-import",
                     "imq-import: parando; as linhas em mãos são enviadas (outro Ctrl+C encerra "
                     "já, deixando a importação incompleta)")) +
                 "\n",
       .endOnSecond = true,
       .onStop = {}});
  net::TNetConnection connection("netImpBov");
  configureConnection(connection, options, err);
  serverlink::RemoteRdmImpBovespa remote(connection);
  StopAwareRdm server(remote);
  const TMessages msg = moduleMessages();
  ConsoleDialog dialog(err);
  DialogScope dialogScope(&dialog);
  ProgressLine progress(ProgressLine::terminal());

  int code = kExitOk;
  std::size_t next = 0;
  for (; next < options.files.size() && code == kExitOk; ++next) {
    const std::string& file = options.files[next];
    engine::ImportEngine* running = nullptr;
    ConsoleView view(file, progress, [&running] {
      if (running && StopSignals::requested() && !running->stopRequested()) running->stop();
    });
    engine::ImportEngine engine(view, msg, server,
                                {.acceptMissingTrailer = options.acceptNoTrailer});
    running = &engine;
    const auto started = Clock::now();
    try {
      engine.run();
    } catch (...) {
      progress.finish();
      const std::exception_ptr failure = std::current_exception();
      std::fprintf(err, "imq-import: %s: %s\n", file.c_str(), failureText(failure).c_str());
      code = exitCodeFor(failure);
      continue;
    }
    progress.finish();
    const engine::ImportResult& r = engine.result();
    if (r.outcome == engine::ImportResult::Outcome::None) {  // no trailer, and not accepted
      std::fprintf(err, "imq-import: %s: %s\n", file.c_str(), toConsole(r.error).c_str());
      std::fprintf(
          err, "imq-import: %s\n",
          utr(QT_TRANSLATE_NOOP("imq-import",
                                "use --accept-no-trailer para importar um arquivo sem trailer"))
              .c_str());
      code = kExitRefused;
      continue;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    std::fprintf(out, "%s\n", file.c_str());
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "situação:")), toConsole(view.status()));
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "período:")),
               r.firstDate + " a " + r.lastDate);
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "registros importados:")),
               std::to_string(r.inserted));
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "registros agrupados:")),
               std::to_string(r.grouped));
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "duração:")), seconds(elapsed));
    if (r.outcome == engine::ImportResult::Outcome::Stopped) {
      // Where it stopped: the lines up to there are stored, the rest of the period is not.
      printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "linhas lidas:")),
                 std::to_string(r.linesRead));
      code = kExitStopped;
    }
    std::fflush(out);
  }
  if (next < options.files.size()) {
    std::string rest;
    for (std::size_t i = next; i < options.files.size(); ++i) rest += " " + options.files[i];
    std::fprintf(err, "imq-import: %s%s\n",
                 utr(QT_TRANSLATE_NOOP("imq-import", "não importados:")).c_str(), rest.c_str());
  }
  return code;
}

// --- checking ----------------------------------------------------------------------------

// The checks of an import, without a server: what the engine refuses, this refuses alike.
void checkFile(const std::string& file, const ToolOptions& options, const TMessages& msg,
               std::FILE* out) {
  quotes::Vd_Arquivo(utf8ToCp1252(file), file, msg);
  const quotes::FileScan scan = quotes::ScanFile(file);
  if (scan.header != quotes::FileScan::Header::Valid) MensErro(msg.Msg("Arq_Inv"), true);
  if (!scan.problem.empty()) MensErro(scan.problem, true);
  if (!scan.periodFound()) MensErro(msg.Msg("Arq_Inv"), true);
  if (!scan.hasTrailer && !options.acceptNoTrailer)
    throw EUsage(utr(
        QT_TRANSLATE_NOOP("imq-import",
                          "o arquivo não tem o registro final (trailer); use --accept-no-trailer "
                          "para aceitá-lo")));

  engine::QuoteRecordSets sets;
  const engine::AggregationSummary s = engine::AggregateFileLocally(file, sets);
  std::fprintf(out, "%s\n", file.c_str());
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "linhas:")), std::to_string(s.lines));
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "linhas de cotação:")),
             std::to_string(s.quoteLines));
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "período:")),
             s.firstDay + "/" + s.firstMonth + "/" + s.firstYear + " a " + s.run.latestDay + "/" +
                 s.run.latestMonth + "/" + s.run.latestYear);
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "chaves papel-dia:")),
             std::to_string(s.keys));
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "registros agrupados:")),
             std::to_string(s.run.grouped));
  std::fflush(out);
}

int checkFiles(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  const TMessages msg = moduleMessages();
  ConsoleDialog dialog(err);
  DialogScope dialogScope(&dialog);
  int code = kExitOk;
  for (const std::string& file : options.files) {  // every file, so one run reports them all
    try {
      checkFile(file, options, msg, out);
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      std::fprintf(err, "imq-import: %s: %s\n", file.c_str(), failureText(failure).c_str());
      const int fileCode = exitCodeFor(failure);
      if (code == kExitOk) code = fileCode == kExitUsage ? kExitRefused : fileCode;
    }
  }
  return code;
}

// --- the history -------------------------------------------------------------------------

int listHistory(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  net::TNetConnection connection("netImpBov");
  configureConnection(connection, options, err);
  serverlink::RemoteRdmImpBovespa server(connection);
  const OleVariant payload = CheckResultServ(server.GetHistorico(options.historyLimit), true, 0);
  for (const std::string& line : formatHistory(payload)) std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
  return kExitOk;
}

}  // namespace

int exitCodeFor(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const engine::EImportIncomplete& e) {
    return e.cause() ? exitCodeFor(e.cause()) : kExitServer;
  } catch (const EUsage&) {
    return kExitUsage;
  } catch (const EStoppedBeforeClearing&) {
    return kExitStopped;
  } catch (const net::EConnectionSetting&) {  // the settings file's, such as its caFile
    return kExitUsage;
  } catch (const EConnectionError&) {
    return kExitServer;
  } catch (const EServerResult&) {
    return kExitServer;
  } catch (const EDatabaseError&) {  // a packet the record sets cannot take
    return kExitServer;
  } catch (const EVariantError&) {
    return kExitServer;
  } catch (...) {  // the file: refused by a check, a line, reading it, or changed meanwhile
    return kExitRefused;
  }
}

int runImportTool(const QStringList& arguments, std::FILE* out, std::FILE* err) {
  ToolOptions options;
  try {
    options = parseToolOptions(arguments);
  } catch (const std::exception& e) {
    std::fprintf(
        err, "imq-import: %s\n%s\n", e.what(),
        utr(QT_TRANSLATE_NOOP("imq-import", "Use imq-import --help para ver as opções.")).c_str());
    return kExitUsage;
  }
  try {
    switch (options.mode) {
      case ToolOptions::Mode::Help:
        std::fprintf(out, "%s", options.helpText.toStdString().c_str());
        return kExitOk;
      case ToolOptions::Mode::Version:
        std::fprintf(out, "imq-import %s\n", IMQ_VERSION);
        return kExitOk;
      case ToolOptions::Mode::Check:
        return checkFiles(options, out, err);
      case ToolOptions::Mode::History:
        return listHistory(options, out, err);
      case ToolOptions::Mode::Import:
        return importFiles(options, out, err);
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    std::fprintf(err, "imq-import: %s\n", failureText(failure).c_str());
    return exitCodeFor(failure);
  }
  return kExitOk;
}

}  // namespace imq::import
