#include "base/tokenfile.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace imq {

TokenFile ReadTokenFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw Exception("cannot read the access token file " + path + ": " +
                    file.errorString().toStdString());
  // A token is a line of text; anything much longer is not a token file.
  QByteArray text = file.read(64 * 1024).trimmed();
  if (text.isEmpty()) throw Exception("the access token file " + path + " holds no token");
  TokenFile out{text.toStdString(), {}};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)))
    out.warning = "the access token file " + path +
                  " can be read by other users; make it readable by its owner only "
                  "(chmod 600 " +
                  path + ")";
  return out;
}

}  // namespace imq
