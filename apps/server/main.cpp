// imq-server: the application server of the quotes import. Listens on a TCP address, serves
// every connection on a thread of its own, stores the quotes in SQLite or PostgreSQL.

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "apps/server/core/quoteserver.h"
#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/core/serverlog.h"
#include "apps/server/core/serveroptions.h"
#include "apps/server/store/quotestore.h"
#include "base/stopsignals.h"
#include "base/tokenfile.h"
#include "base/version.h"

using namespace imq::server;

namespace {

// The certificate chain and key of --tls-cert/--tls-key. Raises std::runtime_error saying
// what is wrong with them.
QSslConfiguration tlsConfiguration(const ServerOptions& options) {
  if (!QSslSocket::supportsSsl())
    throw std::runtime_error("TLS is not available: Qt found no TLS library (" +
                             QSslSocket::sslLibraryBuildVersionString().toStdString() + ")");
  const QString certPath = QString::fromStdString(options.tlsCert);
  QList<QSslCertificate> chain = QSslCertificate::fromPath(certPath, QSsl::Pem);
  if (chain.isEmpty())
    throw std::runtime_error("--tls-cert: " + options.tlsCert +
                             " cannot be read or holds no PEM certificate");
  QFile keyFile(QString::fromStdString(options.tlsKey));
  if (!keyFile.open(QIODevice::ReadOnly))
    throw std::runtime_error("--tls-key: cannot read " + options.tlsKey + ": " +
                             keyFile.errorString().toStdString());
  const QByteArray pem = keyFile.readAll();
  QSslKey key;
  for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    key = QSslKey(pem, algorithm, QSsl::Pem);
    if (!key.isNull()) break;
  }
  if (key.isNull())
    throw std::runtime_error("--tls-key: " + options.tlsKey +
                             " holds no unencrypted PEM private key");
  if (chain.first().expiryDate() < QDateTime::currentDateTimeUtc())
    logLine(LogLevel::Warning, "the TLS certificate " + options.tlsCert + " expired on " +
                                   chain.first().expiryDate().toString(Qt::ISODate).toStdString());
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients prove themselves by the token
  return tls;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The server speaks English, its log's language, whatever the locale: the C library's error
  // texts and libpq's too (clients say its refusals in their user's language, from their code).
  std::setlocale(LC_MESSAGES, "C");
  QCoreApplication::setApplicationName("imq-server");
  QCoreApplication::setApplicationVersion(IMQ_VERSION);
  std::signal(SIGPIPE, SIG_IGN);

  ServerOptions options;
  try {
    options = parseServerOptions(QCoreApplication::arguments().mid(1));
    if (options.help) {
      std::fputs(serverUsage().c_str(), stdout);
      return 0;
    }
    if (options.version) {
      std::printf("imq-server %s\n", IMQ_VERSION);
      return 0;
    }
    if (options.store.empty()) options.store = defaultStorePath();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "imq-server: %s\n", e.what());
    return 2;
  }

  ConnectionSettings settings;
  try {
    if (!options.tokenFile.empty()) {
      imq::TokenFile token = imq::ReadTokenFile(options.tokenFile);
      if (!token.warning.empty()) logLine(LogLevel::Warning, token.warning);
      if (token.token.size() < 16)
        logLine(
            LogLevel::Warning,
            "the access token of " + options.tokenFile + " has only " +
                std::to_string(token.token.size()) +
                " characters; a long random one (openssl rand -hex 32) is much harder to guess");
      settings.accessToken = std::move(token.token);
    }
    if (!options.tlsCert.empty()) settings.tls = tlsConfiguration(options);
  } catch (const std::exception& e) {
    logLine(LogLevel::Error, e.what());
    return 1;
  }

  const std::string storeName = imq::store::storeDisplayName(options.store);
  std::unique_ptr<imq::store::StoreClaim> claim;  // held while the server runs
  try {
    // The claim first: a second server on a SQLite file stops before it opens a session on it
    // (which would write a journal of its own beside the name it was given).
    claim = imq::store::claimStoreForServer(options.store);
    // Creates the schema once, and finds a store that cannot be opened before any client does.
    auto store = imq::store::openQuoteStore(options.store, options.table);
    // Imports left running by a server that died (this one, or another on the same database).
    if (const int closed = store->closeAbandonedImports(utcNow()))
      logLine("closed " + std::to_string(closed) + (closed == 1 ? " import" : " imports") +
              " left running by a server that stopped, as cut off");
  } catch (const std::exception& e) {
    logLine(LogLevel::Error, "cannot open the store " + storeName + ": " + e.what());
    return 1;
  }

  settings.factory = makeServerObjectFactory(options.store, options.table);
  settings.maxFrameSize = options.maxFrameSize;
  settings.maxConnections = options.maxConnections;
  settings.requestBudget = static_cast<std::size_t>(options.requestBudget);
  settings.frameTimeoutMs = options.frameTimeoutS * 1000;
  settings.idleTimeoutMs = options.idleTimeoutS * 1000;
  settings.attachTimeoutMs = options.attachTimeoutS * 1000;
  const bool tls = settings.tls.has_value();
  const bool token = !settings.accessToken.empty();
  QuoteServer server(std::move(settings));
  imq::StopSignals stop({.notice = {},
                         .endOnSecond = false,
                         .onStop =
                             [&](int signal) {
                               logLine(std::string("stopping (") +
                                       (signal == SIGINT   ? "SIGINT"
                                        : signal == SIGHUP ? "SIGHUP"
                                                           : "SIGTERM") +
                                       ")");
                               server.shutdown();
                               QCoreApplication::quit();
                             },
                         .hangup = true});
  if (!server.listen(options.address, options.port)) {
    logLine(LogLevel::Error, "cannot listen on " + options.address.toString().toStdString() + ":" +
                                 std::to_string(options.port) + ": " +
                                 server.errorString().toStdString());
    return 1;
  }
  QString host = server.serverAddress().toString();
  if (server.serverAddress().protocol() == QAbstractSocket::IPv6Protocol) host = "[" + host + "]";
  std::printf("listening on %s:%u\n", host.toUtf8().constData(), unsigned(server.serverPort()));
  std::fflush(stdout);
  logLine("listening on " + host.toStdString() + ":" + std::to_string(server.serverPort()) +
          (tls ? " (TLS)" : "") + ", store " + storeName + " (table " + options.table + ")" +
          (token ? ", access token required" : "") + ", at most " +
          std::to_string(options.maxConnections) + " connections" +
          (options.configFile.empty() ? "" : ", settings from " + options.configFile));

  int rc = QCoreApplication::exec();
  logLine("stopped");
  return rc;
}
