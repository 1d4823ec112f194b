/*
 * Builds and writes the JSON that the commands give with --json. A command starts from
 * jsonDocument, inserts its own members and hands the result to printJson once, at its end.
 * Failures become a stable code through failureCode, which errorJson pairs with the text for
 * people.
 */
#include "apps/import/jsonoutput.h"

#include <QJsonDocument>
#include <QString>

#include "apps/import/importoptions.h"
#include "apps/import/importtool.h"
#include "base/consiste.h"
#include "base/errors.h"
#include "base/messages.h"
#include "engine/importengine.h"
#include "engine/importmessages.h"
#include "host/net/netconnection.h"
#include "quotes/filechecks.h"

namespace imq::import {

QJsonObject jsonDocument(int exitStatus) {
  return QJsonObject{{QStringLiteral("version"), kJsonVersion},
                     {QStringLiteral("exitStatus"), exitStatus}};
}

namespace {

// A path check's refusal, told apart by looking at the path again.
std::string pathCode(const std::string& file) {
  switch (quotes::CheckPath(file).fault) {
    case quotes::PathFault::Missing:
    case quotes::PathFault::Unspellable:
      return "file-missing";
    case quotes::PathFault::Folder:
      return "file-is-folder";
    case quotes::PathFault::Pipe:
    case quotes::PathFault::Device:
    case quotes::PathFault::Socket:
    case quotes::PathFault::NotRegular:
      return "file-not-regular";
    case quotes::PathFault::Unreadable:
      return "file-unreadable";
    case quotes::PathFault::None:
      break;
  }
  // Empty means the path shows no fault now, so failureCode goes on to blame the content.
  return {};
}

}  // namespace

std::string failureCode(const std::exception_ptr& failure, const std::string& file) {
  try {
    // The first matching handler wins, so a derived type must stay above its base. An incomplete
    // import keeps its own code whatever the cause, while exitCodeFor follows the cause: a lost
    // connection gives import-incomplete with exit status 3.
    std::rethrow_exception(failure);
  } catch (const engine::EImportIncomplete&) {
    return "import-incomplete";
  } catch (const EUsage&) {
    return "usage";
  } catch (const ENoTrailer&) {
    return "file-no-trailer";
  } catch (const engine::ELaterQuotes&) {
    return "later-quotes";
  } catch (const engine::EStoppedBeforeClearing&) {
    return "stopped";
  } catch (const engine::EFileChanged&) {
    return "file-changed";
  } catch (const net::EConnectionSetting&) {
    return "usage";
  } catch (const EConnectionError&) {
    return "server-unreachable";
  } catch (const EServerResult& e) {
    // A code sent by the server goes out as it is, so scripts see the server's own names here.
    return e.code().empty() ? "server-refused" : e.code();
  } catch (const EDatabaseError&) {
    return "server-failed";
  } catch (const EVariantError&) {
    return "server-failed";
  } catch (const EMensErro& e) {
    // The path check, the header and the period, or a line of the file.
    if (file.empty()) return "failed";
    if (std::string code = pathCode(file); !code.empty()) return code;
    TMessages msg;
    msg.SetMessages(engine::importMessages());
    // Only the text tells these two apart: it must equal Arq_Inv exactly, and anything added to it
    // would turn file-not-quotes into file-bad-line.
    return e.what() == msg.Msg("Arq_Inv") ? "file-not-quotes" : "file-bad-line";
  } catch (const EInOutError&) {
    return "file-read-failed";
  } catch (...) {
  }
  return "failed";
}

QJsonObject errorJson(const std::string& code, const std::string& message) {
  return QJsonObject{{QStringLiteral("code"), QString::fromStdString(code)},
                     {QStringLiteral("message"), QString::fromStdString(message)}};
}

void printJson(std::FILE* out, const QJsonObject& document) {
  const QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
  // The indented form already ends in a line break, so none is added.
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), out);
  std::fflush(out);
}

}  // namespace imq::import
