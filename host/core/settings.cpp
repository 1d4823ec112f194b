#include "host/core/settings.h"

namespace imq {

namespace {
std::string serverHost = "127.0.0.1";
int32_t serverPort = 52800;
}  // namespace

std::string WebURL() { return serverHost; }
int32_t WebPort() { return serverPort; }

void SetWebServer(std::string host, int32_t port) {
  serverHost = std::move(host);
  serverPort = port;
}

}  // namespace imq
