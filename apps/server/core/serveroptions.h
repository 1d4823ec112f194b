#pragma once
// The command line of imq-server.

#include <QHostAddress>
#include <QStringList>
#include <cstdint>
#include <string>

namespace imq::appserver {

struct ServerOptions {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 52800;  // 0: any free port
  std::string store;     // SQLite path or postgresql:// URL; empty: the default SQLite file
  std::string table = "quotes";
  std::uint32_t maxFrameSize = 64u << 20;
  bool help = false;
};

// Reads the arguments (without the program name). Raises std::invalid_argument with a text
// for the user when one is wrong.
ServerOptions parseServerOptions(const QStringList& arguments);

const char* serverUsage();

// The SQLite file used when --db is not given, under the user's application data folder,
// which is created. Needs the application's name to be set.
std::string defaultStorePath();

}  // namespace imq::appserver
