#pragma once
// Points the host's server setting at a loopback port where nothing listens, so a screen's
// connect fails at once instead of reaching whatever runs on the default port.

#include <QHostAddress>
#include <QTcpServer>

#include "host/core/settings.h"

inline void pointServerAtDeadPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  imq::SetWebServer("127.0.0.1", probe.serverPort());
  probe.close();
}
