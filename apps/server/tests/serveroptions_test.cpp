/*
 * Checks how command-line arguments and a configuration file become a ServerOptions, and which
 * input is refused with std::invalid_argument. No server is started: parseServerOptions runs in
 * the test process, and the token and TLS files named here are not created, so parsing has to
 * accept their paths without opening them. The configuration file is different, being read while
 * parsing, with the command line laid over it. Two further checks tie the smallest permitted frame
 * size to the largest batch a client can send, and fix the format of a log line.
 */
#include "apps/server/core/serveroptions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <stdexcept>

#include "apps/server/core/serverlog.h"
#include "apps/server/store/quotestore.h"
#include "dataset/packetcodec.h"
#include "engine/batches.h"
#include "protocol/frame.h"
#include "protocol/jsonrpc.h"

namespace imq::server {
namespace {

TEST(ServerOptions, Defaults) {
  ServerOptions o = parseServerOptions({});
  // Loopback by default, which is why a start without arguments needs no token file.
  EXPECT_EQ(o.address, QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(o.port, 52800);
  EXPECT_EQ(o.store, "");
  EXPECT_EQ(o.table, "quotes");
  EXPECT_EQ(o.maxFrameSize, 16u << 20);
  EXPECT_EQ(o.maxConnections, 64);
  EXPECT_EQ(o.idleTimeoutS, 600);
  EXPECT_EQ(o.frameTimeoutS, 30);
  EXPECT_EQ(o.attachTimeoutS, 10);
  EXPECT_EQ(o.requestBudget, 256u << 20);
  EXPECT_EQ(o.tokenFile, "");
  EXPECT_EQ(o.tlsCert, "");
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.version);
}

TEST(ServerOptions, ReadsEveryOption) {
  ServerOptions o = parseServerOptions(
      {"--listen", "0.0.0.0:0", "--db", "postgresql://u@h/db", "--max-frame=1048576", "--table",
       "t1", "--max-connections", "3", "--idle-timeout", "0", "--frame-timeout", "5",
       "--attach-timeout", "2", "--token-file", "/etc/t", "--tls-cert", "c.pem", "--tls-key",
       "k.pem", "--request-budget", "33554432"});
  EXPECT_EQ(o.address, QHostAddress("0.0.0.0"));
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.store, "postgresql://u@h/db");
  // 1048576 is the least value accepted; one byte less is among the refused cases below.
  EXPECT_EQ(o.maxFrameSize, 1048576u);
  EXPECT_EQ(o.table, "t1");
  EXPECT_EQ(o.maxConnections, 3);
  // Zero is valid for the idle timeout, whereas the frame and attach timeouts refuse it.
  EXPECT_EQ(o.idleTimeoutS, 0);
  EXPECT_EQ(o.frameTimeoutS, 5);
  EXPECT_EQ(o.attachTimeoutS, 2);
  EXPECT_EQ(o.requestBudget, 32u << 20);
  EXPECT_EQ(o.tokenFile, "/etc/t");
  EXPECT_EQ(o.tlsCert, "c.pem");
  EXPECT_EQ(o.tlsKey, "k.pem");
  EXPECT_TRUE(parseServerOptions({"--help"}).help);
  EXPECT_TRUE(parseServerOptions({"-h"}).help);
  EXPECT_TRUE(parseServerOptions({"--version"}).version);
  // The brackets keep the colons of an IPv6 address apart from the one before the port.
  EXPECT_EQ(parseServerOptions({"--listen", "[::1]:5999"}).address, QHostAddress("::1"));
  // localhost is the one host name tried here that is accepted; example.org is refused below.
  EXPECT_EQ(parseServerOptions({"--listen", "localhost:1"}).address,
            QHostAddress(QHostAddress::LocalHost));
}

// A suite of its own, since googletest does not let TEST and TEST_P share a suite name.
class ServerOptionsBad : public ::testing::TestWithParam<std::vector<const char*>> {};

TEST_P(ServerOptionsBad, AreRefusedWithAText) {
  QStringList args;
  for (const char* a : GetParam()) args << a;
  try {
    parseServerOptions(args);
    // FAIL returns from the test rather than throwing, so the handler below cannot swallow it. An
    // exception of another type fails the test as well.
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

// Several cases sit just past a limit: port 65536, a frame of 1 MiB less a byte, a budget of 16
// MiB less a byte. 4294967296 is 2^32, which would wrap to 0 in 32 bits and so must be caught
// before narrowing. A certificate without its key, or a key without its certificate, is refused
// too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerOptionsBad,
    ::testing::Values(
        std::vector<const char*>{"--listen"}, std::vector<const char*>{"--listen", "127.0.0.1"},
        std::vector<const char*>{"--listen", "127.0.0.1:65536"},
        std::vector<const char*>{"--listen", "127.0.0.1:-1"},
        std::vector<const char*>{"--listen", "example.org:80"},
        std::vector<const char*>{"--max-frame", "12"},
        std::vector<const char*>{"--max-frame", "1048575"},  // a batch may not fit
        std::vector<const char*>{"--attach-timeout", "0"},
        std::vector<const char*>{"--request-budget", "16777215"},
        std::vector<const char*>{"--request-budget", "256M"},
        std::vector<const char*>{"--max-frame", "4294967296"},
        std::vector<const char*>{"--max-frame", "lots"}, std::vector<const char*>{"--db", ""},
        std::vector<const char*>{"--db", "/tmp"}, std::vector<const char*>{"--port", "1"},
        std::vector<const char*>{"extra"}, std::vector<const char*>{"--max-connections", "0"},
        std::vector<const char*>{"--frame-timeout", "0"},
        std::vector<const char*>{"--idle-timeout", "-1"},
        std::vector<const char*>{"--tls-cert", "c.pem"},
        std::vector<const char*>{"--tls-key", "k.pem"},
        std::vector<const char*>{"--token-file", ""},
        std::vector<const char*>{"--config", "/no/such/file.conf"}));

TEST(ServerOptions, TheLeastMaxFrameTakesTheLargestBatch) {
  // A batch of kBatchLines lines is as many changes at most; the largest a modification, whose
  // rows have every text at its full size in characters JSON writes as \u0001, and the longest
  // numbers.
  dataset::PacketRow widest;
  // Each \x01 becomes six characters in JSON, so a text field of size 10 takes 60 bytes. The
  // number, with its sign, 17 digits and three-digit exponent, takes 24.
  for (const auto& field : store::quoteFields())
    if (field.type == dataset::PacketFieldType::String)
      widest.emplace_back(std::string(static_cast<std::size_t>(field.size), '\x01'));
    else
      widest.emplace_back(-2.2250738585072014e-308);
  // A modification carries the row before and after, so each change counts the widest row twice.
  std::vector<dataset::PacketChange> changes(
      engine::kBatchLines, {dataset::PacketChange::Op::Modify, widest, widest});
  const OleVariant batch = OleVariant::packet(
      dataset::writeChangePacket(dataset::ChangePacket{store::quoteFields(), changes}));
  // The array holds pointers, so batch has to outlive the encoding below.
  const OleVariant* params[] = {&batch};
  // The largest 64-bit id has 19 digits, the most a positive id can add to the frame.
  const std::string frame = protocol::encodeRequestFrame(std::numeric_limits<std::int64_t>::max(),
                                                         "SetDadosEtl", params,
                                                         protocol::TextCoding::Utf8);
  // Together the two checks hold the floor between one and about two times the need. A wider field
  // or a larger kBatchLines can break the second, and a much smaller batch the first.
  EXPECT_GT(frame.size(), kMinMaxFrameSize / 2);  // the floor is not far above it
  // The limit applies to the content of a frame, so the header is taken off before comparing.
  EXPECT_LE(frame.size() - protocol::kFrameHeaderSize, kMinMaxFrameSize);
}

TEST(ServerOptions, BeyondLoopbackOnlyWithAnAccessToken) {
  // Every IPv4 interface, one particular address that is not loopback, and every IPv6 interface:
  // the rule must not look for wildcards alone.
  for (const char* address : {"0.0.0.0:52800", "192.0.2.7:52800", "[::]:52800"}) {
    SCOPED_TRACE(address);
    try {
      parseServerOptions({"--listen", address});
      ADD_FAILURE() << "accepted without a token";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("without --token-file"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(parseServerOptions({"--listen", address, "--token-file", "/etc/t"}));
  }
  EXPECT_NO_THROW(parseServerOptions({"--listen", "[::1]:52800"}));
  EXPECT_NO_THROW(parseServerOptions({"--listen", "127.0.0.2:52800"}));
}

class ServerConfigFile : public ::testing::Test {
 protected:
  // Each call overwrites the same file, so parse one configuration before writing the next. The
  // file is closed on return, which puts the text on disk before the path is used.
  QString write(const std::string& text) {
    QString path = dir_.filePath("imq-server.conf");
    QFile f(path);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(ServerConfigFile, GivesEverySettingAndTheCommandLineWins) {
  QString path = write(
      "[server]\nlisten = 0.0.0.0:6000\ndb = quotes.sqlite\ntable = q2\nmax-frame = 2097152\n"
      "max-connections = 5\nidle-timeout = 60\nframe-timeout = 10\nattach-timeout = 3\n"
      "request-budget = 67108864\ntoken-file = token\n"
      "tls-cert = /etc/c.pem\ntls-key = k.pem\n");
  // The file says q2 and the command line q3; the check on table below shows which one counts.
  ServerOptions o = parseServerOptions({"--config", path, "--table", "q3"});
  EXPECT_EQ(o.address, QHostAddress("0.0.0.0"));
  EXPECT_EQ(o.port, 6000);
  // A relative path is taken from the configuration file's directory, not from the directory the
  // server is started in; an absolute one, like tls-cert, stays as written.
  EXPECT_EQ(o.store, dir_.filePath("quotes.sqlite").toStdString());  // beside the file
  EXPECT_EQ(o.table, "q3");
  EXPECT_EQ(o.maxFrameSize, 2097152u);
  EXPECT_EQ(o.maxConnections, 5);
  EXPECT_EQ(o.idleTimeoutS, 60);
  EXPECT_EQ(o.frameTimeoutS, 10);
  EXPECT_EQ(o.attachTimeoutS, 3);
  EXPECT_EQ(o.requestBudget, 64u << 20);
  EXPECT_EQ(o.tokenFile, dir_.filePath("token").toStdString());
  EXPECT_EQ(o.tlsCert, "/etc/c.pem");
  EXPECT_EQ(o.tlsKey, dir_.filePath("k.pem").toStdString());
  EXPECT_EQ(o.configFile, path.toStdString());
  // A database URL is not a path, so it must come through without the directory put before it.
  EXPECT_EQ(parseServerOptions({"--config", write("[server]\ndb = postgresql://u@h/db\n")}).store,
            "postgresql://u@h/db");
}

TEST_F(ServerConfigFile, WrongOrUnknownSettingsAreRefusedNamingTheFile) {
  // In turn: a value that is no number, an unknown key, an unknown section, and an address beyond
  // loopback with no token file.
  for (const char* text : {"[server]\nmax-connections = many\n", "[server]\nlisten-on = x\n",
                           "[sever]\nlisten = 127.0.0.1:1\n", "[server]\nlisten = 0.0.0.0:1\n"}) {
    SCOPED_TRACE(text);
    QString path = write(text);
    try {
      parseServerOptions({"--config", path});
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      std::string what = e.what();
      // The last text is valid line by line and fails on the rule about tokens, so its message is
      // not required to name the file.
      if (std::string(text).find("0.0.0.0") == std::string::npos) {
        EXPECT_NE(what.find(path.toStdString()), std::string::npos) << what;
      }
    }
  }
}

// A log line says its time with the offset from UTC, then its severity.
TEST(ServerLog, LinesCarryTheTimesOffsetAndASeverityWord) {
  // A fixed offset of three hours behind UTC makes the expected text independent of the time zone
  // of the machine running the test.
  const QDateTime at(QDate(2026, 12, 19), QTime(6, 35, 43), Qt::OffsetFromUTC, -3 * 3600);
  EXPECT_EQ(logLineText(LogLevel::Info, "listening", at),
            "2026-12-19T06:35:43-03:00 info imq-server: listening");
  EXPECT_EQ(logLineText(LogLevel::Warning, "w", at),
            "2026-12-19T06:35:43-03:00 warning imq-server: w");
  // The same instant in UTC is three hours later on the clock, 09:35:43, and is written with Z
  // instead of +00:00.
  EXPECT_EQ(logLineText(LogLevel::Error, "e", at.toUTC()),
            "2026-12-19T09:35:43Z error imq-server: e");
}

}  // namespace
}  // namespace imq::server
