#include "apps/server/core/serverlog.h"

#include <QDateTime>
#include <cstdio>
#include <mutex>

namespace imq::server {

void logLine(const std::string& text) {
  static std::mutex mutex;
  std::string line = QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() +
                     " imq-server: " + text + "\n";
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace imq::server
