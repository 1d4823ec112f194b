#pragma once
// The command line and the configuration file of imq-server.

#include <QHostAddress>
#include <QStringList>
#include <cstdint>
#include <string>

#include "protocol/rdmcontract.h"

namespace imq::server {

// The least --max-frame taken: a batch's change packet always fits, whatever its texts (1000
// modifications of rows whose every text is at its longest and of characters JSON escapes,
// prices at their longest, come to about 0.8 MiB).
inline constexpr std::uint32_t kMinMaxFrameSize = 1u << 20;
// The request budget's default and its least: the second is what one attach, one small call
// and a batch's change packet take many times over.
inline constexpr std::uint64_t kDefaultRequestBudget = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMinRequestBudget = std::uint64_t{16} << 20;

struct ServerOptions {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 52800;  // 0: any free port
  std::string store;     // SQLite path or postgresql:// URL; empty: the default SQLite file
  std::string table = "quotes";
  std::uint32_t maxFrameSize = protocol::kServerMaxFrameSize;
  int maxConnections = 64;
  // The bytes the server holds for requests, all connections together.
  std::uint64_t requestBudget = kDefaultRequestBudget;
  int idleTimeoutS = 600;  // a connection with no request for this long is closed; 0: never
  int frameTimeoutS = 30;  // a frame not complete this long after its first byte is dropped
  // A connection not attached this long after it came is closed. A client connects and then
  // attaches, each within its own 5 s.
  int attachTimeoutS = 10;
  std::string tokenFile;  // the shared access token clients must present; empty: none
  std::string tlsCert;    // PEM certificate (chain) and key: serve TLS when both are set
  std::string tlsKey;
  std::string configFile;  // where the settings not given on the command line came from
  bool help = false;
  bool version = false;
};

// Reads the arguments (without the program name), and the configuration file that --config
// names (INI, group [server]; the command line wins over it). Raises std::invalid_argument
// with a text for the user when one is wrong, and when the address listened on is beyond
// this machine without a token file.
ServerOptions parseServerOptions(const QStringList& arguments);

std::string serverUsage();

// The SQLite file used when --db is not given, under the user's application data folder,
// which is created. Needs the application's name to be set.
std::string defaultStorePath();

}  // namespace imq::server
