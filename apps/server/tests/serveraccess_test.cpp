// Who may use imq-server: the access token an attach must present, TLS with the server's
// certificate checked by the client, and no listening beyond this machine without a token.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/testing/rawclient.h"
#include "apps/server/testing/serverprocess.h"
#include "apps/server/tests/startfailure.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/rdmcontract.h"

namespace imq::testing {
namespace {

// Each test gets an empty temporary directory and a SQLite store of its own, but starts the server
// itself, because the options are what it varies. startServer has to come before callWith, which
// asks server_ for its port.
class ServerAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = makeTestStore(TestStore::Kind::SQLite);
  }
  void TearDown() override {
    // The process ends first, so that no server still has the store open when it is dropped.
    server_.reset();
    dropTestStore(store_);
  }
  std::string path(const std::string& name) const {
    return dir_.filePath(QString::fromStdString(name)).toStdString();
  }
  // The default mode keeps token files private to their owner; a test that wants the warning about
  // other readers passes 0644.
  std::string writeFile(const std::string& name, const std::string& text, mode_t mode = 0600) {
    std::string p = path(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode is set. chmod gives exactly the mode asked for, whatever the umask.
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
    return p;
  }
  // A self-signed certificate (it is its own CA) for host, and its key: name.pem, name.key.
  void makeCertificate(const std::string& name, const std::string& san) {
    std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
        "-nodes -days 2 -subj /CN=imq-test -addext subjectAltName=" +
        san + " -keyout " + path(name + ".key") + " -out " + path(name + ".pem") +
        " >/dev/null 2>&1";
    // The output of openssl is discarded, so a failure prints the command, to be run again by
    // hand.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // The new process is started before the assignment destroys the old one. A test that starts a
  // second server on the same store must therefore reset server_ first.
  void startServer(std::vector<std::string> extra) {
    auto args = store_.arguments();
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<ServerProcess>(args);
  }
  // Connects and makes one call; the error text (UTF-8) when that fails, else "".
  std::string callWith(ServerAccess access) {
    // A new connection for each call, so the access given is presented afresh and nothing carries
    // over from an earlier case.
    net::TNetConnection net;
    net.SetHost("127.0.0.1");
    net.SetPort(server_->port());
    net.SetServerName(protocol::kServerObjectName);
    net.SetAccess(std::move(access));
    try {
      // No explicit connect: the call opens the connection itself, so a refused attach, a failed
      // TLS handshake and a failed call all end in the catch below.
      CheckResultServ(net.AppServer().Call("GetOpen", {}), true, 0);
    } catch (const Exception& e) {
      // Exception texts are in code page 1252, while the accented literals in this file are UTF-8;
      // unconverted, the searches for them would miss.
      return cp1252ToUtf8(e.what());
    }
    return {};
  }

  QTemporaryDir dir_;
  TestStore store_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerAccessTest, AttachMustPresentTheTokenOfTheTokenFile) {
  const std::string token = "b7e1c2d9a04f4e6c8d3a5f1e2b9c7d60";
  // The file holds blanks and a newline around the token and the "right" case presents it bare, so
  // that case passes only if the server trims.
  startServer({"--token-file", writeFile("token", "  " + token + "\n")});  // trimmed
  struct Case {
    const char* name;
    std::string presented;
    const char* error;  // in the text of the failure; nullptr: the call goes through
  };
  // The wrong token is the right one plus a letter, so comparing just the leading characters would
  // let it in.
  for (const Case& c : {Case{"right", token, nullptr},
                        Case{"wrong", token + "x",
                             "recusou o acesso: o token de acesso apresentado não é o "
                             "dele"},
                        Case{"missing", "",
                             "recusou o acesso: ele exige um token de acesso, e nenhum foi "
                             "apresentado"}}) {
    SCOPED_TRACE(c.name);
    std::string text = callWith({c.presented, false, ""});
    if (!c.error)
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
  }
  // Stopped before the log is read, so that the log is complete.
  server_->stop(SIGTERM);
  const std::string log = server_->log();
  EXPECT_NE(log.find("rpc.attach refused: the access token presented was refused"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("127.0.0.1:"), std::string::npos) << log;
  // The wrong token begins with the right one, so this also catches a log that quotes what the
  // client presented.
  EXPECT_EQ(log.find(token), std::string::npos) << "the log shows the token:\n" << log;
}

TEST_F(ServerAccessTest, TokenFileThatOthersMayReadIsWarnedOfAndAnEmptyOneRefused) {
  // Mode 0644 brings a warning, not a refusal: the call below must still go through.
  startServer({"--token-file", writeFile("token", "0123456789abcdef0123", 0644)});
  EXPECT_EQ(callWith({"0123456789abcdef0123", false, ""}), "");
  server_->stop(SIGTERM);
  EXPECT_NE(server_->log().find("can be read by other users"), std::string::npos);
  // Blanks and a newline trim down to nothing, which must stop the start rather than leave a
  // server with an empty token.
  std::string text = startFailure({"--token-file", writeFile("empty", " \n")});
  EXPECT_NE(text.find("holds no token"), std::string::npos) << text;
  text = startFailure({"--token-file", path("none")});
  EXPECT_NE(text.find("cannot read the access token file " + path("none")), std::string::npos)
      << text;
}

TEST_F(ServerAccessTest, ListeningBeyondThisMachineNeedsATokenFile) {
  std::string text = startFailure({"--listen", "0.0.0.0:0"});
  EXPECT_NE(text.find("refusing to listen on 0.0.0.0 without --token-file"), std::string::npos)
      << text;
}

TEST_F(ServerAccessTest, TlsClientsCheckTheServersCertificateAndHostName) {
  makeCertificate("server", "DNS:localhost,IP:127.0.0.1");
  // Same names as the server's certificate, so a refusal can come from the issuer alone.
  makeCertificate("other", "DNS:localhost,IP:127.0.0.1");  // another CA
  makeCertificate("elsewhere", "DNS:elsewhere.example");   // another host name
  startServer({"--tls-cert", path("server.pem"), "--tls-key", path("server.key")});
  struct Case {
    const char* name;
    // In order: the token, whether to use TLS, and the CA file, where an empty one means the
    // system's CAs.
    ServerAccess access;
    const char* error;
  };
  // The self-signed certificate is its own CA, so trusting server.pem is enough for the first
  // case, and the system's CAs do not know it.
  for (const Case& c : {Case{"trusted", {"", true, path("server.pem")}, nullptr},
                        Case{"another CA", {"", true, path("other.pem")}, "conexão segura (TLS)"},
                        Case{"system CAs", {"", true, ""}, "conexão segura (TLS)"},
                        Case{"plain client", {"", false, ""}, "se ele exige TLS"},
                        Case{"CA file missing", {"", true, path("none.pem")}, "caFile"}}) {
    SCOPED_TRACE(c.name);
    std::string text = callWith(c.access);
    if (!c.error)
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
  }
  // The old server must be gone before the next one opens the same SQLite store.
  server_.reset();
  startServer({"--tls-cert", path("elsewhere.pem"), "--tls-key", path("elsewhere.key")});
  std::string text = callWith({"", true, path("elsewhere.pem")});
  EXPECT_NE(text.find("conexão segura (TLS)"), std::string::npos) << text;
  server_.reset();
  startServer({});
  text = callWith({"", true, path("server.pem")});  // a TLS client to a plain server
  EXPECT_NE(text.find("conexão segura (TLS)"), std::string::npos) << text;
}

TEST_F(ServerAccessTest, TlsAndTokenTogether) {
  makeCertificate("server", "DNS:localhost,IP:127.0.0.1");
  startServer({"--tls-cert", path("server.pem"), "--tls-key", path("server.key"), "--token-file",
               writeFile("token", "tls-and-token-0123456789")});
  EXPECT_EQ(callWith({"tls-and-token-0123456789", true, path("server.pem")}), "");
  // The certificate is right here, so the error has to be the token's refusal, which reaches the
  // client through the established TLS connection.
  EXPECT_NE(callWith({"wrong", true, path("server.pem")}).find("recusou o acesso"),
            std::string::npos);
}

TEST_F(ServerAccessTest, AFullTlsServerSaysSoInsideTls) {
  makeCertificate("server", "DNS:localhost,IP:127.0.0.1");
  startServer({"--tls-cert", path("server.pem"), "--tls-key", path("server.key"),
               "--max-connections", "1"});
  net::TNetConnection first;
  first.SetHost("127.0.0.1");
  first.SetPort(server_->port());
  first.SetServerName(protocol::kServerObjectName);
  first.SetAccess({"", true, path("server.pem")});
  // Connects now rather than at a first call, and holds the single place until the test ends.
  first.SetConnected(true);
  // The refusal must arrive as readable text: sent outside TLS, it would look to this client like
  // a failed handshake.
  std::string text = callWith({"", true, path("server.pem")});
  EXPECT_NE(text.find("número máximo de conexões"), std::string::npos) << text;
}

TEST_F(ServerAccessTest, StalledTlsHandshakesGiveWayAndSilentConnectionsTakeNoPlace) {
  makeCertificate("server", "DNS:localhost,IP:127.0.0.1");
  // The attach timeout of 5 s is well beyond the 2.6 s or so that the oldest handshake has stalled
  // when the client comes, so its closing is not due to that deadline.
  startServer({"--tls-cert", path("server.pem"), "--tls-key", path("server.key"),
               "--max-connections", "2", "--attach-timeout", "5"});
  // Far more than the places say nothing; as many as the places begin a handshake and stall
  // (a record header and one byte of a ClientHello).
  std::vector<std::unique_ptr<RawClient>> silent, stalled;
  for (int i = 0; i < 20; ++i) silent.push_back(std::make_unique<RawClient>(server_->port()));
  for (int i = 0; i < 2; ++i) {
    stalled.push_back(std::make_unique<RawClient>(server_->port()));
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // The header announces 200 bytes (0x00c8) and one follows, so the server is left waiting.
    stalled.back()->send(std::string("\x16\x03\x01\x00\xc8\x01", 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // in this order
  }
  // After 2 s the oldest stalled handshake gives its place at once to a client that comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // Twenty silent and two stalled connections are open against two places, yet this call must
  // succeed.
  EXPECT_EQ(callWith({"", true, path("server.pem")}), "");
  EXPECT_TRUE(stalled[0]->closedByServer(2000));
  server_->stop(SIGTERM);
  const std::string log = server_->log();
  // This line tells the giving way apart from a close at the attach deadline, which the client
  // would see in the same way.
  EXPECT_NE(log.find("closed: not attached yet, and a newer connection took its place"),
            std::string::npos)
      << log;
}

TEST_F(ServerAccessTest, BadCertificateOrKeyStopsTheServerSayingWhich) {
  makeCertificate("server", "DNS:localhost");
  std::string text =
      startFailure({"--tls-cert", path("none.pem"), "--tls-key", path("server.key")});
  EXPECT_NE(text.find("--tls-cert: " + path("none.pem")), std::string::npos) << text;
  // server.pem exists but holds just the certificate, so the message must blame the key option and
  // not the certificate.
  text = startFailure({"--tls-cert", path("server.pem"), "--tls-key", path("server.pem")});
  EXPECT_NE(text.find("--tls-key: " + path("server.pem") + " holds no"), std::string::npos) << text;
}

}  // namespace
}  // namespace imq::testing
