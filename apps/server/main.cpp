// imq-server: the application server of the quotes import. Listens on a TCP address, serves
// every connection on a thread of its own, stores the quotes in SQLite or PostgreSQL.

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "apps/server/core/quoteserver.h"
#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/core/serverlog.h"
#include "apps/server/core/serveroptions.h"
#include "apps/server/core/stopsignals.h"
#include "apps/server/store/quotestore.h"

using namespace imq::appserver;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("imq-server");
  std::signal(SIGPIPE, SIG_IGN);

  ServerOptions options;
  try {
    options = parseServerOptions(QCoreApplication::arguments().mid(1));
    if (options.help) {
      std::fputs(serverUsage(), stdout);
      return 0;
    }
    if (options.store.empty()) options.store = defaultStorePath();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "imq-server: %s\n", e.what());
    return 2;
  }

  const std::string storeName = imq::store::storeDisplayName(options.store);
  try {
    // Creates the schema once, and finds a store that cannot be opened before any client does.
    imq::store::openQuoteStore(options.store, options.table);
  } catch (const std::exception& e) {
    logLine("cannot open the store " + storeName + ": " + e.what());
    return 1;
  }

  ConnectionSettings settings;
  settings.factory = makeServerObjectFactory(options.store, options.table);
  settings.maxFrameSize = options.maxFrameSize;
  QuoteServer server(std::move(settings));
  StopSignals stop([&](int signal) {
    logLine(std::string("stopping (") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ")");
    server.shutdown();
    QCoreApplication::quit();
  });
  if (!server.listen(options.address, options.port)) {
    logLine("cannot listen on " + options.address.toString().toStdString() + ":" +
            std::to_string(options.port) + ": " + server.errorString().toStdString());
    return 1;
  }
  QString host = server.serverAddress().toString();
  if (server.serverAddress().protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  std::printf("listening on %s:%u\n", host.toUtf8().constData(), unsigned(server.serverPort()));
  std::fflush(stdout);
  logLine("listening on " + host.toStdString() + ":" + std::to_string(server.serverPort()) +
          ", store " + storeName + " (table " + options.table + ")");

  int rc = QCoreApplication::exec();
  logLine("stopped");
  return rc;
}
