/*
 * Converts a code page 1252 title, filter and folder for Qt, asks the installed service for a file
 * and keeps the answer in code page 1252. Execute reaches the dialog only through
 * fileDialogService(), so swapping one pointer redirects its later calls.
 */
#include "host/widgets/opendialog.h"

#include <QFileDialog>

#include "host/widgets/uitext.h"

namespace imq::widgets {

namespace {

class QtFileDialogService final : public IFileDialogService {
 public:
  std::optional<QString> getOpenFileName(QWidget* parent, const QString& title,
                                         const QStringList& nameFilters,
                                         const QString& initialDir) override {
    QFileDialog dialog(parent, title, initialDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a typed name that does not exist, so a true result from Execute does
    // not prove the file is there.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!nameFilters.isEmpty()) dialog.setNameFilters(nameFilters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
  }
};

QtFileDialogService qtService;
IFileDialogService* current = &qtService;

}  // namespace

IFileDialogService& fileDialogService() {
  return *current;
}

// The built-in service is reported as null, so passing the result back here restores what was in
// force.
IFileDialogService* setFileDialogService(IFileDialogService* service) {
  IFileDialogService* previous = current;
  current = service ? service : &qtService;
  return previous == &qtService ? nullptr : previous;
}

QStringList TOpenDialog::NameFilters() const {
  QStringList parts = fromCp1252(filter_).split(QLatin1Char('|'));
  QStringList filters;
  // "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)". A last title without a pattern is dropped,
  // and an empty filter gives no entries.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString title = parts[i].trimmed();
    QString patterns = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the title's last parentheses; add them when the title
    // does not already show them.
    if (!title.endsWith(QLatin1Char(')')))
      title += QStringLiteral(" (") + patterns + QLatin1Char(')');
    filters << title;
  }
  return filters;
}

bool TOpenDialog::Execute(QWidget* parent) {
  std::optional<QString> chosen = fileDialogService().getOpenFileName(
      parent, fromCp1252(title_), NameFilters(), fromCp1252(initialDir_));
  if (!chosen) return false;
  fileName_ = toCp1252(*chosen);
  return true;
}

}  // namespace imq::widgets
