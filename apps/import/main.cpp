// imq-import: imports quotes files into imq-server through the import engine, the same checks,
// clearing, batches and remote methods as the import screen; checks files without a server;
// lists the import history. See importoptions.h for the command line, importtool.h for the
// exit status.

#include <QCoreApplication>
#include <cstdio>

#include "apps/import/importoptions.h"
#include "apps/import/importtool.h"
#include "base/version.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("imq-import"));
  QCoreApplication::setApplicationVersion(QStringLiteral(IMQ_VERSION));
  const imq::InstalledTranslations translations =
      imq::import::installToolTranslations(QCoreApplication::arguments());
  return imq::import::runImportTool(QCoreApplication::arguments(), stdout, stderr);
}
