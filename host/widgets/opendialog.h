#pragma once
// The host's open-file dialog component. Filter and file name are code page 1252, the filter
// in the "title|pattern|title|pattern" form. The dialog itself goes through a service that
// the host replaces in tests, so a test can answer it.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

class QWidget;

namespace imq::widgets {

class IFileDialogService {
 public:
  virtual ~IFileDialogService() = default;
  // Runs a modal open dialog offering the name filters (Qt's "Title (*.ext)" form); the
  // chosen file's whole path, or nothing when the user cancelled.
  virtual std::optional<QString> getOpenFileName(QWidget* parent, const QString& title,
                                                 const QStringList& nameFilters,
                                                 const QString& initialDir) = 0;
};

// The service in force; never null (a QFileDialog until another one is installed).
IMQ_EXPORT IFileDialogService& fileDialogService();
// Installs a service (null puts the QFileDialog back) and returns the previous one, null for
// the built-in one. Does not take ownership.
IMQ_EXPORT IFileDialogService* setFileDialogService(IFileDialogService* service);

class IMQ_EXPORT TOpenDialog {
 public:
  explicit TOpenDialog(std::string name = {}) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  void SetFilter(std::string_view filter) { filter_ = std::string(filter); }
  const std::string& Filter() const { return filter_; }
  void SetTitle(std::string_view title) { title_ = std::string(title); }
  void SetInitialDir(std::string_view dir) { initialDir_ = std::string(dir); }
  const std::string& FileName() const { return fileName_; }

  // The filter as Qt's name filters, one per entry.
  QStringList NameFilters() const;

  // Runs the dialog modally over parent; true with FileName set when a file was chosen,
  // false (FileName unchanged) when the user cancelled.
  bool Execute(QWidget* parent);

 private:
  std::string name_;
  std::string filter_;
  std::string title_;
  std::string initialDir_;
  std::string fileName_;
};

}  // namespace imq::widgets
