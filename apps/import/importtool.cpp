#include "apps/import/importtool.h"

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <optional>
#include <string>

#include "apps/import/consoleview.h"
#include "apps/import/historylist.h"
#include "apps/import/importoptions.h"
#include "apps/import/importqueue.h"
#include "apps/import/jsonoutput.h"
#include "apps/import/progressline.h"
#include "apps/import/tooltext.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/refusals.h"
#include "base/stopsignals.h"
#include "base/translate.h"
#include "engine/filecheck.h"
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

ENoTrailer::~ENoTrailer() = default;

namespace {

using Clock = std::chrono::steady_clock;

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

// What the user can do about a file the run declined, to follow its message (with its space):
// the option that imports it all the same, or the one that waits for the other import.
std::string whatToDo(const std::exception_ptr& failure, const ToolOptions& options) {
  try {
    std::rethrow_exception(failure);
  } catch (const engine::ELaterQuotes&) {
    return " " +
           utr(QT_TRANSLATE_NOOP("imq-import", "Use --replace-later para importá-lo assim mesmo."));
  } catch (const EServerResult& e) {
    if (e.code() != refusal::kImportRunning) return {};
    if (options.leaseWait.count() > 0)
      return " " + utr(QT_TRANSLATE_NOOP("imq-import", "A espera de %1 s acabou."),
                       {std::to_string(options.leaseWait.count())});
    return " " + utr(QT_TRANSLATE_NOOP("imq-import",
                                       "Use --wait SEGUNDOS para esperar que ela termine."));
  } catch (...) {
  }
  return {};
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
  return localDecimal(buf);
}

// "12/02/2003 a 12/02/2003"
std::string periodText(const std::string& first, const std::string& last) {
  return utr(QT_TRANSLATE_NOOP("imq-import", "%1 a %2"), {first, last});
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
  } catch (const std::exception& e) {  // a wrong entry of the settings file (1252)
    throw EUsage(toConsole(e.what()));
  }
  for (const std::string& w : warnings) std::fprintf(err, "imq-import: %s\n", toConsole(w).c_str());
  connection.SetAccess(std::move(access));
}

// --- importing ---------------------------------------------------------------------------

// The command line's files, in the order given.
class FileList final : public ImportQueue {
 public:
  explicit FileList(const std::vector<std::string>& files) : files_(files) {}
  bool next(std::string& file) override {
    if (next_ >= files_.size()) return false;
    file = files_[next_++];
    return true;
  }
  std::vector<std::string> rest() const override {
    return {files_.begin() + static_cast<std::ptrdiff_t>(next_), files_.end()};
  }

 private:
  const std::vector<std::string>& files_;
  std::size_t next_ = 0;
};

// A date of the engine's result (DD/MM/AAAA) for --json: null while not known.
QJsonValue resultDateJson(const std::string& ddmmyyyy) {
  return ddmmyyyy.size() == 10 ? isoDateJson(ddmmyyyy) : QJsonValue();
}

// The import's own result of one file, for --json.
QJsonObject importJson(const std::string& file, const engine::ImportResult& r, double seconds) {
  const char* outcome = r.outcome == engine::ImportResult::Outcome::Completed ? "completed"
                        : r.outcome == engine::ImportResult::Outcome::Stopped ? "stopped"
                                                                              : "failed";
  return QJsonObject{
      {QStringLiteral("file"), QString::fromStdString(file)},
      {QStringLiteral("outcome"), QString::fromLatin1(outcome)},
      {QStringLiteral("cleared"), r.cleared},
      {QStringLiteral("period"), QJsonObject{{QStringLiteral("from"), resultDateJson(r.firstDate)},
                                             {QStringLiteral("to"), resultDateJson(r.lastDate)}}},
      {QStringLiteral("quoteLines"), r.quoteLines},
      {QStringLiteral("linesRead"), r.linesRead},
      {QStringLiteral("inserted"), r.inserted},
      {QStringLiteral("grouped"), r.grouped},
      {QStringLiteral("seconds"), seconds},
  };
}

}  // namespace

int importQueue(const ToolOptions& options, ImportQueue& queue, std::FILE* out, std::FILE* err) {
  // The progress line: on a terminal, never on the standard output that carries the JSON.
  std::FILE* progressOut = options.quiet ? nullptr : ProgressLine::terminal();
  if (options.json && progressOut == stdout) progressOut = nullptr;
  // First, so that a signal from now on stops the run instead of ending the process. With
  // --quiet nothing but errors is written; the notice starts a line of its own after the
  // progress line.
  StopSignals stopSignals(
      {.notice = options.quiet
                     ? std::string()
                     : (progressOut ? "\n" : "") +
                           utr(QT_TRANSLATE_NOOP(
                               "imq-import",
                               "imq-import: parando; as linhas em mãos são enviadas (um segundo "
                               "sinal, como outro Ctrl+C, encerra já, deixando a importação "
                               "incompleta)")) +
                           "\n",
       .endOnSecond = true,
       .onStop = {}});
  net::TNetConnection connection("netImpBov");
  configureConnection(connection, options, err);
  serverlink::RemoteRdmImpBovespa server(connection);
  const TMessages msg = moduleMessages();
  ConsoleDialog dialog(err);
  DialogScope dialogScope(&dialog);
  ProgressLine progress(progressOut);

  int code = kExitOk;
  QJsonArray files;
  engine::ImportOptions runOptions;
  runOptions.acceptMissingTrailer = options.acceptNoTrailer;
  runOptions.replaceLater = options.replaceLater;
  runOptions.leaseWait = options.leaseWait;
  queue.begin(server);
  std::string file;
  while (code == kExitOk && queue.next(file)) {
    ConsoleView view(progress, [&](const std::string& note) {
      if (!options.quiet)
        std::fprintf(err, "imq-import: %s: %s\n", file.c_str(), toConsole(note).c_str());
    });
    engine::ImportEngine engine(view, view, msg, server);
    const auto started = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    // A failure of the file: its one line on err, its entry in the document, the queue told.
    auto failed = [&](const std::string& errorCode, const std::string& text, int status) {
      std::fprintf(err, "imq-import: %s: %s\n", file.c_str(), text.c_str());
      code = status;
      QJsonObject entry = importJson(file, engine.result(), elapsed());
      entry.insert(QStringLiteral("outcome"), QStringLiteral("failed"));
      entry.insert(QStringLiteral("exitStatus"), status);
      entry.insert(QStringLiteral("error"), errorJson(errorCode, text));
      files.append(entry);
      queue.done({file, status, engine.result(), text, errorCode, elapsed()});
    };
    try {
      // The module keeps its texts in 1252; the file system gets the name as it was given.
      engine.run(
          {.displayPath = utf8ToCp1252(file), .fileSystemPath = file, .options = runOptions});
    } catch (...) {
      progress.finish();
      const std::exception_ptr failure = std::current_exception();
      failed(failureCode(failure, file), failureText(failure) + whatToDo(failure, options),
             exitCodeFor(failure));
      continue;
    }
    progress.finish();
    const engine::ImportResult& r = engine.result();
    if (r.outcome == engine::ImportResult::Outcome::None) {  // no trailer, and not accepted
      failed("file-no-trailer",
             toConsole(r.error) + " " +
                 utr(QT_TRANSLATE_NOOP("imq-import",
                                       "Use --accept-no-trailer para importá-lo assim mesmo.")),
             kExitRefused);
      continue;
    }
    if (r.outcome == engine::ImportResult::Outcome::Stopped) code = kExitStopped;
    QJsonObject entry = importJson(file, r, elapsed());
    entry.insert(QStringLiteral("exitStatus"), code);
    files.append(entry);
    queue.done({file, code, r, {}, {}, elapsed()});
    if (options.quiet || options.json) continue;
    std::fprintf(out, "%s\n", file.c_str());
    // The screen's dialog keeps its own text; the summary says it in the words of the history.
    const bool completed = r.outcome == engine::ImportResult::Outcome::Completed;
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "situação:")),
               completed ? utr(QT_TRANSLATE_NOOP("imq-import", "Importação concluída."))
                         : toConsole(msg.Msg("Imp_Canc")));
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "período:")),
               periodText(r.firstDate, r.lastDate));
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "registros importados:")),
               std::to_string(r.inserted));
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "registros agrupados:")),
               std::to_string(r.grouped));
    printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "duração:")), seconds(elapsed()));
    if (r.outcome == engine::ImportResult::Outcome::Stopped) {
      // Where it stopped: the lines up to there are stored, the rest of the period is not.
      printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "linhas lidas:")),
                 std::to_string(r.linesRead));
    }
    std::fflush(out);
  }
  if (code == kExitOk) code = queue.status();
  if (const std::vector<std::string> left = queue.rest(); !left.empty()) {
    std::string rest;
    for (const std::string& name : left) {
      rest += " " + name;
      files.append(QJsonObject{{QStringLiteral("file"), QString::fromStdString(name)},
                               {QStringLiteral("outcome"), QStringLiteral("not-imported")}});
    }
    std::fprintf(err, "imq-import: %s%s\n",
                 utr(QT_TRANSLATE_NOOP("imq-import", "não importados:")).c_str(), rest.c_str());
  }
  // A catch-up writes a document of its own, of the days.
  if (options.json && !options.catchUp) {
    QJsonObject document = jsonDocument(code);
    document.insert(QStringLiteral("files"), files);
    printJson(out, document);
  }
  return code;
}

int importFiles(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  FileList files(options.files);
  return importQueue(options, files, out, err);
}

namespace {

// --- checking ----------------------------------------------------------------------------

struct CheckedFile {
  engine::AggregationSummary summary;
  std::string firstDate, lastDate;  // DD/MM/AAAA
};

// The checks of an import, without a server: what the engine refuses, this refuses alike.
CheckedFile checkFile(const std::string& file, const ToolOptions& options, const TMessages& msg) {
  engine::FileCheck check;
  if (engine::CheckImportFile(utf8ToCp1252(file), file, msg, check) ==
          engine::FileVerdict::NoTrailer &&
      !options.acceptNoTrailer)
    throw ENoTrailer(utr(
        QT_TRANSLATE_NOOP("imq-import",
                          "o arquivo não tem o registro final (trailer); use --accept-no-trailer "
                          "para aceitá-lo")));

  engine::QuoteRecordSets sets;
  CheckedFile c;
  c.summary = engine::AggregateFileLocally(file, sets);
  const engine::AggregationSummary& s = c.summary;
  c.firstDate = s.firstDay + "/" + s.firstMonth + "/" + s.firstYear;
  c.lastDate = s.run.latestDay + "/" + s.run.latestMonth + "/" + s.run.latestYear;
  return c;
}

void printCheck(const std::string& file, const CheckedFile& c, std::FILE* out) {
  const engine::AggregationSummary& s = c.summary;
  std::fprintf(out, "%s\n", file.c_str());
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "linhas:")), std::to_string(s.lines));
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "linhas de cotação:")),
             std::to_string(s.quoteLines));
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "período:")),
             periodText(c.firstDate, c.lastDate));
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "chaves papel-dia:")),
             std::to_string(s.keys));
  printField(out, utr(QT_TRANSLATE_NOOP("imq-import", "registros agrupados:")),
             std::to_string(s.run.grouped));
  std::fflush(out);
}

QJsonObject checkJson(const CheckedFile& c) {
  const engine::AggregationSummary& s = c.summary;
  return QJsonObject{
      {QStringLiteral("ok"), true},
      {QStringLiteral("lines"), static_cast<qint64>(s.lines)},
      {QStringLiteral("quoteLines"), static_cast<qint64>(s.quoteLines)},
      {QStringLiteral("period"), QJsonObject{{QStringLiteral("from"), isoDateJson(c.firstDate)},
                                             {QStringLiteral("to"), isoDateJson(c.lastDate)}}},
      {QStringLiteral("tickerDays"), s.keys},
      {QStringLiteral("grouped"), s.run.grouped},
  };
}

}  // namespace

int checkFiles(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  const TMessages msg = moduleMessages();
  ConsoleDialog dialog(err);
  DialogScope dialogScope(&dialog);
  int code = kExitOk;
  QJsonArray files;
  for (const std::string& file : options.files) {  // every file, so one run reports them all
    QJsonObject entry;
    try {
      const CheckedFile checked = checkFile(file, options, msg);
      if (options.json)
        entry = checkJson(checked);
      else
        printCheck(file, checked, out);
    } catch (...) {
      const std::exception_ptr failure = std::current_exception();
      const std::string text = failureText(failure);
      std::fprintf(err, "imq-import: %s: %s\n", file.c_str(), text.c_str());
      const int fileCode = exitCodeFor(failure);
      if (code == kExitOk) code = fileCode;
      entry = QJsonObject{{QStringLiteral("ok"), false},
                          {QStringLiteral("exitStatus"), fileCode},
                          {QStringLiteral("error"), errorJson(failureCode(failure, file), text)}};
    }
    entry.insert(QStringLiteral("file"), QString::fromStdString(file));
    files.append(entry);
  }
  if (options.json) {
    QJsonObject document = jsonDocument(code);
    document.insert(QStringLiteral("files"), files);
    printJson(out, document);
  }
  return code;
}

// --- the history -------------------------------------------------------------------------

int listHistory(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  OleVariant payload;
  try {
    net::TNetConnection connection("netImpBov");
    configureConnection(connection, options, err);
    serverlink::RemoteRdmImpBovespa server(connection);
    payload = CheckResultServ(server.GetHistorico(options.historyLimit), true, 0);
    if (options.json) {
      QJsonObject document = jsonDocument(kExitOk);
      document.insert(QStringLiteral("imports"), historyJson(payload).object().value("imports"));
      printJson(out, document);
      return kExitOk;
    }
  } catch (...) {
    if (!options.json) throw;
    // The document says it too, for a script that reads only it.
    const std::exception_ptr failure = std::current_exception();
    const std::string text = failureText(failure);
    const int status = exitCodeFor(failure);
    std::fprintf(err, "imq-import: %s\n", text.c_str());
    QJsonObject document = jsonDocument(status);
    document.insert(QStringLiteral("error"), errorJson(failureCode(failure, {}), text));
    printJson(out, document);
    return status;
  }
  // On a terminal a table a person reads; elsewhere one line per import, for logs and grep.
  for (const std::string& line : formatHistory(payload, ::isatty(::fileno(out))))
    std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
  return kExitOk;
}

// --- failures ----------------------------------------------------------------------------

std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EUsage& e) {
    return e.what();
  } catch (const ENoTrailer& e) {
    return e.what();
  } catch (const std::exception& e) {
    return toConsole(e.what());
  } catch (...) {
    return utr(QT_TRANSLATE_NOOP("imq-import", "erro desconhecido"));
  }
}

int exitCodeFor(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const engine::EImportIncomplete& e) {
    return e.cause() ? exitCodeFor(e.cause()) : kExitServer;
  } catch (const EUsage&) {
    return kExitUsage;
  } catch (const engine::ELaterQuotes&) {
    return kExitLater;
  } catch (const engine::EStoppedBeforeClearing&) {
    return kExitStopped;
  } catch (const net::EConnectionSetting&) {  // the settings file's, such as its caFile
    return kExitUsage;
  } catch (const EConnectionError&) {
    return kExitServer;
  } catch (const EServerResult& e) {
    // Refused before anything was cleared: the store is another import's for now.
    return e.code() == refusal::kImportRunning ? kExitBusy : kExitServer;
  } catch (const EDatabaseError&) {  // a packet the record sets cannot take
    return kExitServer;
  } catch (const EVariantError&) {
    return kExitServer;
  } catch (...) {  // the file: refused by a check, a line, reading it, or changed meanwhile
    return kExitRefused;
  }
}

}  // namespace imq::import
