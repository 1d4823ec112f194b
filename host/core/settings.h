#pragma once
// The host's settings functions for the application server: its address, and how to reach
// it (access token, TLS). The host application sets them from its command line or settings
// file; the module reads them before every connect.

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/tokenfile.h"

class QSettings;

namespace imq {

IMQ_EXPORT std::string WebURL();
IMQ_EXPORT int32_t WebPort();
IMQ_EXPORT void SetWebServer(std::string host, int32_t port);

// What a client needs beyond host and port. The token is sent when the connection attaches
// (empty: none); tls makes the connection TLS, verifying the server's certificate and host
// name against caFile (a PEM file of the CA or of the server's own certificate) or, when
// caFile is empty, the system's CAs.
struct ServerAccess {
  std::string token;
  bool tls = false;
  std::string caFile;
};

IMQ_EXPORT const ServerAccess& WebAccess();
IMQ_EXPORT void SetWebAccess(ServerAccess access);

// The application server's entries of a client settings file (imq-host and imq-import read
// the same one), group [servidor]: host, porta, tokenFile, tls, caFile. Relative file paths
// are taken from the settings file's folder.
struct ServerSettings {
  std::string host = "127.0.0.1";
  int32_t port = 52800;
  ServerAccess access;
  std::vector<std::string> warnings;  // for the user, but no reason to stop
};
// Raises imq::Exception naming the settings file when an entry is wrong or the token file
// cannot be read. Its texts and the warnings are in the user's language, 1252.
IMQ_EXPORT ServerSettings ReadServerSettings(QSettings& settings);
// Only the access entries (tokenFile, tls, caFile); warnings are added to the list, among them
// one naming the file's entries that neither program reads (a typing mistake, as "hots=").
IMQ_EXPORT ServerAccess ReadServerAccess(QSettings& settings, std::vector<std::string>& warnings);

}  // namespace imq
